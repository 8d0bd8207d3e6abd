// Receiving over UDP: datagrams from a peer on loopback reach the receive box.
#include "Recv.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// The first datagrams go here without any port being typed, so this must equal the port the dialog
// starts with.
const int kLocalPort = 7905;

DWORD RemoteAddress(CTerminalDlg& dlg) {
    DWORD address = 0;
    dlg.m_ctlRemoteIp.GetAddress(address);
    return address;
}

using UdpReceiveTest = TerminalTest;

TEST_F(UdpReceiveTest, ADatagramIsShownAndItsSenderBecomesTheRemotePeer) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "hello\r\n");
        ASSERT_TRUE(WaitForLog(dlg, "hello\r\n"));
        EXPECT_EQ(0x7F000001u, RemoteAddress(dlg));
        // The port box showed the sender before the chunk's read-back, or it would have
        // been read back as 1234.
        EXPECT_EQ(peer.Port(), dlg.m_nRemotePort);
        EXPECT_EQ(std::to_string(peer.Port()), WidgetText(dlg, IDC_REMOTE_PORT));
        // The log's own buffer must hold the same text, ended by a null character.
        EXPECT_STREQ("hello\r\n", dlg.m_logBuf);
    });
}

TEST_F(UdpReceiveTest, PortsShowAndAreTypedAs0To65535) {
    struct Case {
        // 0 marks a case that types a port; the port expected from a sender case is the sender's
        // own number.
        int sender;         // a datagram from this port shows it as 远程端口; or
        const char* typed;  // this goes into 本地端口, pasted
        int port;           // what the field then holds; -1: it prompts and holds what it held
    };
    // The sender cases stand first because they send to kLocalPort, which the typed cases then
    // move away from. Typed "-25536" ends up as 65536 - 25536 = 40000. The refused entries follow
    // it, so each of them must leave 40000 in place.
    const Case cases[] = {
        {1, nullptr, 0},       {32767, nullptr, 0},     {32768, nullptr, 0},
        {40000, nullptr, 0},   {65535, nullptr, 0},     {0, "0", 0},
        {0, "7905", 7905},     {0, "40000", 40000},     {0, "65535", 65535},
        {0, "-25536", 40000},  {0, "65536", -1},        {0, "-32769", -1},
        {0, "x", -1},
    };
    // All cases share one dialog, so each starts from the port that the one before it left.
    RunTerminal([&](CTerminalDlg& dlg) {
        std::vector<std::string> prompts;
        AcceptAllPrompts(&prompts);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed ? c.typed : std::to_string(c.sender));
            if (!c.typed) {
                UdpPeer sender("127.0.0.1", c.sender);
                sender.SendTo(kLocalPort, "x");
                ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nRemotePort == c.sender; }));
                EXPECT_EQ(std::to_string(c.sender), WidgetText(dlg, IDC_REMOTE_PORT));
                continue;
            }
            // What a refused entry must leave unchanged.
            const WORD before = dlg.m_nLocalPort;
            CString address;
            // Asked of the socket and not of the field, because after a typed 0 the field holds 0
            // while the socket has a real port.
            UINT boundBefore = 0;
            ASSERT_TRUE(dlg.m_pUdpSocket->GetSockName(address, boundBefore));
            prompts.clear();
            // Pasted so that the field changes in one step. Typed key by key, "-25536" would pass
            // through a lone "-", which is no number.
            harness::PasteText(dlg, IDC_LOCAL_PORT, c.typed);
            harness::Pump(20);
            const int port = c.port < 0 ? before : c.port;
            // A refused entry must bring exactly one prompt and an accepted one none.
            EXPECT_EQ(c.port < 0 ? std::vector<std::string>{kNumberPrompt}
                                 : std::vector<std::string>{},
                      prompts);
            EXPECT_EQ(port, dlg.m_nLocalPort);
            // Rebound to that port (0: to one the system picks); a refused number leaves it
            // where it was.
            UINT bound = 0;
            ASSERT_TRUE(dlg.m_pUdpSocket->GetSockName(address, bound));
            const UINT want = c.port < 0 ? boundBefore : static_cast<UINT>(port);
            EXPECT_TRUE(want == 0 ? bound != 0 : bound == want) << bound;
            harness::Click(dlg, IDC_CLEAR);
            UdpPeer peer;
            // Sending to the port the socket reports shows that reception works there, including
            // after a refused entry. The typed text serves as the payload.
            peer.SendTo(static_cast<int>(bound), c.typed);
            ASSERT_TRUE(WaitForLog(dlg, c.typed));
            // Compared once the datagram has been shown. By then the box holds the plain number:
            // "-25536" has become 40000, and "x" has given way to the port held before it.
            EXPECT_EQ(std::to_string(port), WidgetText(dlg, IDC_LOCAL_PORT));
        }
    });
}

