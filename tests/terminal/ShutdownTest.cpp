// Shut-down: every way the window ends stops the timer, closes every socket and stops
// the socket layer exactly once.
#include "Recv.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

const int kLocalPort = 7905;

// Each search resumes one character after the previous hit, so overlapping matches count too:
// Count("aaa", "aa") gives 2.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using ShutdownTest = TerminalTest;

// Each case opens its own window with a live TCP client, ends it one way, then compares the dialog
// result, the client's connection, the start count and the trace.
TEST_F(ShutdownTest, EveryEndStopsTheSocketLayerOnce) {
    struct Case {
        const char* what;
        INT_PTR result;
        std::function<void(CTerminalDlg&)> end;
    };
    const Case cases[] = {
        {"exit button", IDOK, [](CTerminalDlg& dlg) { harness::Click(dlg, IDOK); }},
        {"Enter in the local port", IDOK,
         [](CTerminalDlg& dlg) {
             harness::Focus(dlg, IDC_LOCAL_PORT);
             harness::PressKey(harness::Key::Return);
         }},
        {"Escape", IDCANCEL,
         [](CTerminalDlg& dlg) {
             harness::PressKeyInWindow(dlg, harness::Key::Escape);
         }},
        {"close box", IDCANCEL,
         [](CTerminalDlg& dlg) { harness::CloseWindow(dlg); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int startsBefore = platform::testing::SocketLayerStartCount();
        // Throws away trace text written before this case, because the count of 1 at the end is
        // meant per window.
        platform::testing::TakeTrace();
        // Declared outside the window's run so that it outlives the dialog and can still observe
        // the close afterwards.
        TcpPeer client;
        const INT_PTR result = RunTerminal([&](CTerminalDlg& dlg) {
            EXPECT_EQ(startsBefore + 1, platform::testing::SocketLayerStartCount());
            harness::Click(dlg, IDC_RADIO_TCP);
            ASSERT_TRUE(client.Connect(kLocalPort));
            // The end must meet an accepted connection; without this wait the window could go
            // before there is a client socket to close.
            ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));
            c.end(dlg);
            EXPECT_TRUE(harness::WaitFor(
                [] { return platform::testing::ActiveModalDialog() == nullptr; }));
        });
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(client.WaitForClose());
        // Back to the earlier number: the one start made by the window has been matched by a stop.
        EXPECT_EQ(startsBefore, platform::testing::SocketLayerStartCount());
        EXPECT_EQ(1, Count(platform::testing::TakeTrace(), "CleanUp RetCode: 0\n"));
    }
}

// The exit closes everything before it reads the fields back, so a faulty field keeps the window
// open with its sockets already gone.
TEST_F(ShutdownTest, AnExitWhoseExchangeFailsLeavesTheWindowOpenWithEverythingClosed) {
    const int startsBefore = platform::testing::SocketLayerStartCount();
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::Click(dlg, IDC_AUTO_SEND);
        ASSERT_NE(0u, dlg.m_nTimer);
        harness::Click(dlg, IDC_RADIO_TCP);
        TcpPeer client;
        ASSERT_TRUE(client.Connect(kLocalPort));
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));

        // Typing reads the fields back: the faulty period is prompted for at once.
        harness::WhenModalAppears([](harness::Modal box) { harness::Accept(box); });
        harness::TypeInto(dlg, IDC_SEND_PERIOD, "x");
        // Return goes to the focused control, so the period field has to hold the focus before the
        // key is pressed.
        ASSERT_TRUE(
            harness::WaitFor([] { return harness::FocusedControlId() == IDC_SEND_PERIOD; }));
        std::string prompt;
        harness::WhenModalAppears([&](harness::Modal box) {
            prompt = harness::MessageBoxText(box);
            harness::Accept(box);
        });
        harness::PressKey(harness::Key::Return);
        // The outcome is not checked here; if no box came, prompt is still empty and the
        // comparison below fails.
        harness::WaitFor([&] { return !prompt.empty(); });

        EXPECT_EQ("请键入一个整数。", prompt);
        EXPECT_EQ(&dlg, platform::testing::ActiveModalDialog());
        EXPECT_EQ(0u, dlg.m_nTimer);
        // The auto-send flag stays set although the timer is gone, so the flag alone does not tell
        // whether a timer runs.
        EXPECT_TRUE(dlg.m_bAutoSend);
        // The two endpoints end differently: the UDP object survives with an invalid handle, while
        // the listening pointer becomes null.
        ASSERT_NE(nullptr, dlg.m_pUdpSocket);
        EXPECT_EQ(INVALID_SOCKET, dlg.m_pUdpSocket->m_hSocket);
        EXPECT_EQ(nullptr, dlg.m_pListenSocket);
        EXPECT_EQ(0, dlg.m_clientList.GetCount());
        EXPECT_TRUE(client.WaitForClose());
        EXPECT_EQ(startsBefore, platform::testing::SocketLayerStartCount());

        // Datagrams no longer arrive until an endpoint is reopened.
        peer.SendTo(kLocalPort, "closed");
        // An absence cannot be waited for, so messages are pumped for a fixed spell before the log
        // is searched.
        harness::Pump(100);
        EXPECT_EQ(std::string::npos, dlg.m_strReceive.Bytes().find("closed"));
    });
    EXPECT_EQ(startsBefore, platform::testing::SocketLayerStartCount());
    // Searches without a return code, so a second clean-up would be counted whatever code it
    // logged.
    EXPECT_EQ(1, Count(platform::testing::TakeTrace(), "CleanUp RetCode"));
}

}  // namespace
}  // namespace terminal_test
