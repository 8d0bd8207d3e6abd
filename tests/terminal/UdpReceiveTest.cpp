// Receiving over UDP: datagrams from a peer on loopback reach the receive box.
#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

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
        EXPECT_EQ(static_cast<short>(peer.Port()), dlg.m_nRemotePort);
        EXPECT_EQ(std::to_string(static_cast<short>(peer.Port())),
                  WidgetText(dlg, IDC_REMOTE_PORT));
        EXPECT_STREQ("hello\r\n", dlg.m_logBuf);
    });
}

TEST_F(UdpReceiveTest, ASenderPortAboveSignedRangeShowsNegative) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer("127.0.0.1", 50000);
        peer.SendTo(kLocalPort, "x");
        ASSERT_TRUE(WaitForLog(dlg, "x"));
        EXPECT_EQ(50000 - 65536, dlg.m_nRemotePort);
        EXPECT_EQ("-15536", WidgetText(dlg, IDC_REMOTE_PORT));
    });
}

TEST_F(UdpReceiveTest, HexDisplayShowsPairsAndOnlyLaterChunksChange) {
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "A\n");
        ASSERT_TRUE(WaitForLog(dlg, "A\n"));
        harness::Click(dlg, IDC_HEX_DISPLAY);
        peer.SendTo(kLocalPort, Bytes({0x00, 0xFF, 0x0A}));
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
        const short firstPort = dlg.m_nRemotePort;

        harness::Click(dlg, IDC_CLEAR);
        second.SendTo(kLocalPort, std::string(1025, 'b'));
        second.SendTo(kLocalPort, Bytes({}));  // an empty one that is read: changes nothing
        first.SendTo(kLocalPort, "after");
        ASSERT_TRUE(WaitForLog(dlg, "after"));
        EXPECT_EQ(firstPort, dlg.m_nRemotePort);
        const std::string trace = platform::testing::TakeTrace();
        EXPECT_NE(std::string::npos, trace.find("ERROR!")) << trace;
    });
}

TEST_F(UdpReceiveTest, ATakenPortShowsNothingAndTypingAFreePortStartsReception) {
    UdpPeer squatter("127.0.0.1", kLocalPort);
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        peer.SendTo(kLocalPort, "lost");
        harness::Pump(200);
        EXPECT_EQ("", ReceiveText(dlg));
        EXPECT_TRUE(harness::IsFrontModal(dlg));

        const int freePort = 7906;
        harness::TypeInto(dlg, IDC_LOCAL_PORT, std::to_string(freePort));
        peer.SendTo(freePort, "found");
        EXPECT_TRUE(WaitForLog(dlg, "found"));
    });
    std::string stolen;
    EXPECT_TRUE(squatter.Receive(stolen, 100));
    EXPECT_EQ("lost", stolen);
}

TEST_F(UdpReceiveTest, PickingAnotherLocalAddressRebindsToIt) {
    if (!DatagramBindIsToTheAddressAlone())
        GTEST_SKIP() << "this system's datagram sockets bound to 127.0.0.2 hear 127.0.0.1 too";
    m_lookup.addresses = {"127.0.0.1", "127.0.0.2"};
    RunTerminal([&](CTerminalDlg& dlg) {
        UdpPeer peer;
        harness::Focus(dlg, IDC_LOCAL_IP);
        harness::PressKey(harness::Key::Down);
        harness::Pump(20);
        ASSERT_EQ(1, dlg.m_ctlLocalIp.GetCurSel());
        EXPECT_EQ("127.0.0.2", dlg.m_strLocalIp.Bytes());

        peer.SendTo(kLocalPort, "to-one", "127.0.0.1");
        peer.SendTo(kLocalPort, "to-two", "127.0.0.2");
        EXPECT_TRUE(WaitForLog(dlg, "to-two"));
        harness::Pump(100);
        EXPECT_EQ("to-two", ReceiveText(dlg));
    });
}

TEST_F(UdpReceiveTest, ChangingTheLocalPortInTcpModeMovesOnlyTheDatagramSocket) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        harness::Click(dlg, IDC_CLEAR);
        const int newPort = 7906;
        harness::TypeInto(dlg, IDC_LOCAL_PORT, std::to_string(newPort));

        UdpPeer peer;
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
