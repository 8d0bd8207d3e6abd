// Stream sockets: accepting, the peer's end after its data, and sends that never block.
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Connections.h"
#include "Peer.h"
#include "core/socket/SendQueue.h"
#include "platform/Socket.h"

namespace {

using nettest::ConnectionLog;
using nettest::Peer;
using nettest::SelfDeletingConnection;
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

TEST(NetStream, AcceptIsNotifiedAndKnowsThePeer) {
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
TEST(NetStream, AcceptsBackToBackConnectsOneNotificationEach) {
    constexpr int kPeers = 50;
    AcceptingListener listener;
    ASSERT_TRUE(listener.Create(47080, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    std::vector<Peer> peers;
    std::atomic<bool> connected{false};
    std::thread connector([&] {
        for (int i = 0; i < kPeers; ++i) peers.push_back(Peer::ConnectedTo(47080));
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

// The terminal's way back into TCP mode: its clients closed first (their ends of the
// connections wait out their time), then the listener, then a new listener on that port.
// Wine binds as Windows does, not as Linux does: the port of closed connections is free
// again at once, a listening one is not.
TEST(NetStream, ListensAgainOnThePortItsClosedClientsLeft) {
    auto listener = std::make_unique<CSocket>();
    ASSERT_TRUE(listener->Create(47081, SOCK_STREAM));
    ASSERT_TRUE(listener->Listen(5));
    Peer peer = Peer::ConnectedTo(47081);
    CSocket connection;
    ASSERT_TRUE(listener->Accept(connection));
    connection.Close();
    peer.ReceiveAll(1);  // the end has come: the closed side now waits out its time
    peer.Close();
    listener.reset();

    CSocket again;
    EXPECT_TRUE(again.Create(47081, SOCK_STREAM)) << CAsyncSocket::GetLastError();
    EXPECT_TRUE(again.Listen(5));
    Peer next = Peer::ConnectedTo(47081);
    CSocket nextConnection;
    EXPECT_TRUE(again.Accept(nextConnection));

    // Another program listening on the port still keeps it.
    CSocket rival;
    EXPECT_FALSE(rival.Create(47081, SOCK_STREAM));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRINUSE);
}

// Windows tells a reset with FD_CLOSE's error. Wine gives FD_CLOSE without it and the
// read finds only the end (the Linux socket's error was taken on the way); the layer finds
// the reset with an empty send.
TEST(NetStream, PeerEndIsNotifiedOnceAfterItsData) {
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
TEST(NetStream, PeerThatLeftBeforeItWasTakenIsStillHeard) {
    nettest::ExpectThePeerThatLeftIsHeard(47082);
}

// A connection accepted from a peer, on a port of its own.
struct AcceptedConnection {
    explicit AcceptedConnection(UINT port, int peerReceiveBuffer = 0) {
        EXPECT_TRUE(listener.Create(port, SOCK_STREAM));
        EXPECT_TRUE(listener.Listen(5));
        peer = std::make_unique<Peer>(
            Peer::ConnectedTo(static_cast<uint16_t>(port), peerReceiveBuffer));
        EXPECT_TRUE(listener.Accept(connection));
    }
    int Send(const std::string& bytes, size_t length) {
        return connection.Send(bytes.data(), static_cast<int>(length));
    }
    int Send(const std::string& bytes) { return Send(bytes, bytes.size()); }

    CSocket listener;
    CSocket connection;
    std::unique_ptr<Peer> peer;
};

std::string Pattern(size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + seed) % 251);
    return bytes;
}

// The peer reads, once started, until limit bytes or its end; the event loop runs meanwhile.
class ReadingPeer {
public:
    ReadingPeer(const Peer& peer, size_t limit)
        : m_peer(peer), m_thread([this, limit] {
              while (!m_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              m_arrived = m_peer.ReceiveAll(limit);
              m_done = true;
          }) {}
    ~ReadingPeer() {
        if (!m_done) m_peer.Shutdown();  // a failed test: end the read
        m_go = true;
        m_thread.join();
    }
    void Start() { m_go = true; }
    // What arrived, once the reading has ended.
    std::string Read(int timeoutMs = 30000) {
        Start();
        EXPECT_TRUE(WaitUntil([&] { return m_done.load(); }, timeoutMs));
        return m_done ? m_arrived : std::string();
    }

private:
    const Peer& m_peer;
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_done{false};
    std::string m_arrived;
    std::thread m_thread;
};

// Send returns at once with every byte taken; the bytes follow while the event loop runs,
// whole and in order, as the peer reads.
TEST(NetStreamSend, PeerGetsEveryByteInOrderWhileTheLoopRuns) {
    struct Case {
        const char* name;
        size_t size;
        int peerReceiveBuffer;  // 0: the system's own
        int stallMs;
    };
    const Case cases[] = {
        {"reading peer", 8 << 20, 4096, 0},
        {"peer that reads nothing for 3 s", 8 << 20, 4096, 3000},
        // More than both systems' buffers hold.
        {"peer with the system's buffer that reads nothing at first", 24 << 20, 0, 200},
    };
    UINT port = 47032;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptedConnection accepted(port++, c.peerReceiveBuffer);
        const std::string first = Pattern(c.size);
        const std::string second = "and then this";
        ReadingPeer reader(*accepted.peer, first.size() + second.size());
        if (c.stallMs == 0) reader.Start();

        nettest::ThreadTimer timer(10);
        // A send that waited for the peer would never return here: a stalled peer starts
        // reading only once the sends are done.
        EXPECT_EQ(accepted.Send(first), static_cast<int>(first.size()));
        EXPECT_EQ(accepted.Send(second), static_cast<int>(second.size()));
        EXPECT_EQ(accepted.Send(first, 0), 0);
        nettest::Pump(c.stallMs);
        EXPECT_GE(timer.Ticks(), c.stallMs / 40) << "the event loop stood still";

        const std::string arrived = reader.Read();
        EXPECT_EQ(arrived.size(), first.size() + second.size());
        EXPECT_TRUE(arrived == first + second);
    }
}

// Counts the notifications of room to send.
template <class Socket>
class RoomCounting : public Socket {
public:
    void OnSend(int) override { ++roomCalls; }
    int roomCalls = 0;
};

// Sends data as a plain socket's owner does: what it takes, until it would block.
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

    const std::string arrived = ReadingPeer(peer, sent).Read();
    EXPECT_TRUE(arrived == data.substr(0, sent)) << arrived.size() << " of " << sent << " bytes";
    EXPECT_TRUE(WaitUntil([&] { return connection.roomCalls > 0; }));
    nettest::Pump(50);
    EXPECT_EQ(connection.roomCalls, 1);
}

TEST(NetStreamSend, RoomIsNotifiedOnceAllIsTaken) {
    {
        SCOPED_TRACE("CAsyncSocket");
        ExpectRoomNotifiedOnceAllIsTaken<CAsyncSocket>(47037);
    }
    {
        SCOPED_TRACE("CSocket");
        ExpectRoomNotifiedOnceAllIsTaken<CSocket>(47038);
    }
}

TEST(NetStreamSend, AMessagePastTheQueueBoundIsRefusedWhole) {
    using platform::kSendQueueLimit;
    AcceptedConnection accepted(47035);
    const std::string big = Pattern(kSendQueueLimit + 1);
    EXPECT_EQ(accepted.Send(big), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    // The peer reads nothing: the system takes a little, the queue holds the rest.
    EXPECT_EQ(accepted.Send(big, kSendQueueLimit), static_cast<int>(kSendQueueLimit));
    EXPECT_EQ(accepted.Send(big, kSendQueueLimit), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    EXPECT_EQ(accepted.Send("tail", 4), 4);

    const std::string arrived = ReadingPeer(*accepted.peer, kSendQueueLimit + 4).Read();
    EXPECT_EQ(arrived.size(), kSendQueueLimit + 4);
    EXPECT_EQ(arrived.compare(0, kSendQueueLimit, big, 0, kSendQueueLimit), 0);
    EXPECT_EQ(arrived.substr(kSendQueueLimit), "tail");
    accepted.connection.Close();
    EXPECT_EQ(accepted.peer->ReceiveAll(1 << 20).size(), 0u) << "more arrived";
}

TEST(NetStreamSend, AMessageThatWouldTakeTheQueuePastItsBoundIsRefusedWhole) {
    AcceptedConnection accepted(47083);
    const std::string queued = Pattern(40 << 20, 1);
    const std::string tooMuch = Pattern(30 << 20, 2);  // 70 MiB together: past 64 MiB
    const std::string small = Pattern(100, 5);
    EXPECT_EQ(accepted.Send(queued), static_cast<int>(queued.size()));
    EXPECT_EQ(accepted.Send(tooMuch), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    EXPECT_EQ(accepted.Send(small), static_cast<int>(small.size()));

    const std::string arrived = ReadingPeer(*accepted.peer, queued.size() + small.size()).Read();
    EXPECT_TRUE(arrived == queued + small) << arrived.size() << " bytes arrived";
}

TEST(NetStreamSend, AMessagePastTheBoundOfAllQueuesIsRefusedWhole) {
    AcceptedConnection accepted(47039);
    // Other connections' queues hold all but 3 bytes of what all may hold.
    const std::string full(platform::kSendQueueLimit, 'x');
    std::vector<platform::SendQueue> others(platform::kAllSendQueuesLimit /
                                            platform::kSendQueueLimit);
    ASSERT_TRUE(others[0].Append(full.data(), full.size() - 3));
    for (size_t i = 1; i < others.size(); ++i) ASSERT_TRUE(others[i].Append(full.data(), full.size()));
    EXPECT_EQ(accepted.Send("four"), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    EXPECT_EQ(accepted.Send("abc"), 3);
    others.clear();
    EXPECT_EQ(accepted.Send("def"), 3);
    EXPECT_EQ(ReadingPeer(*accepted.peer, 6).Read(), "abcdef");  // the refused one never went
}

TEST(NetStreamSend, ClosingDropsTheQueueWithoutWaiting) {
    // The peer's receive buffer (0: the system's own), what is queued, and less than what
    // arrives.
    struct Case {
        int peerReceiveBuffer;
        size_t size;
        size_t arrivesBelow;
    };
    const Case cases[] = {{4096, 8 << 20, 4 << 20}, {0, 24 << 20, 24 << 20}};
    UINT port = 47084;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peerReceiveBuffer);
        AcceptedConnection accepted(port++, c.peerReceiveBuffer);
        const std::string data = Pattern(c.size, 4);
        ASSERT_EQ(accepted.Send(data), static_cast<int>(data.size()));
        accepted.connection.Close();
        const std::string arrived = accepted.peer->ReceiveAll(data.size());
        EXPECT_LT(arrived.size(), c.arrivesBelow);
        EXPECT_TRUE(arrived == data.substr(0, arrived.size()));
    }
}

TEST(NetStreamSend, APeerResetWhileTheQueueDrainsIsOneClose) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47036, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Peer peer = Peer::ConnectedTo(47036, 4096);
    ConnectionLog log;
    auto* connection = new SelfDeletingConnection(log);
    ASSERT_TRUE(listener.Accept(*connection));
    const std::string data = Pattern(8 << 20);
    ASSERT_EQ(connection->Send(data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    nettest::Pump(50);
    peer.Reset();
    ASSERT_TRUE(WaitUntil([&] { return log.closeCalls > 0; }));
    nettest::Pump(100);
    EXPECT_EQ(log.closeCalls, 1);
}

}  // namespace
