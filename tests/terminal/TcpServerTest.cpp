// The TCP server: the listening banner, the client list, the clients' traffic.
#include <memory>

#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

// The tests click the TCP button without typing a port first, so this must equal the port the
// dialog starts with.
const int kLocalPort = 7905;

using Peers = std::vector<std::unique_ptr<TcpPeer>>;

// Connects n clients one after another, each from localPorts[i] if given.
void ConnectClients(CTerminalDlg& dlg, Peers& peers, int n, std::vector<int> localPorts = {}) {
    // The helper returns void because the ASSERT_ macros leave the function they stand in with a
    // plain return.
    for (int i = 0; i < n; ++i) {
        peers.push_back(std::make_unique<TcpPeer>());
        // Clients beyond the end of localPorts get 0, no particular port. A caller can also write
        // the 0 itself to fix only a later client's port, as {0, 50001} does.
        const int localPort = i < static_cast<int>(localPorts.size()) ? localPorts[i] : 0;
        ASSERT_TRUE(peers.back()->Connect(kLocalPort, localPort));
        // Waiting for each client to be counted before the next one connects keeps the dialog's
        // list in the order of peers. The tests rely on it when they use one index for both.
        const short want = static_cast<short>(dlg.m_nClientCount + 1);
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == want; }));
    }
}

// Returns the stored pointer, for comparison with m_pCurClient. The index must name an existing
// client, because the position found goes straight into GetAt.
void* ClientAt(CTerminalDlg& dlg, int index) {
    return dlg.m_clientList.GetAt(dlg.m_clientList.FindIndex(index));
}

// The rows as the list box itself holds them, so a row that was left behind or not added shows up
// even when the client count is right.
std::vector<std::string> Rows(CTerminalDlg& dlg) {
    std::vector<std::string> rows;
    for (int i = 0; i < dlg.m_ctlClientList.GetCount(); ++i) {
        CString row;
        dlg.m_ctlClientList.GetText(i, row);
        rows.push_back(row.Bytes());
    }
    return rows;
}

// The extra pumping lets the dialog finish handling the selection change before the test looks at
// its fields.
void ClickRow(CTerminalDlg& dlg, int row) {
    harness::ClickRow(dlg, IDC_CLIENT_LIST, row);
    harness::Pump(20);
}

std::string Banner(const std::string& host, int port) {
    return "\r\nName:" + host + "  IP:127.0.0.1 (Port:" + std::to_string(port) + ")\r\n";
}

using TcpServerTest = TerminalTest;

TEST_F(TcpServerTest, TheBannerNamesTheHostWholeAndTheClientsComeAndGo) {
    // Set before the dialog runs. Sixty characters would expose a host name cut off on its way
    // into the banner.
    m_lookup.hostName = std::string(60, 'h');
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        const std::string banner = Banner(m_lookup.hostName, kLocalPort);
        EXPECT_EQ(banner, ReceiveText(dlg));

        Peers peers;
        // Port 80 checks the padding to four digits, and 50000 checks that a port above 32767 does
        // not come out negative, as it would from a signed 16-bit number.
        ConnectClients(dlg, peers, 2, {80, 50000});
        EXPECT_EQ((std::vector<std::string>{"0080:127.0.0.1", "50000:127.0.0.1"}), Rows(dlg));
        peers[0]->Close();
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));
        // Only the banner brings line breaks. The connect and disconnect messages follow one
        // another without any separator.
        EXPECT_EQ(banner + "127.0.0.1(0080) - Connected!127.0.0.1(50000) - Connected!"
                           "127.0.0.1(0080) - Disconnect!",
                  ReceiveText(dlg));
        EXPECT_EQ((std::vector<std::string>{"50000:127.0.0.1"}), Rows(dlg));
    });
}

TEST_F(TcpServerTest, TheFirstClientIsSelectedAndLaterOnesLeaveTheSelection) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        ConnectClients(dlg, peers, 1);
        EXPECT_EQ(0, dlg.m_nCurClient);
        EXPECT_EQ(ClientAt(dlg, 0), dlg.m_pCurClient);
        EXPECT_EQ(0, dlg.m_ctlClientList.GetCurSel());
        // Adds two more to the same peers, so three clients are connected when the selection is
        // checked again.
        ConnectClients(dlg, peers, 2);
        EXPECT_EQ(0, dlg.m_nCurClient);
        EXPECT_EQ(ClientAt(dlg, 0), dlg.m_pCurClient);
        EXPECT_EQ(0, dlg.m_ctlClientList.GetCurSel());
    });
}