// The log is compared after each step to show that switching the display mode leaves the text
// already shown as it was.
TEST_F(UdpReceiveTest, HexDisplayShowsPairsAndOnlyLaterChunksChange) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "A\n");
        ASSERT_TRUE(WaitForLog(dlg, "A\n"));
        harness::Click(dlg, IDC_HEX_DISPLAY);
        peer.SendTo(kLocalPort, Bytes({0x00, 0xFF, 0x0A}));
        // Each byte becomes two capital digits and a space. The 0x0A is shown as a pair here and
        // does not break the line.
        ASSERT_TRUE(WaitForLog(dlg, "A\n00 FF 0A "));
        peer.SendTo(kLocalPort, Bytes({0x01}));
        ASSERT_TRUE(WaitForLog(dlg, "A\n00 FF 0A 01 "));
        harness::Click(dlg, IDC_HEX_DISPLAY);
        peer.SendTo(kLocalPort, "B");
        EXPECT_TRUE(WaitForLog(dlg, "A\n00 FF 0A 01 B"));
    });
}

TEST_F(UdpReceiveTest, A1024ByteDatagramShowsWholeAndA1025ByteOneNothing) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer first;
        UdpPeer second;
        const std::string full(1024, 'a');
        first.SendTo(kLocalPort, full);
        ASSERT_TRUE(WaitForLog(dlg, full));
        // The remote port after the first sender's datagram, to compare with at the end.
        const WORD firstPort = dlg.m_nRemotePort;

        harness::Click(dlg, IDC_CLEAR);
        // One byte over the limit: the whole datagram is left out, not shown cut to 1024 bytes.
        second.SendTo(kLocalPort, std::string(1025, 'b'));
        second.SendTo(kLocalPort, Bytes({}));  // an empty one that is read: changes nothing
        // Sent last, so that the two datagrams before it have had their turn by the time this text
        // appears.
        first.SendTo(kLocalPort, "after");
        ASSERT_TRUE(WaitForLog(dlg, "after"));
        EXPECT_EQ(firstPort, dlg.m_nRemotePort);
        // The oversized datagram does leave a mark in the trace, though nothing of it reaches the
        // log.
        const std::string trace = platform::testing::TakeTrace();
        EXPECT_NE(std::string::npos, trace.find("ERROR!")) << trace;
    });
}

TEST_F(UdpReceiveTest, ATakenPortShowsNothingAndTypingAFreePortStartsReception) {
    // Binds the port before the dialog starts, so the dialog's own socket cannot have it.
    UdpPeer squatter("127.0.0.1", kLocalPort);
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "lost");
        harness::Pump(200);
        EXPECT_EQ("", ReceiveText(dlg));
        // The failed bind must not open a message box over the dialog.
        EXPECT_TRUE(harness::IsFrontModal(dlg));

        const int freePort = 7906;
        harness::TypeInto(dlg, IDC_LOCAL_PORT, std::to_string(freePort));
        // The same peer now reaches the dialog, which has bound the newly typed port while
        // running.
        peer.SendTo(freePort, "found");
        EXPECT_TRUE(WaitForLog(dlg, "found"));
    });
    std::string stolen;
    // The datagram sent to the taken port went to the socket that owns it, so the silence in the
    // dialog was not a lost datagram.
    EXPECT_TRUE(squatter.Receive(stolen, 100));
    EXPECT_EQ("lost", stolen);
}

TEST_F(UdpReceiveTest, PickingAnotherLocalAddressRebindsToIt) {
    if (!DatagramBindIsToTheAddressAlone())
        GTEST_SKIP() << "this system's datagram sockets bound to 127.0.0.2 hear 127.0.0.1 too";
    // Set before the dialog starts, so that its address box has a second entry to pick.
    m_lookup.addresses = {"127.0.0.1", "127.0.0.2"};
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::Focus(dlg, IDC_LOCAL_IP);
        // The down key in the focused box moves from entry 0 to entry 1, as an operator would pick
        // it.
        harness::PressKey(harness::Key::Down);
        harness::Pump(20);
        ASSERT_EQ(1, dlg.m_ctlLocalIp.GetCurSel());
        EXPECT_EQ("127.0.0.2", dlg.m_strLocalIp.Bytes());

        // Sent before the datagram to the chosen address, so if the dialog still heard the old
        // address this text would be in the log as well.
        peer.SendTo(kLocalPort, "to-one", "127.0.0.1");
        peer.SendTo(kLocalPort, "to-two", "127.0.0.2");
        EXPECT_TRUE(WaitForLog(dlg, "to-two"));
        // Gives a stray datagram a little longer to show up before the exact comparison.
        harness::Pump(100);
        EXPECT_EQ("to-two", ReceiveText(dlg));
    });
}

// The local port box is shared by both protocols, but a change in TCP mode rebinds only the UDP
// socket. The listener stays where the TCP button put it.
TEST_F(UdpReceiveTest, ChangingTheLocalPortInTcpModeMovesOnlyTheDatagramSocket) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        harness::Click(dlg, IDC_CLEAR);
        const int newPort = 7906;
        harness::TypeInto(dlg, IDC_LOCAL_PORT, std::to_string(newPort));

        UdpPeer peer;
        // Datagrams are still received and shown while TCP is selected.
        peer.SendTo(newPort, "moved");
        EXPECT_TRUE(WaitForLog(dlg, "moved"));
        EXPECT_EQ(0x7F000001u, RemoteAddress(dlg));

        TcpPeer client;
        EXPECT_TRUE(client.Connect(kLocalPort));  // the listener stayed on the old port
        EXPECT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));
    });
}

}  // namespace
}  // namespace terminal_test
