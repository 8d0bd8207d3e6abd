// Sending: text and hex frames over UDP and to the selected TCP client, once or on the timer.
#include <functional>
#include <memory>

#include "ClientSocket.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// Drives the send side of the terminal window and judges it by what loopback peers receive. UDP
// goes to the address and port in the remote fields, which a datagram from a peer also fills in;
// TCP goes to the selected client. Send and the auto-send timer are tried on both, along with
// stalled clients, faulty fields and a timer that fails. Helpers bring the window to a known state
// first: a peer or client is in place before auto-send starts, and the message loop must run for
// ticks and arrivals to happen.
const int kLocalPort = 7905;

// Makes peer the terminal's remote peer the way the operator usually does: it sends first.
void GreetFrom(CTerminalDlg& dlg, UdpPeer& peer) {
    // Cleared first, so that the log can be compared with the greeting exactly.
    harness::Click(dlg, IDC_CLEAR);
    peer.SendTo(kLocalPort, "hi");
    // Once the greeting is in the log, the terminal has handled the datagram and knows its sender.
    ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_strReceive.Bytes() == "hi"; }));
}

void SetSendText(CTerminalDlg& dlg, const std::string& text) {
    harness::TypeInto(dlg, IDC_SEND_TEXT, text);
    // An empty text is set through the member and copied to the box, so the result does not depend
    // on what typing nothing does.
    if (text.empty()) {
        dlg.m_strSend.Empty();
        dlg.UpdateData(FALSE);
    }
}

// After the peer greets, auto-send starts sending text every period milliseconds.
void StartAutoSend(CTerminalDlg& dlg, UdpPeer& peer, const std::string& text,
                   const std::string& period) {
    // Greeting comes first, so that the very first tick already has an address to send to.
    GreetFrom(dlg, peer);
    SetSendText(dlg, text);
    harness::TypeInto(dlg, IDC_SEND_PERIOD, period);
    harness::Click(dlg, IDC_AUTO_SEND);
}

// Text of the given length that shows where a cut would fall.
std::string Lettered(size_t length) {
    std::string text;
    // A text of 4000 ends in V and the next copy starts with A, so a lost or doubled piece breaks
    // the sequence.
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

// A TCP client listed and selected, with small buffers on both ends of its connection, so
// that the kernel holds little of what is sent; auto-send of text every 10 ms.
void StartAutoSendToStalledClient(CTerminalDlg& dlg, TcpPeer& client, const std::string& text) {
    harness::Click(dlg, IDC_RADIO_TCP);
    const int small = 4096;
    ASSERT_TRUE(client.Connect(kLocalPort, 0, small));
    // The client's socket exists on the terminal's side only once it is accepted, and the next
    // line needs it.
    ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_pCurClient != nullptr; }));
    SetSendBuffer(dlg.m_pCurClient->m_hSocket, small);
    dlg.m_strSend = text.c_str();  // as if pasted
    dlg.UpdateData(FALSE);
    harness::TypeInto(dlg, IDC_SEND_PERIOD, "10");
    harness::Click(dlg, IDC_AUTO_SEND);
    ASSERT_NE(0u, dlg.m_nTimer);
}

// What arrives until nothing more has come for quietMs.
std::string ReceiveUntilQuiet(const TcpPeer& client, int quietMs = 500) {
    std::string bytes;
    // The bound ends the wait even if the sender never falls quiet.
    for (int round = 0; round < 200; ++round) {
        const std::string more = client.ReceiveFor(quietMs);
        if (more.empty()) break;
        bytes += more;
    }
    return bytes;
}

using SendTest = TerminalTest;

TEST_F(SendTest, UdpSendsOneDatagramOfTheTextToTheShownPeer) {
    RunTerminal([&](CTerminalDlg& dlg) {
        // This peer never sends, so the terminal can know it only from the two fields typed below.
        UdpPeer peer("127.0.0.1", 7920);
        harness::TypeInto(dlg, IDC_REMOTE_IP, "127.0.0.1");
        harness::TypeInto(dlg, IDC_REMOTE_PORT, "7920");
        SetSendText(dlg, "hello");
        harness::Click(dlg, IDC_SEND);
        std::string got;
        ASSERT_TRUE(peer.Receive(got));
        EXPECT_EQ("hello", got);
        EXPECT_FALSE(peer.Receive(got, 100));  // exactly one
    });
}

