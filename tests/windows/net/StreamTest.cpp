#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Peer.h"
#include "platform/Socket.h"

namespace {

using nettest::Peer;
using nettest::WaitUntil;

class AcceptingListener : public CSocket {
public:
    void OnAccept(int) override {
        ++acceptCalls;
        auto connection = std::make_unique<CSocket>();
        if (Accept(*connection)) accepted.push_back(std::move(connection));
    }
    int acceptCalls = 0;
    std::vector<std::unique_ptr<CSocket>> accepted;
};

TEST(WinsockStream, AcceptIsNotifiedAndKnowsThePeer) {
    AcceptingListener listener;
    ASSERT_TRUE(listener.Create(47030, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    EXPECT_STREQ(listener.GetRuntimeClass()->m_lpszClassName, "CSocket");
    Peer peer = Peer::ConnectedTo(47030);

    ASSERT_TRUE(WaitUntil([&] { return listener.accepted.size() == 1; }));
    nettest::Pump(50);
    EXPECT_EQ(listener.acceptCalls, 1);
    CString address = "none";
    UINT port = 0;
    ASSERT_TRUE(listener.accepted[0]->GetPeerName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, peer.LocalPort());
    ASSERT_TRUE(listener.accepted[0]->GetSockName(address, port));
    EXPECT_EQ(port, 47030u);

    CSocket unconnected;
    ASSERT_TRUE(unconnected.Create(0, SOCK_STREAM));
    address = "untouched";
    port = 7;
    EXPECT_FALSE(unconnected.GetPeerName(address, port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOTCONN);
    EXPECT_EQ(address, "untouched");
    EXPECT_EQ(port, 7u);
}

// Connections are taken from the system as they come, past its backlog of 5: each one is
// then announced by a notification of its own. A full backlog refuses the next connect on
// Windows; under Wine (Linux underneath) it drops it and the peer tries again a second
// later: either way no peer waits while the layer has room.
TEST(WinsockStream, AcceptsBackToBackConnectsOneNotificationEach) {
    constexpr int kPeers = 50;
    AcceptingListener listener;
    ASSERT_TRUE(listener.Create(47034, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    std::vector<Peer> peers;
    std::atomic<bool> connected{false};
    std::thread connector([&] {
        for (int i = 0; i < kPeers; ++i) peers.push_back(Peer::ConnectedTo(47034));
        connected = true;
    });
    const bool all = WaitUntil([&] { return connected && listener.accepted.size() == kPeers; },
                               20000);
    connector.join();
    ASSERT_TRUE(all) << listener.accepted.size() << " accepted";
    nettest::Pump(50);
    EXPECT_EQ(listener.acceptCalls, kPeers);
    std::set<UINT> expected;
    for (const Peer& peer : peers) expected.insert(peer.LocalPort());
    std::set<UINT> seen;
    for (const auto& connection : listener.accepted) {
        CString address;
        UINT port = 0;
        ASSERT_TRUE(connection->GetPeerName(address, port));
        seen.insert(port);
    }
    EXPECT_EQ(seen, expected);
}

// Wine binds as Windows does, not as Linux does: the port of closed connections is free
// again at once, a listening one is not.
// The terminal's way back into TCP mode: its clients closed first (their ends of the
// connections wait out their time), then the listener, then a new listener on that port.
TEST(WinsockStream, ListensAgainOnThePortItsClosedClientsLeft) {
    auto listener = std::make_unique<CSocket>();
    ASSERT_TRUE(listener->Create(47036, SOCK_STREAM));
    ASSERT_TRUE(listener->Listen(5));
    Peer peer = Peer::ConnectedTo(47036);
    CSocket connection;
    ASSERT_TRUE(listener->Accept(connection));
    connection.Close();
    peer.ReceiveAll(1);  // the end has come: the closed side now waits out its time
    peer.Close();
    listener.reset();

    CSocket again;
    EXPECT_TRUE(again.Create(47036, SOCK_STREAM)) << CAsyncSocket::GetLastError();
    EXPECT_TRUE(again.Listen(5));
    Peer next = Peer::ConnectedTo(47036);
    CSocket nextConnection;
    EXPECT_TRUE(again.Accept(nextConnection));

    // Another program listening on the port still keeps it.
    CSocket rival;
    EXPECT_FALSE(rival.Create(47036, SOCK_STREAM));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRINUSE);
}

// What a connection saw; kept outside it, as it deletes itself when closed.
struct ConnectionLog {
    std::string received;
    int closeCalls = 0;
    int closeCode = -1;
    size_t receivedAtClose = 0;
};

// Reads as the terminal's client socket does, and deletes itself in OnClose.
class SelfDeletingConnection : public CSocket {
public:
    explicit SelfDeletingConnection(ConnectionLog& log) : m_log(log) {}
    void OnReceive(int) override {
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) m_log.received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int nErrorCode) override {
        ++m_log.closeCalls;
        m_log.closeCode = nErrorCode;
        m_log.receivedAtClose = m_log.received.size();
        Close();
        delete this;
    }

private:
    ConnectionLog& m_log;
};

// Windows tells a reset with FD_CLOSE's error. Wine gives FD_CLOSE without it and the
// read finds only the end (the Linux socket's error was taken on the way); the layer finds
// the reset with an empty send.
TEST(WinsockStream, PeerEndIsNotifiedOnceAfterItsData) {
    struct Case {
        const char* name;
        size_t bytes;
        bool reset;
        int closeCode;
    };
    const Case cases[] = {
        {"orderly close", 200000, false, 0},
        {"reset", 0, true, WSAECONNRESET},
    };
    CSocket listener;
    ASSERT_TRUE(listener.Create(47031, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = Peer::ConnectedTo(47031);
        ConnectionLog log;
        ASSERT_TRUE(listener.Accept(*new SelfDeletingConnection(log)));
        std::string data(c.bytes, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);

        std::thread peerSide([&] {
            peer.SendAll(data);
            c.reset ? peer.Reset() : peer.Close();
        });
        const bool closed = WaitUntil([&] { return log.closeCalls > 0; });
        peerSide.join();
        ASSERT_TRUE(closed);
        nettest::Pump(50);
        EXPECT_EQ(log.closeCalls, 1);
        EXPECT_EQ(log.closeCode, c.closeCode);
        EXPECT_EQ(log.receivedAtClose, data.size());
        EXPECT_TRUE(log.received == data);
    }
}

// The listener's owner takes the connection late, after the peer has sent and gone: its
// data and its end still come, in that order.
class CountingListener : public CSocket {
public:
    void OnAccept(int) override { ++acceptCalls; }
    int acceptCalls = 0;
};

// A peer that sent and left before the listener's owner took it is announced once, and
// the connection taken then gets its bytes and its end.
void ExpectThePeerThatLeftIsHeard(UINT port) {
    CountingListener listener;
    ASSERT_TRUE(listener.Create(port, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Peer peer = Peer::ConnectedTo(static_cast<uint16_t>(port));
    peer.SendAll("bye");
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return listener.acceptCalls == 1; }));
    nettest::Pump(100);  // the layer has it accepted ahead by now
    EXPECT_EQ(listener.acceptCalls, 1);

    ConnectionLog log;
    ASSERT_TRUE(listener.Accept(*new SelfDeletingConnection(log)));
    ASSERT_TRUE(WaitUntil([&] { return log.closeCalls > 0; }));
    EXPECT_EQ(log.received, "bye");
    EXPECT_EQ(log.receivedAtClose, 3u);
    EXPECT_EQ(log.closeCode, 0);
}

TEST(WinsockStream, PeerThatLeftBeforeItWasTakenIsStillHeard) { ExpectThePeerThatLeftIsHeard(47037); }

// However many sockets are open, the next one is served: its notifications and its
// connection's come.
TEST(WinsockStream, TheSocketOpenedAfterSixteenThousandOthersIsServed) {
    std::vector<std::unique_ptr<CAsyncSocket>> others(16200);
    for (auto& other : others) {
        other = std::make_unique<CAsyncSocket>();
        ASSERT_TRUE(other->Create(0, SOCK_STREAM)) << CAsyncSocket::GetLastError();
    }
    // The others hold more than half of the system's ephemeral ports (32768-60999): the
    // listener's port lies below them.
    ExpectThePeerThatLeftIsHeard(30741);
}

// A connection accepted from a peer, on a port of its own.
struct AcceptedConnection {
    explicit AcceptedConnection(UINT port) {
        EXPECT_TRUE(listener.Create(port, SOCK_STREAM));
        EXPECT_TRUE(listener.Listen(5));
        peer = std::make_unique<Peer>(Peer::ConnectedTo(static_cast<uint16_t>(port)));
        EXPECT_TRUE(listener.Accept(connection));
    }
    CSocket listener;
    CSocket connection;
    std::unique_ptr<Peer> peer;
};

std::string Pattern(size_t size, int seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i + seed) % 251);
    return data;
}

// The peer reads nothing at first: Send returns at once with every byte taken, and the
// bytes follow while the message loop runs, whole and in order, once the peer reads.
TEST(WinsockStreamSend, StalledReaderGetsTheWholeMessageOnceItReads) {
    AcceptedConnection accepted(47032);
    const std::string first = Pattern(24 << 20, 0);  // more than both systems' buffers hold
    const std::string second = Pattern(1000, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(accepted.connection.Send(first.data(), static_cast<int>(first.size())),
              static_cast<int>(first.size()));
    EXPECT_EQ(accepted.connection.Send(second.data(), static_cast<int>(second.size())),
              static_cast<int>(second.size()));
    EXPECT_EQ(accepted.connection.Send(second.data(), 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    nettest::Pump(200);  // nobody reads yet
    std::string arrived;
    bool done = false;
    std::thread reader([&] {
        arrived = accepted.peer->ReceiveAll(first.size() + second.size());
        done = true;
    });
    const bool drained = WaitUntil([&] { return done; }, 30000);
    if (!drained) accepted.peer->Close();
    reader.join();
    ASSERT_TRUE(drained);
    EXPECT_EQ(arrived.size(), first.size() + second.size());
    EXPECT_TRUE(arrived == first + second);
}

TEST(WinsockStreamSend, MessagePastTheBoundIsRefusedWhole) {
    AcceptedConnection accepted(47033);
    const std::string queued = Pattern(40 << 20, 1);
    const std::string tooMuch = Pattern(30 << 20, 2);  // 70 MiB together: past 64 MiB
    const std::string small = Pattern(100, 5);
    EXPECT_EQ(accepted.connection.Send(queued.data(), static_cast<int>(queued.size())),
              static_cast<int>(queued.size()));
    EXPECT_EQ(accepted.connection.Send(tooMuch.data(), static_cast<int>(tooMuch.size())),
              SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    EXPECT_EQ(accepted.connection.Send(small.data(), static_cast<int>(small.size())),
              static_cast<int>(small.size()));

    std::string arrived;
    bool done = false;
    std::thread reader([&] {
        arrived = accepted.peer->ReceiveAll(queued.size() + small.size());
        done = true;
    });
    const bool drained = WaitUntil([&] { return done; }, 30000);
    if (!drained) accepted.peer->Close();
    reader.join();
    ASSERT_TRUE(drained);
    EXPECT_TRUE(arrived == queued + small) << arrived.size() << " bytes arrived";
}

TEST(WinsockStreamSend, ClosingDropsWhatIsQueued) {
    AcceptedConnection accepted(47035);
    const std::string data = Pattern(24 << 20, 4);
    EXPECT_EQ(accepted.connection.Send(data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    accepted.connection.Close();
    const std::string arrived = accepted.peer->ReceiveAll(data.size());
    EXPECT_LT(arrived.size(), data.size());
    EXPECT_TRUE(arrived == data.substr(0, arrived.size()));
}

// Counts the notifications of room to send.
template <class Socket>
class RoomCounting : public Socket {
public:
    void OnSend(int) override { ++roomCalls; }
    int roomCalls = 0;
};

// Sends as a plain socket's owner does: what the socket takes, until it would block.
size_t SendUntilItWouldBlock(CAsyncSocket& socket, const std::string& data) {
    size_t sent = 0;
    for (int call = 0; call < 1000 && sent < data.size(); ++call) {
        const int n = socket.Send(data.data() + sent, static_cast<int>(data.size() - sent));
        if (n == SOCKET_ERROR) {
            EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
            break;
        }
        sent += static_cast<size_t>(n);
    }
    return sent;
}

// A plain socket hears of room after a send that would block; a CSocket once its queue is
// written. Neither hears of it before, nor twice.
template <class Socket>
void ExpectRoomNotifiedOnceAllIsTaken(UINT port) {
    Socket listener;
    ASSERT_TRUE(listener.Create(port, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Peer peer = Peer::ConnectedTo(static_cast<uint16_t>(port), 4096);
    RoomCounting<Socket> connection;
    ASSERT_TRUE(listener.Accept(connection));
    const std::string data = Pattern(8 << 20, 6);
    const size_t sent = SendUntilItWouldBlock(connection, data);
    ASSERT_GT(sent, 0u);
    nettest::Pump(100);
    EXPECT_EQ(connection.roomCalls, 0);

    std::string arrived;
    bool done = false;
    std::thread reader([&] {
        arrived = peer.ReceiveAll(sent);
        done = true;
    });
    const bool drained = WaitUntil([&] { return done && connection.roomCalls > 0; }, 30000);
    if (!done) peer.Close();
    reader.join();
    ASSERT_TRUE(drained) << arrived.size() << " of " << sent << " bytes arrived";
    EXPECT_TRUE(arrived == data.substr(0, sent));
    nettest::Pump(50);
    EXPECT_EQ(connection.roomCalls, 1);
}

TEST(WinsockStreamSend, RoomIsNotifiedOnceAllIsTaken) {
    {
        SCOPED_TRACE("CAsyncSocket");
        ExpectRoomNotifiedOnceAllIsTaken<CAsyncSocket>(47038);
    }
    {
        SCOPED_TRACE("CSocket");
        ExpectRoomNotifiedOnceAllIsTaken<CSocket>(47039);
    }
}

}  // namespace
