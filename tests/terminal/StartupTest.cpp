// The window as it opens: defaults, local addresses, keys, field checks, About box.
#include <algorithm>

#include "Zarvio.h"
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

using StartupTest = TerminalTest;

// Checks the untouched window through its controls and its members, then the whole trace once the
// window has ended.
TEST_F(StartupTest, OpensWithTheDefaultsOnTheFirstLocalAddress) {
    RunTerminal([&](CTerminalDlg& dlg) {
        EXPECT_EQ("7905", WidgetText(dlg, IDC_LOCAL_PORT));
        EXPECT_EQ("1234", WidgetText(dlg, IDC_REMOTE_PORT));
        EXPECT_EQ("3000", WidgetText(dlg, IDC_SEND_PERIOD));
        // Starts at 1 so that the check for 0 passes only if GetAddress really writes the blank
        // address.
        DWORD remote = 1;
        dlg.m_ctlRemoteIp.GetAddress(remote);
        EXPECT_EQ(0u, remote);
        // Neither radio button is checked, yet m_nProtocol below is 0, the same value it has after
        // a click on UDP. The buttons therefore do not mirror the member at start.
        EXPECT_FALSE(harness::IsChecked(dlg, IDC_RADIO_UDP));
        EXPECT_FALSE(harness::IsChecked(dlg, IDC_RADIO_TCP));
        EXPECT_EQ(0, dlg.m_ctlLocalIp.GetCurSel());
        EXPECT_EQ("127.0.0.1", dlg.m_strLocalIp.Bytes());
        EXPECT_EQ("zarvio-test", dlg.m_strHostName.Bytes());
        EXPECT_EQ(0, dlg.m_nProtocol);
        EXPECT_EQ(IDOK, harness::FocusedControlId());
    });
    // Compared whole rather than searched, which fixes the order of the four steps and rules out
    // extra lines. It is read after the run because the clean-up line is written as the window
    // ends.
    EXPECT_EQ(
        "StartUp RetCode: 0\nGetLocalHostName RetCode: 0\nGetIPAddress RetCode: 0\n"
        "CleanUp RetCode: 0\n",
        platform::testing::TakeTrace());
}

TEST_F(StartupTest, ListsTheFirstTenOfTwelveAddressesInOrder) {
    m_lookup.addresses.clear();
    for (int i = 1; i <= 12; ++i) m_lookup.addresses.push_back("127.0.0." + std::to_string(i));
    RunTerminal([&](CTerminalDlg& dlg) {
        ASSERT_EQ(10, dlg.m_ctlLocalIp.GetCount());
        for (int i = 0; i < 10; ++i) {
            CString row;
            dlg.m_ctlLocalIp.GetLBText(i, row);
            EXPECT_EQ(m_lookup.addresses[static_cast<size_t>(i)], row.Bytes());
            // The dialog keeps the addresses a second time in m_localIps, and row i of the box
            // must match entry i there.
            EXPECT_STREQ(m_lookup.addresses[static_cast<size_t>(i)].c_str(), dlg.m_localIps[i]);
        }
        EXPECT_EQ(0, dlg.m_ctlLocalIp.GetCurSel());
        EXPECT_EQ("127.0.0.1", dlg.m_strLocalIp.Bytes());
    });
}

// The address lookup still runs after the host name has failed, and logs its own code; the window
// opens all the same with an empty list.
TEST_F(StartupTest, AnUnreadableHostNameLeavesTheAddressListEmpty) {
    m_lookup.hostNameFails = true;
    m_lookup.hostNameError = 10050;
    RunTerminal([&](CTerminalDlg& dlg) {
        EXPECT_EQ("Not available", dlg.m_strHostName.Bytes());
        EXPECT_EQ(0, dlg.m_ctlLocalIp.GetCount());
        EXPECT_EQ("", dlg.m_strLocalIp.Bytes());
        // With no address to choose, the datagram socket takes all of them, also after
        // "UDP" is clicked with nothing selected.
        UdpPeer peer;
        peer.SendTo(7905, "any");
        EXPECT_TRUE(WaitForLog(dlg, "any"));
        harness::Click(dlg, IDC_RADIO_UDP);
        EXPECT_EQ("", dlg.m_strLocalIp.Bytes());
        peer.SendTo(7905, "way");
        // The log runs on without a separator, so "any" followed by "way" reads "anyway". This
        // shows that the click on UDP kept the earlier text and that datagrams still arrive after
        // it.
        EXPECT_TRUE(WaitForLog(dlg, "anyway"));
    });
    // Kept in a variable because taking the trace empties it, and two searches need the same text.
    const std::string trace = platform::testing::TakeTrace();
    EXPECT_NE(std::string::npos, trace.find("GetLocalHostName RetCode: 10050\n")) << trace;
    EXPECT_NE(std::string::npos, trace.find("GetIPAddress RetCode: 11001\n")) << trace;
}