// The operator tabs into the remote address, which shows the last peer's, and types
// another loopback address over it; the datagram goes there and nowhere else.
TEST_F(SendTest, UdpSendsToTheAddressTypedOverTheShownOne) {
    if (!AddressControlHoldsWhatIsTyped())
        GTEST_SKIP() << "this system's address control changes a typed address";
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer greeter;
        GreetFrom(dlg, greeter);
        // Same port as the greeter on another loopback address, so only the address decides who
        // receives.
        UdpPeer typed("127.100.200.9", greeter.Port());
        // Tabbing in from the button before it enters the address field as the operator would,
        // without clearing it.
        harness::Focus(dlg, IDC_CLEAR);
        harness::PressKey(harness::Key::Tab);
        ASSERT_EQ(IDC_REMOTE_IP, harness::FocusedControlId());
        harness::Type("127.100.200.9");
        DWORD address = 0;
        EXPECT_EQ(4, dlg.m_ctlRemoteIp.GetAddress(address));
        // 7F, 64, C8 and 09 are 127, 100, 200 and 9; the 4 above says that all four parts are
        // filled.
        EXPECT_EQ(0x7F64C809u, address);
        SetSendText(dlg, "to 127.100.200.9");
        harness::Click(dlg, IDC_SEND);
        std::string got;
        ASSERT_TRUE(typed.Receive(got));
        EXPECT_EQ("to 127.100.200.9", got);
        EXPECT_FALSE(greeter.Receive(got, 100));
    });
}

TEST_F(SendTest, UdpSendsWhatTheModeAndTextGive) {
    struct Case {
        const char* what;
        std::string typed;
        bool hex;
        std::string sent;
    };
    const Case cases[] = {
        {"hex frame", "01 02 03", true, Bytes({0x01, 0x02, 0x03})},
        {"two lines", "one\ntwo", false, "one\r\ntwo"},
        {"empty text, empty datagram", "", false, ""},
        {"empty hex text, empty datagram", "", true, ""},
    };
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        GreetFrom(dlg, peer);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The click toggles the mode, so it is made only when the mode has to change.
            if (dlg.m_bHexSend != (c.hex ? TRUE : FALSE)) harness::Click(dlg, IDC_HEX_SEND);
            SetSendText(dlg, c.typed);
            harness::Click(dlg, IDC_SEND);
            // A starting value that no case sends tells an empty datagram from a string left
            // untouched.
            std::string got = "unset";
            ASSERT_TRUE(peer.Receive(got));
            EXPECT_EQ(c.sent, got);
        }
    });
}

TEST_F(SendTest, PortsAbove32767AreReached) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer top("127.0.0.1", 65535);
        harness::TypeInto(dlg, IDC_REMOTE_IP, "127.0.0.1");
        // Typed in the signed form, -1 is 65535. "-" alone does not parse: the sign goes in
        // front of the digits.
        harness::TypeInto(dlg, IDC_REMOTE_PORT, "1");
        harness::PressKey(harness::Key::Home);
        harness::PressKey(harness::Key::Minus);
        ASSERT_EQ(65535, dlg.m_nRemotePort);
        SetSendText(dlg, "to 65535");
        harness::Click(dlg, IDC_SEND);
        std::string got;
        ASSERT_TRUE(top.Receive(got));
        EXPECT_EQ("to 65535", got);

        UdpPeer high("127.0.0.1", 50000);
        GreetFrom(dlg, high);
        EXPECT_EQ(50000, dlg.m_nRemotePort);
        SetSendText(dlg, "reply");
        harness::Click(dlg, IDC_SEND);
        ASSERT_TRUE(high.Receive(got));
        EXPECT_EQ("reply", got);
    });
}

