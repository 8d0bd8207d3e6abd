#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "core/SendQueue.h"

namespace {

using nettest::RawPeer;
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
    RawPeer peer = RawPeer::ConnectedTo(47030);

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
        RawPeer peer = RawPeer::ConnectedTo(47031);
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

// A connection accepted from a raw peer, on a port of its own.
struct AcceptedConnection {
    explicit AcceptedConnection(UINT port, int peerReceiveBuffer = 0) {
        EXPECT_TRUE(listener.Create(port, SOCK_STREAM));
        EXPECT_TRUE(listener.Listen(5));
        peer = std::make_unique<RawPeer>(
            RawPeer::ConnectedTo(static_cast<uint16_t>(port), peerReceiveBuffer));
        EXPECT_TRUE(listener.Accept(connection));
    }
    int Send(const std::string& bytes, size_t length) {
        return connection.Send(bytes.data(), static_cast<int>(length));
    }
    int Send(const std::string& bytes) { return Send(bytes, bytes.size()); }

    CSocket listener;
    CSocket connection;
    std::unique_ptr<RawPeer> peer;
};

std::string Numbered(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The peer reads, once started, until limit bytes or its end; the event loop runs meanwhile.
class ReadingPeer {
public:
    ReadingPeer(const RawPeer& peer, size_t limit)
        : m_peer(peer), m_thread([this, limit] {
              while (!m_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              m_arrived = m_peer.ReceiveAll(limit);
              m_done = true;
          }) {}
    ~ReadingPeer() {
        if (!m_done) shutdown(m_peer.Fd(), SHUT_RDWR);  // a failed test: end the read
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
    const RawPeer& m_peer;
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_done{false};
    std::string m_arrived;
    std::thread m_thread;
};

TEST(NetStreamSend, PeerGetsEveryByteInOrderWhileTheLoopRuns) {
    struct Case {
        const char* name;
        int stallMs;
    };
    const Case cases[] = {{"reading peer", 0}, {"peer that reads nothing for 3 s", 3000}};
    UINT port = 47032;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptedConnection accepted(port++, 4096);
        const std::string first = Numbered(8 << 20);
        const std::string second = "and then this";
        ReadingPeer reader(*accepted.peer, first.size() + second.size());
        if (c.stallMs == 0) reader.Start();

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        EXPECT_EQ(accepted.Send(first), static_cast<int>(first.size()));
        EXPECT_EQ(accepted.Send(second), static_cast<int>(second.size()));
        EXPECT_EQ(accepted.Send(first, 0), 0);
        nettest::Pump(c.stallMs);
        EXPECT_GE(ticks, c.stallMs / 40) << "the event loop stood still";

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
int SendUntilItWouldBlock(CAsyncSocket& socket, const std::string& data) {
    size_t sent = 0;
    for (int call = 0; call < 1000 && sent < data.size(); ++call) {
        const int n = socket.Send(data.data() + sent, static_cast<int>(data.size() - sent));
        if (n == SOCKET_ERROR) {
            EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
            break;
        }
        sent += static_cast<size_t>(n);
    }
    return static_cast<int>(sent);
}

// A plain socket hears of room after a send that would block; a CSocket once its queue is
// written.
template <class Socket>
void ExpectRoomNotifiedOnceAllIsTaken(UINT port) {
    Socket listener;
    ASSERT_TRUE(listener.Create(port, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    RawPeer peer = RawPeer::ConnectedTo(static_cast<uint16_t>(port), 4096);
    RoomCounting<Socket> connection;
    ASSERT_TRUE(listener.Accept(connection));
    const std::string data = Numbered(8 << 20);
    const int sent = SendUntilItWouldBlock(connection, data);
    nettest::Pump(100);
    EXPECT_EQ(connection.roomCalls, 0);

    const std::string arrived = ReadingPeer(peer, static_cast<size_t>(sent)).Read();
    EXPECT_TRUE(arrived == data.substr(0, static_cast<size_t>(sent)));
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
    AcceptedConnection accepted(47034);
    const std::string big = Numbered(platform::kSendQueueLimit + 1);
    EXPECT_EQ(accepted.Send(big), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    // The peer reads nothing: the kernel takes a little, the queue holds the rest.
    EXPECT_EQ(accepted.Send(big, platform::kSendQueueLimit), static_cast<int>(platform::kSendQueueLimit));
    EXPECT_EQ(accepted.Send(big, platform::kSendQueueLimit), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAENOBUFS);
    EXPECT_EQ(accepted.Send("tail", 4), 4);

    const std::string arrived = ReadingPeer(*accepted.peer, platform::kSendQueueLimit + 4).Read();
    EXPECT_EQ(arrived.size(), platform::kSendQueueLimit + 4);
    EXPECT_EQ(arrived.compare(0, platform::kSendQueueLimit, big, 0, platform::kSendQueueLimit), 0);
    EXPECT_EQ(arrived.substr(platform::kSendQueueLimit), "tail");
    accepted.connection.Close();
    EXPECT_EQ(accepted.peer->ReceiveAll(1 << 20).size(), 0u) << "more arrived";
}

TEST(NetStreamSend, AMessagePastTheBoundOfAllQueuesIsRefusedWhole) {
    AcceptedConnection accepted(47039);
    // Other connections' queues hold all but 3 bytes of what all may hold.
    const std::string full(platform::kSendQueueLimit, 'x');
    std::vector<platform::SendQueue> others(platform::kAllSendQueuesLimit / platform::kSendQueueLimit);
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
    AcceptedConnection accepted(47035, 4096);
    const std::string data = Numbered(8 << 20);
    ASSERT_EQ(accepted.Send(data), static_cast<int>(data.size()));
    accepted.connection.Close();
    const std::string arrived = accepted.peer->ReceiveAll(data.size());
    EXPECT_LT(arrived.size(), data.size() / 2);
    EXPECT_TRUE(arrived == data.substr(0, arrived.size()));
}

TEST(NetStreamSend, APeerResetWhileTheQueueDrainsIsOneClose) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47036, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    RawPeer peer = RawPeer::ConnectedTo(47036, 4096);
    ConnectionLog log;
    auto* connection = new SelfDeletingConnection(log);
    ASSERT_TRUE(listener.Accept(*connection));
    const std::string data = Numbered(8 << 20);
    ASSERT_EQ(connection->Send(data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    nettest::Pump(50);
    peer.Reset();
    ASSERT_TRUE(WaitUntil([&] { return log.closeCalls > 0; }));
    nettest::Pump(100);
    EXPECT_EQ(log.closeCalls, 1);
}

}  // namespace