// The walk starts on the exit button and takes fifteen steps, one for each expected entry. The
// last is the exit button again, so the list covers one full round.
TEST_F(StartupTest, TabWalksTheControlsInTemplateOrderSkippingTheRadioButtons) {
    const std::vector<int> expected = {IDC_HEX_DISPLAY, IDC_CLEAR,       IDC_REMOTE_IP,
                                       IDC_REMOTE_PORT, IDC_HEX_SEND,    IDC_AUTO_SEND,
                                       IDC_LOCAL_PORT,  IDC_SEND,        IDC_SEND_PERIOD,
                                       IDC_SEND_TEXT,   IDC_RECEIVE_TEXT, IDC_LOCAL_IP,
                                       IDC_SAVE,        IDC_CLIENT_LIST, IDOK};
    RunTerminal([&](CTerminalDlg&) {
        ASSERT_EQ(IDOK, harness::FocusedControlId());
        std::vector<int> walked;
        for (size_t i = 0; i < expected.size(); ++i) {
            harness::PressKey(harness::Key::Tab);
            // Lets the focus move be handled before the focused control is read.
            harness::Pump(1);
            walked.push_back(harness::FocusedControlId());
        }
        EXPECT_EQ(expected, walked);
    });
}

TEST_F(StartupTest, EnterInAOneLineFieldIssuesTheExitCommand) {
    // Return ends the window, so each control needs a window of its own.
    for (int id : {IDOK, IDC_REMOTE_PORT, IDC_LOCAL_PORT, IDC_SEND_PERIOD, IDC_LOCAL_IP,
                   IDC_REMOTE_IP}) {
        SCOPED_TRACE(id);
        const INT_PTR result = RunTerminal([&](CTerminalDlg& dlg) {
            harness::Focus(dlg, id);
            harness::PressKey(harness::Key::Return);
            // The wait's outcome is left unchecked; the result compared after the run is what
            // shows that Return acted as the exit command.
            harness::WaitFor([] { return platform::testing::ActiveModalDialog() == nullptr; });
        });
        EXPECT_EQ(IDOK, result);
    }
}

TEST_F(StartupTest, EnterInTheSendAndReceiveBoxesInsertsALineBreak) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::TypeInto(dlg, IDC_SEND_TEXT, "ab\ncd");
        harness::TypeInto(dlg, IDC_RECEIVE_TEXT, "x\ny");
        // UpdateData(TRUE) copies the controls into the members. The typed "\n" arrives as "\r\n",
        // so the five characters of "ab\ncd" become six.
        dlg.UpdateData(TRUE);
        EXPECT_EQ("ab\r\ncd", dlg.m_strSend.Bytes());
        EXPECT_EQ("x\r\ny", dlg.m_strReceive.Bytes());
        // The window is still open, so Return went to the edit boxes and not to the exit button.
        EXPECT_NE(nullptr, platform::testing::ActiveModalDialog());
    });
}

