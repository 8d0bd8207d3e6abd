// The operator's edits in the receive box and the send box change only what they edit:
// every other byte (a lone CR or LF, bytes that are no GBK) stays as it was.
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

const int kLocalPort = 7905;

using harness::TypeAt;

using OperatorEditTest = TerminalTest;

TEST_F(OperatorEditTest, TypingInTheReceiveBoxKeepsEveryReceivedByte) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        const std::string received = Bytes({0x41, 0x0A, 0x42, 0xFF, 0xFE, 0x43});
        peer.SendTo(kLocalPort, received);
        ASSERT_TRUE(WaitForLog(dlg, received));

        // On the screen: A, a line break, B, one mark for FF, the character FE 43.
        TypeAt(dlg, IDC_RECEIVE_TEXT, -1, "x");
        TypeAt(dlg, IDC_RECEIVE_TEXT, 4, "你");  // between FF and FE 43
        peer.SendTo(kLocalPort, "D");
        EXPECT_TRUE(WaitForLog(
            dlg, Bytes({0x41, 0x0A, 0x42, 0xFF, 0xC4, 0xE3, 0xFE, 0x43}) + "x" + "D"));

        // What GBK cannot hold becomes '?', on the screen as in the log.
        TypeAt(dlg, IDC_RECEIVE_TEXT, 0, "\xF0\x9F\x98\x80");
        peer.SendTo(kLocalPort, "E");
        EXPECT_TRUE(WaitForLog(
            dlg, "?" + Bytes({0x41, 0x0A, 0x42, 0xFF, 0xC4, 0xE3, 0xFE, 0x43}) + "xDE"))
            << testing::PrintToString(ReceiveText(dlg));
        EXPECT_EQ('?', WidgetText(dlg, IDC_RECEIVE_TEXT).front());
    });
}

TEST_F(OperatorEditTest, TypingInTheSendBoxKeepsTheBytesAroundTheEdit) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::Click(dlg, IDC_CLEAR);
        peer.SendTo(kLocalPort, "hi");
        ASSERT_TRUE(WaitForLog(dlg, "hi"));

        const std::string sendBytes = Bytes({0x31, 0x0D, 0x32, 0x80, 0xFF, 0xFE});
        dlg.m_strSend.Assign(sendBytes.data(), sendBytes.size());
        dlg.UpdateData(FALSE);
        TypeAt(dlg, IDC_SEND_TEXT, -1, "\n");
        TypeAt(dlg, IDC_SEND_TEXT, 1, "好");  // after the 1, before the lone CR
        harness::Click(dlg, IDC_SEND);
        std::string got;
        ASSERT_TRUE(peer.Receive(got));
        EXPECT_EQ(Bytes({0x31, 0xBA, 0xC3, 0x0D, 0x32, 0x80, 0xFF, 0xFE, 0x0D, 0x0A}), got);
    });
}

}  // namespace
}  // namespace terminal_test