// Each case connects its clients, selects one, closes one and then checks which client the dialog
// has made current.
TEST_F(TcpServerTest, TheSelectionFollowsTheClientsThatStay) {
    struct Case {
        const char* what;
        // The number of clients to connect, then the zero-based indexes of the client selected and
        // of the client that closes.
        int clients, selected, leaving;
        int selectedAfter;  // index, among the peers, of the client selected after; -1 none
    };
    // In the first case peer 1 stays selected although its list index drops from 1 to 0, which is
    // why the expected result is a peer index. When the selected client itself leaves, the next
    // one takes over (1 to 2), or the previous one if it was the last (2 to 1).
    const Case cases[] = {
        {"one before the selected", 3, 1, 0, 1},
        {"the selected, not the last", 3, 1, 1, 2},
        {"the selected, the last", 3, 2, 2, 1},
        {"one after the selected", 3, 0, 2, 0},
        {"the only one", 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunTerminal([&](CTerminalDlg& dlg) {
            harness::Click(dlg, IDC_RADIO_TCP);
            Peers peers;
            ConnectClients(dlg, peers, c.clients);
            // Taken while all clients are connected, because the list indexes shift once one
            // leaves. The pointers are only compared, so it does not matter what became of the
            // departed client.
            std::vector<void*> clients;
            for (int i = 0; i < c.clients; ++i) clients.push_back(ClientAt(dlg, i));
            // The first client is selected as it connects, so row 0 needs no click.
            if (c.selected != 0) ClickRow(dlg, c.selected);
            ASSERT_EQ(clients[static_cast<size_t>(c.selected)], dlg.m_pCurClient);

            peers[static_cast<size_t>(c.leaving)]->Close();
            ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == c.clients - 1; }));
            if (c.selectedAfter < 0) {
                EXPECT_EQ(-1, dlg.m_nCurClient);
                EXPECT_EQ(nullptr, dlg.m_pCurClient);
                EXPECT_EQ(0, dlg.m_ctlClientList.GetCount());
                // Leaves only this case's lambda; the loop over the cases continues. With no
                // client left, the comparisons below would have nothing to look up.
                return;
            }
            EXPECT_EQ(clients[static_cast<size_t>(c.selectedAfter)], dlg.m_pCurClient);
            // The current pointer, the current index and the highlighted row must all mean the
            // same client. In the first case that is clients[1] at index 0.
            EXPECT_EQ(dlg.m_pCurClient, ClientAt(dlg, dlg.m_nCurClient));
            EXPECT_EQ(dlg.m_nCurClient, dlg.m_ctlClientList.GetCurSel());
        });
    }
}

TEST_F(TcpServerTest, SelectingTheThirdRowMakesTheThirdClientTheTarget) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        ConnectClients(dlg, peers, 3);
        // Empties the log of the banner and the connect messages, so that the next comparison sees
        // only what the click adds.
        harness::Click(dlg, IDC_CLEAR);
        ClickRow(dlg, 2);
        // The row number in this message counts from 0, so the third client is 2.
        EXPECT_EQ("select change list:2", ReceiveText(dlg));
        EXPECT_EQ(2, dlg.m_nCurClient);
        EXPECT_EQ(ClientAt(dlg, 2), dlg.m_pCurClient);

        harness::TypeInto(dlg, IDC_SEND_TEXT, "to three");
        harness::Click(dlg, IDC_SEND);
        EXPECT_EQ("to three", peers[2]->ReceiveFor(300));
        // The other two clients must stay without data, which shows that sending goes to the
        // selected client and not to the whole list.
        EXPECT_EQ("", peers[0]->ReceiveFor(50));
        EXPECT_EQ("", peers[1]->ReceiveFor(50));
    });
}

TEST_F(TcpServerTest, NoOperatorActionLeavesTheListWithoutASelection) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        ConnectClients(dlg, peers, 2);
        ClickRow(dlg, 1);
        harness::Click(dlg, IDC_CLEAR);

        // Three gestures that can toggle or clear a selection: a Ctrl+click on the selected row, a
        // click in the empty area below the rows, and Ctrl+Space.
        harness::ClickRow(dlg, IDC_CLIENT_LIST, 1, harness::kControl);
        harness::ClickBelowRows(dlg, IDC_CLIENT_LIST);
        harness::PressKeyIn(dlg, IDC_CLIENT_LIST, harness::Key::Space, harness::kControl);
        harness::Pump(20);
        platform::testing::FlushScreen();

        EXPECT_EQ("", ReceiveText(dlg));  // no "select change list:-1"
        EXPECT_EQ(1, dlg.m_ctlClientList.GetCurSel());
        EXPECT_EQ(1, dlg.m_nCurClient);
        EXPECT_EQ(ClientAt(dlg, 1), dlg.m_pCurClient);
        // Asks the control on screen, whereas the checks above read the dialog's own objects. The
        // two could disagree if the dialog put back only its own record.
        EXPECT_EQ(std::vector<int>{1}, harness::SelectedRows(dlg, IDC_CLIENT_LIST));

        // A send must still reach the second client, so the selection is intact in effect as well
        // as in appearance.
        harness::TypeInto(dlg, IDC_SEND_TEXT, "still two");
        harness::Click(dlg, IDC_SEND);
        EXPECT_EQ("still two", peers[1]->ReceiveFor(300));
    });
}