TEST_F(StartupTest, APortFieldTakesSixteenBitNumbersOnly) {
    struct Case {
        const char* typed;
        bool accepted;
        int value;
    };
    const Case cases[] = {
        {"-32768", true, 32768}, {"65535", true, 65535}, {" 80\t", true, 80},
        {"65536", false, 0},     {"abc", false, 0},      {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RunTerminal([&](CTerminalDlg& dlg) {
            std::vector<std::string> prompts;
            AcceptAllPrompts(&prompts);
            harness::PasteText(dlg, IDC_REMOTE_PORT, c.typed);
            harness::Pump(50);
            if (c.accepted) {
                EXPECT_TRUE(prompts.empty());
                EXPECT_EQ(c.value, dlg.m_nRemotePort);
                return;
            }
            ASSERT_EQ(1u, prompts.size());
            EXPECT_EQ(kNumberPrompt, prompts[0]);
            EXPECT_EQ(1234, dlg.m_nRemotePort);
            EXPECT_EQ(IDC_REMOTE_PORT, harness::FocusedControlId());
            EXPECT_EQ(harness::ShownText(dlg, IDC_REMOTE_PORT),
                      harness::SelectedText(dlg, IDC_REMOTE_PORT));
            // The exchange stops at the port: the check boxes before it are taken, the
            // send text after it is not.
            harness::Click(dlg, IDC_HEX_SEND);
            harness::Pump(50);
            EXPECT_TRUE(dlg.m_bHexSend);
            harness::TypeInto(dlg, IDC_SEND_TEXT, "z");
            harness::Pump(50);
            EXPECT_EQ("", dlg.m_strSend.Bytes());
            EXPECT_EQ(FALSE, dlg.UpdateData(TRUE));
        });
    }
}

TEST_F(StartupTest, TheSystemMenuEndsWithTheAboutItemThatOpensTheAboutBox) {
    RunTerminal([&](CTerminalDlg& dlg) {
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        const int count = menu->GetMenuItemCount();
        ASSERT_GE(count, 2);
        // GetMenuItemID returns 0 for a separator, so the last two entries are a separator and the
        // About item.
        EXPECT_EQ(0u, menu->GetMenuItemID(count - 2));
        EXPECT_EQ(static_cast<UINT>(IDM_ABOUTBOX), menu->GetMenuItemID(count - 1));
        CString text;
        menu->GetMenuString(static_cast<UINT>(count - 1), text, MF_BYPOSITION);
        EXPECT_EQ(std::string("\xB9\xD8\xD3\xDA Zarvio(&A)..."), text.Bytes());

        // Escape closes the box the first time, its button the second; 0x1F opens it too.
        for (WPARAM command : {WPARAM{IDM_ABOUTBOX}, WPARAM{0x001F}}) {
            std::string caption;
            std::vector<std::string> labels;
            // Armed before the command is sent: SendMessage does not return until the modal box
            // has closed, so nothing after it could answer the box.
            harness::WhenModalAppears([&](harness::Modal about) {
                caption = harness::Caption(about);
                labels = harness::Labels(about);
                if (command == IDM_ABOUTBOX)
                    harness::Escape(about);
                else
                    harness::Accept(about);
            });
            // Windows uses the low four bits of a system command for itself, so they are masked
            // off before comparing: 0x001F & 0xFFF0 is 0x0010.
            dlg.SendMessage(WM_SYSCOMMAND, command, 0);
            EXPECT_EQ("关于 Zarvio", caption);
            EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Zarvio 1.0 版"));
            // With the box closed, the terminal window must be the active dialog again, not ended
            // along with the box.
            EXPECT_EQ(&dlg, platform::testing::ActiveModalDialog());
        }
    });
}

TEST_F(StartupTest, TheWindowHasItsIconFixedFrameAndSongFont) {
    RunTerminal([&](CTerminalDlg& dlg) {
        const harness::WindowLook look = harness::LookOf(dlg);
        EXPECT_EQ("TenvaroTCP &UDP", look.caption);
        EXPECT_TRUE(look.hasIcon32);
        EXPECT_TRUE(look.hasIcon16);
        EXPECT_EQ(dlg.m_hIcon, dlg.GetIcon(TRUE));
        EXPECT_FALSE(look.maximizeBox);
        EXPECT_TRUE(look.minimizeBox);
        EXPECT_TRUE(look.fixedSize);
        EXPECT_EQ(9, look.fontPoints);
        // SimSun goes by its Chinese name on Windows.
        EXPECT_TRUE(look.fontFamily == "SimSun" || look.fontFamily == "宋体" ||
                    look.fontFamily == "AR PL UMing CN")
            << look.fontFamily;

        // IsIconic is checked before and after, so the change is shown to come from the minimize;
        // the window is restored before the run ends.
        EXPECT_FALSE(dlg.IsIconic());
        harness::Minimize(dlg);
        harness::Pump(20);
        EXPECT_TRUE(dlg.IsIconic());
        harness::Restore(dlg);
    });
}

// InitInstance is called directly, because the start fails before there is a dialog to hand to a
// test body.
TEST_F(StartupTest, SocketSupportThatCannotStartShowsTheMessageAndNoWindow) {
    std::string text;
    // Null is also the value expected at the end, so that check counts only because the text
    // comparison proves the handler ran.
    CWnd* windowDuringBox = nullptr;
    harness::WhenModalAppears([&](harness::Modal box) {
        text = harness::MessageBoxText(box);
        windowDuringBox = platform::testing::ActiveModalDialog();
        harness::Accept(box);
    });
    // Armed immediately before the call, as it applies to the next socket start; the box handler
    // is already in place because InitInstance waits for the box to be answered.
    platform::testing::FailNextSocketInit();
    EXPECT_EQ(FALSE, theApp.InitInstance());
    EXPECT_EQ("Windows 通信端口初始化失败。", text);
    EXPECT_EQ(nullptr, windowDuringBox);
}

}  // namespace
}  // namespace terminal_test