TEST_F(SendTest, TcpSendsOnlyToTheSelectedClient) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer udp;
        // Gives the terminal a UDP peer, so that a send leaking out over UDP in TCP mode would be
        // seen at the end.
        GreetFrom(dlg, udp);
        harness::Click(dlg, IDC_RADIO_TCP);
        SetSendText(dlg, "nobody");
        harness::Click(dlg, IDC_SEND);  // no client: nothing goes anywhere

        std::vector<std::unique_ptr<TcpPeer>> clients;
        for (int i = 0; i < 2; ++i) {
            clients.push_back(std::make_unique<TcpPeer>());
            ASSERT_TRUE(clients.back()->Connect(kLocalPort));
            // Waiting for each client before connecting the next fixes their order in the list;
            // the first stays selected when the second joins.
            ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == i + 1; }));
        }
        SetSendText(dlg, "first only");
        harness::Click(dlg, IDC_SEND);
        EXPECT_EQ("first only", clients[0]->ReceiveFor(300));
        EXPECT_EQ("", clients[1]->ReceiveFor(50));
        std::string got;
        EXPECT_FALSE(udp.Receive(got, 50));
    });
}

// Pasted into the send box, a long line goes out whole: over UDP the longest datagram that
// IPv4 carries, to a TCP client a line of a million characters (where the system's edit box
// takes so long a line at all; else one of 10,000 both ways).
TEST_F(SendTest, ALongPastedLineIsSentWhole) {
    const bool quick = EditBoxTakesLongLinesQuickly();
    const size_t kLongestDatagram = quick ? 65507 : 10000;
    const size_t kLongLine = quick ? 1000000 : 10000;
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer udp;
        GreetFrom(dlg, udp);
        const std::string datagram = Lettered(kLongestDatagram);
        harness::PasteText(dlg, IDC_SEND_TEXT, datagram);
        harness::Click(dlg, IDC_SEND);
        std::string got;
        ASSERT_TRUE(udp.Receive(got, 10000));
        EXPECT_TRUE(got == datagram) << got.size() << " bytes arrived";

        harness::Click(dlg, IDC_RADIO_TCP);
        TcpPeer client;
        ASSERT_TRUE(client.Connect(kLocalPort));
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_pCurClient != nullptr; }));
        const std::string line = Lettered(kLongLine);
        harness::PasteText(dlg, IDC_SEND_TEXT, line);
        harness::Click(dlg, IDC_SEND);
        const std::string arrived = ReceiveUntilQuiet(client);
        EXPECT_TRUE(arrived == line) << arrived.size() << " bytes arrived";
    });
}

TEST_F(SendTest, UdpSendsNothingToTheBlankAddressOfStartUp) {
    // Bound to every local address, so a datagram to this port at any of them would be noticed.
    UdpPeer everyAddress("0.0.0.0", 1234);
    RunTerminal([&](CTerminalDlg& dlg) {
        SetSendText(dlg, "nowhere");
        harness::Click(dlg, IDC_SEND);
        std::string got;
        EXPECT_FALSE(everyAddress.Receive(got, 300));
    });
}

TEST_F(SendTest, TcpClientThatStallsGetsEveryMessageWholeWhileTicksGoOn) {
    RunTerminal([&](CTerminalDlg& dlg) {
        TcpPeer client;
        const std::string text = Lettered(4000);
        StartAutoSendToStalledClient(dlg, client, text);
        harness::Pump(3000);  // the client reads nothing meanwhile
        // Auto-send stops before the reading starts; otherwise new messages would keep the
        // connection from falling quiet.
        harness::Click(dlg, IDC_AUTO_SEND);

        const std::string arrived = ReceiveUntilQuiet(client);
        const size_t copies = arrived.size() / text.size();
        EXPECT_EQ(0u, arrived.size() % text.size()) << "a message was cut";
        // A hundred copies are 400000 bytes, far more than the small buffers, so the terminal must
        // hold on to what the kernel does not take. Three seconds at 10 ms allow about 300 ticks.
        EXPECT_GE(copies, 100u) << "the ticks stood still";
        std::string whole;
        for (size_t i = 0; i < copies; ++i) whole += text;
        // Compared as a truth value, so that a failure does not print the whole text twice.
        EXPECT_TRUE(arrived == whole);
    });
}

