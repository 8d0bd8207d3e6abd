// What the socket layer reads ahead of its caller (datagrams in batches, every pending
// connection, large stream reads) reaches the caller as the kernel would have given it.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"

namespace {

using nettest::RawPeer;
using nettest::WaitUntil;

struct Datagram {
    int result;
    int error;
    std::string bytes;
    UINT senderPort;
};

// Takes each notified datagram into a buffer of the given size.
class DatagramReader : public CAsyncSocket {
public:
    explicit DatagramReader(int bufferSize) : m_buffer(static_cast<size_t>(bufferSize)) {}
    void OnReceive(int) override {
        CString sender;
        UINT senderPort = 0;
        const int n =
            ReceiveFrom(m_buffer.data(), static_cast<int>(m_buffer.size()), sender, senderPort);
        got.push_back({n, n == SOCKET_ERROR ? GetLastError() : 0,
                       std::string(m_buffer.data(), n > 0 ? static_cast<size_t>(n) : 0),
                       senderPort});
    }
    std::vector<Datagram> got;

private:
    std::vector<char> m_buffer;
};

TEST(NetReadAhead, DatagramsBeyondOneBatchComeInOrderEachWithItsSender) {
    constexpr int kCount = 300;  // several batches, all waiting before the first is read
    DatagramReader reader(1024);
    ASSERT_TRUE(reader.Create(47040, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    std::vector<RawPeer> senders;
    for (uint16_t port = 47041; port < 47044; ++port) senders.push_back(RawPeer::Udp(port));
    for (int i = 0; i < kCount; ++i)
        senders[static_cast<size_t>(i % 3)].SendTo("datagram " + std::to_string(i), 47040);

    ASSERT_TRUE(WaitUntil([&] { return reader.got.size() >= kCount; }));
    nettest::Pump(30);
    ASSERT_EQ(reader.got.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.got[i].bytes, "datagram " + std::to_string(i));
        EXPECT_EQ(reader.got[i].senderPort, senders[static_cast<size_t>(i % 3)].LocalPort());
    }
}

TEST(NetReadAhead, ATooLongDatagramInABatchIsLostAloneAndLargeOnesFitWhole) {
    struct Case {
        int bufferSize;
        size_t size;
        int result;  // SOCKET_ERROR: reported as too long
    };
    const Case cases[] = {
        {1024, 5, 5},  {1024, 1024, 1024},          {1024, 1025, SOCKET_ERROR},
        {1024, 0, 0},  {1024, 60000, SOCKET_ERROR}, {65536, 60000, 60000},
        {65536, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferSize << " / " << c.size);
        DatagramReader reader(c.bufferSize);
        ASSERT_TRUE(reader.Create(47045, SOCK_DGRAM, FD_READ, "127.0.0.1"));
        RawPeer peer = RawPeer::Udp(47046);
        // The case's datagram between others, all in the kernel before the first read.
        peer.SendTo("before", 47045);
        std::string middle(c.size, '\0');
        for (size_t i = 0; i < middle.size(); ++i) middle[i] = static_cast<char>(i * 13);
        peer.SendTo(middle, 47045);
        peer.SendTo("after", 47045);

        ASSERT_TRUE(WaitUntil([&] { return reader.got.size() >= 3; }));
        nettest::Pump(20);
        ASSERT_EQ(reader.got.size(), 3u);
        EXPECT_EQ(reader.got[0].bytes, "before");
        EXPECT_EQ(reader.got[1].result, c.result);
        if (c.result == SOCKET_ERROR) {
            EXPECT_EQ(reader.got[1].error, WSAEMSGSIZE);
            EXPECT_EQ(reader.got[1].senderPort, 0u);  // untouched
        } else {
            EXPECT_TRUE(reader.got[1].bytes == middle);
            EXPECT_EQ(reader.got[1].senderPort, 47046u);
        }
        EXPECT_EQ(reader.got[2].bytes, "after");
        EXPECT_EQ(reader.got[2].senderPort, 47046u);
    }
}

// Accepts each notified connection, and then, busy as a window can be, connects two more
// clients to itself before it returns: soon more than the backlog of 5 it asked for wait,
// and none of them may wait for a handshake tried again.
class SelfConnectingAcceptor : public CSocket {
public:
    static constexpr int kClients = 50;
    void OnAccept(int) override {
        auto connection = std::make_unique<CSocket>();
        if (Accept(*connection)) accepted.push_back(std::move(connection));
        for (int i = 0; i < 2 && static_cast<int>(clients.size()) < kClients; ++i) ConnectOne();
    }
    void ConnectOne() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // On loopback the handshake completes within connect() unless the kernel's queue
        // was full and dropped the SYN, which is tried again only after a second: such a
        // connect runs into this limit. (Time spent waiting for a busy machine's core
        // does not.)
        const timeval limit{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const sockaddr_in self = nettest::Loopback(47047);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) ++waited;
        clients.emplace_back(fd);
    }
    ~SelfConnectingAcceptor() override {
        for (const int fd : clients) close(fd);
    }
    std::vector<std::unique_ptr<CSocket>> accepted;
    std::vector<int> clients;
    int waited = 0;
};

TEST(NetReadAhead, BackToBackConnectsAreAllAcceptedWithoutWaiting) {
    SelfConnectingAcceptor listener;
    ASSERT_TRUE(listener.Create(47047, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    listener.ConnectOne();
    const bool all = WaitUntil(
        [&] { return listener.accepted.size() == SelfConnectingAcceptor::kClients; }, 10000);
    EXPECT_TRUE(all) << listener.accepted.size() << " accepted";
    EXPECT_EQ(listener.waited, 0);
    CString address;
    UINT port = 0;
    ASSERT_TRUE(listener.accepted.back()->GetPeerName(address, port));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(listener.clients.back(), reinterpret_cast<sockaddr*>(&local), &length);
    EXPECT_EQ(port, ntohs(local.sin_port));
}

// Reads every notification with the next size of a cycle, keeps what came and the end.
class CyclingReader : public CSocket {
public:
    void OnReceive(int) override {
        static const int kSizes[] = {1024, 1, 7, 1024, 3000, 512};
        char buffer[3000];
        const int size = kSizes[m_next++ % (sizeof kSizes / sizeof kSizes[0])];
        const int n = Receive(buffer, size);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int nErrorCode) override {
        ++closeCalls;
        closeCode = nErrorCode;
        receivedAtClose = received.size();
    }
    std::string received;
    int closeCalls = 0;
    int closeCode = -1;
    size_t receivedAtClose = 0;

private:
    size_t m_next = 0;
};

TEST(NetReadAhead, AStreamReadAheadArrivesByteExactWithItsEndAfterTheData) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47048, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    RawPeer peer = RawPeer::ConnectedTo(47048);
    CyclingReader reader;
    ASSERT_TRUE(listener.Accept(reader));
    std::string data(6 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) ^ (i >> 11));

    std::thread peerSide([&] {
        peer.SendAll(data);
        peer.Close();
    });
    const bool closed = WaitUntil([&] { return reader.closeCalls > 0; }, 30000);
    peerSide.join();
    ASSERT_TRUE(closed) << reader.received.size() << " bytes before the end";
    nettest::Pump(30);
    EXPECT_EQ(reader.closeCalls, 1);
    EXPECT_EQ(reader.closeCode, 0);
    EXPECT_EQ(reader.receivedAtClose, data.size());
    EXPECT_TRUE(reader.received == data);
    char byte;
    EXPECT_EQ(reader.Receive(&byte, 1), 0);  // the end stays the end
}

// Reads nothing on its first notification, and everything after the first outside read.
class LateReader : public CSocket {
public:
    void OnReceive(int) override {
        ++notifications;
        if (!reading) return;
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int) override {
        ++closeCalls;
        receivedAtClose = received.size();
    }
    void ReadOnceOutside() {
        reading = true;
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    bool reading = false;
    int notifications = 0;
    int closeCalls = 0;
    size_t receivedAtClose = 0;
    std::string received;
};

TEST(NetReadAhead, AHandlerThatDoesNotReadHearsNothingMoreUntilItReads) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47049, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    RawPeer peer = RawPeer::ConnectedTo(47049);
    LateReader reader;
    ASSERT_TRUE(listener.Accept(reader));
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
    peer.SendAll(data);
    peer.Close();

    ASSERT_TRUE(WaitUntil([&] { return reader.notifications > 0; }));
    nettest::Pump(50);
    EXPECT_EQ(reader.notifications, 1);  // read ahead, but not notified again
    EXPECT_EQ(reader.closeCalls, 0);
    reader.ReadOnceOutside();
    ASSERT_TRUE(WaitUntil([&] { return reader.closeCalls > 0; }));
    nettest::Pump(30);
    EXPECT_EQ(reader.closeCalls, 1);
    EXPECT_EQ(reader.receivedAtClose, data.size());
    EXPECT_TRUE(reader.received == data);
}

TEST(NetFileLimit, SocketStartUpRaisesTheSoftLimitToTheHardOne) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 256)
        GTEST_SKIP() << "hard limit too low";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the child of a process with threads.
        rlimit low = limit;
        low.rlim_cur = 256;
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
        if (!AfxSocketInit()) _exit(3);
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        _exit(now.rlim_cur == limit.rlim_max ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