TEST_F(TcpServerTest, ClickingTcpAgainClosesEveryClientSilentlyAndListensAnew) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        ConnectClients(dlg, peers, 2);
        // The log so far, with both connect messages. The later comparison allows exactly one new
        // banner after it, so a disconnect message for a dropped client would fail the test.
        const std::string before = ReceiveText(dlg);

        const int newPort = 7906;
        harness::TypeInto(dlg, IDC_LOCAL_PORT, std::to_string(newPort));
        harness::Click(dlg, IDC_RADIO_TCP);
        EXPECT_EQ(before + Banner("zarvio-test", newPort), ReceiveText(dlg));
        EXPECT_EQ(0, dlg.m_nClientCount);
        EXPECT_EQ(0, dlg.m_ctlClientList.GetCount());
        EXPECT_EQ(nullptr, dlg.m_pCurClient);

        // The old clients see their connection end; a new one reaches the new port.
        EXPECT_TRUE(peers[0]->WaitForClose());
        EXPECT_TRUE(peers[1]->WaitForClose());
        TcpPeer oldPort;
        // Nothing may listen on the former port once the dialog has moved to the new one.
        EXPECT_FALSE(oldPort.Connect(kLocalPort));
        TcpPeer fresh;
        ASSERT_TRUE(fresh.Connect(newPort));
        EXPECT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 1; }));
    });
}

TEST_F(TcpServerTest, APortTakenByAnotherListenerOnlyLogsTheBanner) {
    // Takes the port before the dialog starts and holds it until the test ends.
    TcpListener other(kLocalPort);
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        TcpPeer client;
        ASSERT_TRUE(client.Connect(kLocalPort));  // reaches the other program
        // Leaves time for a client that the dialog had wrongly accepted to appear before the count
        // is checked.
        harness::Pump(100);
        EXPECT_EQ(Banner("zarvio-test", kLocalPort), ReceiveText(dlg));
        EXPECT_EQ(0, dlg.m_nClientCount);
        // The listening socket object exists even though the port belongs to the other listener.
        EXPECT_NE(nullptr, dlg.m_pListenSocket);
    });
}

TEST_F(TcpServerTest, DataFromAnyClientShowsInPiecesOfAtMost1024Bytes) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        // The second client's port is fixed so that the remote port box can be compared with a
        // known number.
        ConnectClients(dlg, peers, 2, {0, 50001});
        harness::Click(dlg, IDC_CLEAR);

        // A piece that ends inside a double-byte pair shows its last byte as "?".
        const std::string burst = "A" + std::string(2999, '\xC4');
        peers[1]->Send(burst);
        ASSERT_TRUE(harness::WaitFor([&] { return ReceiveText(dlg).size() == 3000; }));
        const std::string log = ReceiveText(dlg);
        EXPECT_EQ('?', log[1023]);
        EXPECT_EQ(std::string(1022, '\xC4'), log.substr(1, 1022));

        // The sender shows in the remote boxes; the selection stays on the first client.
        EXPECT_EQ(50001, dlg.m_nRemotePort);
        DWORD address = 0;
        dlg.m_ctlRemoteIp.GetAddress(address);
        EXPECT_EQ(0x7F000001u, address);
        EXPECT_EQ(0, dlg.m_nCurClient);
        EXPECT_EQ(ClientAt(dlg, 0), dlg.m_pCurClient);
    });
}

// The listener outlives the switch to UDP: a client that connects afterwards is logged and listed,
// and its data is shown.
TEST_F(TcpServerTest, AfterAReturnToUdpClientsAreStillAcceptedAndShown) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        harness::Click(dlg, IDC_RADIO_UDP);
        EXPECT_EQ(0, dlg.m_nProtocol);
        harness::Click(dlg, IDC_CLEAR);
        Peers peers;
        ConnectClients(dlg, peers, 1);
        peers[0]->Send("still here");
        // The client's port was not chosen by the test, so the expected text takes it from the
        // peer. The data follows the connect message directly.
        EXPECT_TRUE(WaitForLog(dlg, "127.0.0.1(" + std::to_string(peers[0]->LocalPort()) +
                                        ") - Connected!still here"));
        EXPECT_EQ(1u, Rows(dlg).size());
    });
}

TEST_F(TcpServerTest, AResetClientIsDroppedWithTheAddressItWasAcceptedFrom) {
    RunTerminal([&](CTerminalDlg& dlg) {
        harness::Click(dlg, IDC_RADIO_TCP);
        Peers peers;
        // A fixed port lets the complete disconnect message be compared below.
        ConnectClients(dlg, peers, 1, {50002});
        harness::Click(dlg, IDC_CLEAR);
        // The connection is reset and not closed in order, which the dialog must treat as the
        // client's departure too, with the same message.
        peers[0]->Reset();
        ASSERT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 0; }));
        EXPECT_EQ("127.0.0.1(50002) - Disconnect!", ReceiveText(dlg));
        EXPECT_EQ(nullptr, dlg.m_pCurClient);
    });
}

}  // namespace
}  // namespace terminal_test