TEST_F(SendTest, ExitDoesNotWaitForAStalledClient) {
    // Declared outside the window's run, so that it can still see the connection close afterwards.
    TcpPeer client;
    harness::Stopwatch clock;
    RunTerminal([&](CTerminalDlg& dlg) {
        StartAutoSendToStalledClient(dlg, client, Lettered(4000));
        harness::Pump(1000);
        // Restarted just before the exit, so the limit covers the closing alone and not the second
        // of stalling.
        clock.Restart();
        harness::Click(dlg, IDOK);
    });
    EXPECT_LT(clock.ElapsedMs(), 1000);
    EXPECT_TRUE(client.WaitForClose());
}

TEST_F(SendTest, AutoSendTicksEveryPeriodUntilUnticked) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        StartAutoSend(dlg, peer, "tick", "300");
        ASSERT_NE(0u, dlg.m_nTimer);

        // The first send comes one period later, not at once.
        harness::Stopwatch clock;
        std::string got;
        ASSERT_TRUE(peer.Receive(got, 2000));
        // The 50 ms below the period allow for a timer that fires a little early.
        EXPECT_GE(clock.ElapsedMs(), 250);
        EXPECT_EQ("tick", got);
        ASSERT_TRUE(peer.Receive(got, 2000));
        // The clock still runs from the start: two periods of 300 less the same 50.
        EXPECT_GE(clock.ElapsedMs(), 550);

        harness::Click(dlg, IDC_AUTO_SEND);
        EXPECT_EQ(0u, dlg.m_nTimer);
        harness::Pump(50);
        // Takes out what was sent before the untick; the 700 ms of silence after it span more than
        // two periods.
        while (peer.Receive(got, 0)) {
        }
        EXPECT_FALSE(peer.Receive(got, 700));
    });
}

TEST_F(SendTest, LeavingThePeriodFieldRestartsTheTimerWithTheNewPeriod) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        StartAutoSend(dlg, peer, "p", "5000");
        harness::TypeInto(dlg, IDC_SEND_PERIOD, "200");
        // Typing alone leaves the timer at 5000 ms; losing the focus is what applies the new
        // period.
        harness::Focus(dlg, IDC_SEND_TEXT);  // the period field loses the focus

        harness::Stopwatch clock;
        std::string got;
        int sends = 0;
        while (clock.ElapsedMs() < 1100)
            if (peer.Receive(got, 50)) ++sends;
        // 1100 ms at 200 ms make about five sends; the old period would give none. The range
        // allows for a slow machine.
        EXPECT_GE(sends, 3);
        EXPECT_LE(sends, 6);
    });
}

TEST_F(SendTest, AutoSendGoesOnAcrossASwitchToTcp) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        StartAutoSend(dlg, peer, "t", "100");
        std::string got;
        ASSERT_TRUE(peer.Receive(got, 2000));

        harness::Click(dlg, IDC_RADIO_TCP);
        TcpPeer client;
        ASSERT_TRUE(client.Connect(kLocalPort));
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));
        // TCP joins the single letters into one stream, so two in a row mean that two ticks
        // reached the client without a new tick of the box.
        EXPECT_NE(std::string::npos, client.ReceiveFor(500).find("tt"));
    });
}

// Counts every prompt that opens while it lives, and closes each after holdMs; whileOpen
// runs once as each opens.
class PromptAnswerer {
public:
    PromptAnswerer(int holdMs, std::function<void()> whileOpen)
        : m_poller(2, [this, holdMs, whileOpen] {
              const harness::Modal box = harness::FrontModal();
              if (!box || harness::KindOf(box) != harness::ModalKind::MessageBox) return;
              // A prompt is counted when first seen; later polls of the same box only measure how
              // long it has been open.
              if (box != m_current) {
                  m_current = box;
                  m_openFor.Restart();
                  ++prompts;
                  EXPECT_EQ("请键入一个整数。", harness::MessageBoxText(box));
                  if (whileOpen) whileOpen();
              } else if (m_openFor.ElapsedMs() >= holdMs) {
                  harness::Accept(box);  // gone before the next tick
                  // Forgotten after closing, so that a later prompt counts as new even if it gets
                  // the same handle.
                  m_current = harness::Modal{};
              }
          }) {}

    int prompts = 0;

private:
    harness::Modal m_current;
    harness::Stopwatch m_openFor;
    harness::Ticker m_poller;  // last: it stops before the rest goes
};

TEST_F(SendTest, AFaultyRemotePortPromptsOnceWhileTicksAndDatagramsGoOn) {
    for (const bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "with a burst of datagrams" : "ticks alone");
        RunTerminal([&](CTerminalDlg& dlg) {
            UdpPeer first("127.0.0.1", 7931);
            UdpPeer corrected("127.0.0.1", 7932);
            UdpPeer flood;
            harness::TypeInto(dlg, IDC_REMOTE_IP, "127.0.0.1");
            harness::TypeInto(dlg, IDC_REMOTE_PORT, std::to_string(first.Port()));
            SetSendText(dlg, "s");
            harness::TypeInto(dlg, IDC_SEND_PERIOD, "10");
            harness::Click(dlg, IDC_AUTO_SEND);
            std::string got;
            // Shows that ticks reach the first port before the field is spoiled.
            ASSERT_TRUE(first.Receive(got));

            // The operator's own typing prompts; ticks and datagrams after it do not.
            auto sendBurst = [&] {
                if (burst)
                    for (int i = 0; i < 200; ++i) flood.SendTo(kLocalPort, "f");
            };
            // Each prompt stays open for 100 ms, long enough for about ten ticks to fall due under
            // it.
            PromptAnswerer answerer(100, sendBurst);
            harness::TypeInto(dlg, IDC_REMOTE_PORT, "x");
            harness::Pump(300);
            // The prompt is closed by now but the field is still faulty, so this burst tests
            // arrivals outside the prompt as well.
            sendBurst();
            harness::Pump(300);
            EXPECT_EQ(1, answerer.prompts);
            EXPECT_NE(nullptr, dlg.m_pUdpSocket);

            // The field can be corrected: the next sends go to the corrected port.
            harness::TypeInto(dlg, IDC_REMOTE_PORT, std::to_string(corrected.Port()));
            // Auto-send was never unticked: the timer has kept running and picks up the valid port
            // by itself.
            ASSERT_TRUE(corrected.Receive(got));
            EXPECT_EQ("s", got);
            EXPECT_EQ(1, answerer.prompts);
        });
    }
}

TEST_F(SendTest, APeriodBeingTypedSurvivesArrivingDatagrams) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::TypeInto(dlg, IDC_SEND_PERIOD, "500");
        for (int i = 0; i < 20; ++i) peer.SendTo(kLocalPort, "d");
        // Twenty letters in the log mean that all the datagrams were handled, each of them a
        // chance to overwrite the field.
        ASSERT_TRUE(WaitForLog(dlg, std::string(20, 'd')));
        EXPECT_EQ("500", WidgetText(dlg, IDC_SEND_PERIOD));
        EXPECT_EQ(500, dlg.m_nSendPeriod);
        EXPECT_EQ(IDC_SEND_PERIOD, harness::FocusedControlId());
    });
}

TEST_F(SendTest, ATimerThatCannotStartIsReported) {
    RunTerminal([&](CTerminalDlg& dlg) {
        std::string text;
        harness::WhenModalAppears([&](harness::Modal box) {
            text = harness::MessageBoxText(box);
            harness::Accept(box);
        });
        // Affects the next timer only, so it comes right before the click that starts one.
        platform::testing::FailNextSetTimer();
        harness::Click(dlg, IDC_AUTO_SEND);
        // Checked without waiting: the box has opened and been answered by the time the click
        // returns.
        EXPECT_EQ("Set Timer1 failure!", text);
        EXPECT_EQ(0u, dlg.m_nTimer);
        // The box stays ticked although no timer runs.
        EXPECT_TRUE(dlg.m_bAutoSend);
    });
}

}  // namespace
}  // namespace terminal_test
