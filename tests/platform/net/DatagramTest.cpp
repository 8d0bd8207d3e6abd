#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"

namespace {

using nettest::RawPeer;
using nettest::WaitUntil;

struct Received {
    int result;
    int error;
    std::string bytes;
    std::string sender;
    UINT senderPort;
};

// Reads each notified datagram into a 1024-byte buffer, as the terminal does.
class RecordingSocket : public CAsyncSocket {
public:
    void OnReceive(int) override {
        char buffer[1024];
        CString sender = "untouched";
        UINT senderPort = 7;
        const int n = ReceiveFrom(buffer, sizeof buffer, sender, senderPort);
        received.push_back({n, n == SOCKET_ERROR ? GetLastError() : 0,
                            std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
                            sender.GetString(), senderPort});
    }
    std::vector<Received> received;
};

int OpenFileCount() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}

TEST(NetDatagram, DeliversEachDatagramWholeOrNotAtAll) {
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(47010, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    RawPeer peer = RawPeer::Udp(47011);
    peer.SendTo(std::string(1024, 'a'), 47010);
    peer.SendTo(std::string(1025, 'b'), 47010);  // too long: lost
    peer.SendTo("", 47010);
    peer.SendTo("next", 47010);

    ASSERT_TRUE(WaitUntil([&] { return socket.received.size() == 4; }));
    const std::vector<Received>& r = socket.received;
    EXPECT_EQ(r[0].result, 1024);
    EXPECT_EQ(r[0].bytes, std::string(1024, 'a'));
    EXPECT_EQ(r[1].result, SOCKET_ERROR);
    EXPECT_EQ(r[1].error, WSAEMSGSIZE);
    EXPECT_EQ(r[1].sender, "untouched");
    EXPECT_EQ(r[1].senderPort, 7u);
    EXPECT_EQ(r[2].result, 0);
    EXPECT_EQ(r[3].result, 4);
    EXPECT_EQ(r[3].bytes, "next");
    for (const int i : {0, 2, 3}) {
        EXPECT_EQ(r[i].sender, "127.0.0.1");
        EXPECT_EQ(r[i].senderPort, 47011u);
    }

    nettest::Pump(50);
    EXPECT_EQ(socket.received.size(), 4u);  // notified only while a datagram waits
    char buffer[16];
    CString sender;
    UINT senderPort = 0;
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
}

TEST(NetDatagram, SendToGoesFromTheBoundAddressAndPort) {
    CAsyncSocket socket;
    // The terminal widens its short port with the sign: only the low 16 bits count.
    ASSERT_TRUE(socket.Create(static_cast<UINT>(static_cast<int>(static_cast<short>(40000))),
                              SOCK_DGRAM, FD_READ, "127.0.0.1"));
    CString address;
    UINT port = 0;
    ASSERT_TRUE(socket.GetSockName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, 40000u);

    RawPeer peer = RawPeer::Udp(47012);
    EXPECT_EQ(socket.SendTo("", 0, 47012 | 0x10000u, "127.0.0.1"), 0);
    EXPECT_EQ(socket.SendTo("ping", 4, 47012, "127.0.0.1"), 4);
    EXPECT_EQ(socket.SendTo("ping", 4, 47012, "127.0.0"), SOCKET_ERROR);
    for (const std::string expected : {"", "ping"}) {
        char buffer[16];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(peer.Fd(), buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        ASSERT_EQ(n, static_cast<ssize_t>(expected.size()));
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), expected);
        EXPECT_EQ(ntohs(from.sin_port), 40000);
    }
}

TEST(NetDatagram, SendToNoAddressOrNoPortSendsNothing) {
    struct Case {
        const char* address;
        UINT port;
    };
    const Case cases[] = {{"0.0.0.0", 47013}, {"127.0.0.1", 0}, {"127.0.0.1", 0x10000u}};
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(47014, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    RawPeer everyAddress = RawPeer::Udp(47013, INADDR_ANY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + std::string(":") + std::to_string(c.port));
        winsock::WSASetLastError(0);
        EXPECT_EQ(socket.SendTo("lost", 4, c.port, c.address), SOCKET_ERROR);
        EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEADDRNOTAVAIL);
    }
    EXPECT_EQ(socket.SendTo("next", 4, 47013, "127.0.0.1"), 4);
    char buffer[16];
    ASSERT_EQ(recv(everyAddress.Fd(), buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "next");
    EXPECT_EQ(recv(everyAddress.Fd(), buffer, sizeof buffer, MSG_DONTWAIT), -1);
}

TEST(NetDatagram, FailedCreateLeavesNothingOpen) {
    RawPeer taken = RawPeer::Udp(47013);
    struct Case {
        UINT port;
        const char* address;
        int error;
    };
    const Case cases[] = {
        {47013, "127.0.0.1", WSAEADDRINUSE},  // no address reuse for datagrams
        {47014, "a.b.c.d", WSAEINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const int filesBefore = OpenFileCount();
        CAsyncSocket socket;
        EXPECT_FALSE(socket.Create(c.port, SOCK_DGRAM, FD_READ, c.address));
        EXPECT_EQ(CAsyncSocket::GetLastError(), c.error);
        EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
}

class CountingSocket : public CAsyncSocket {
public:
    void OnReceive(int) override {
        uint32_t sequence = 0;
        CString sender;
        UINT senderPort = 0;
        if (ReceiveFrom(&sequence, sizeof sequence, sender, senderPort) == sizeof sequence)
            sequences.push_back(sequence);
        delivered.store(static_cast<int>(sequences.size()));
    }
    std::vector<uint32_t> sequences;
    std::atomic<int> delivered{0};
};

TEST(NetDatagram, BurstDeliversEveryDatagramInOrder) {
    constexpr int kCount = 10000;
    constexpr int kInFlight = 64;  // stays well inside the receive buffer
    CountingSocket socket;
    ASSERT_TRUE(socket.Create(47015, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    RawPeer peer = RawPeer::Udp(47016);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (uint32_t i = 0; i < kCount && !stop; ++i) {
            while (static_cast<int>(i) - socket.delivered.load() >= kInFlight && !stop)
                std::this_thread::yield();
            peer.SendTo(std::string(reinterpret_cast<const char*>(&i), sizeof i), 47015);
        }
    });
    const bool all = WaitUntil([&] { return socket.delivered.load() == kCount; }, 30000);
    stop = true;
    sender.join();
    ASSERT_TRUE(all) << socket.delivered.load() << " delivered";
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(socket.sequences[i], static_cast<uint32_t>(i));
}

class SelfDeletingSocket : public CAsyncSocket {
public:
    explicit SelfDeletingSocket(int& calls) : m_calls(calls) {}
    void OnReceive(int) override {
        char buffer[64];
        CString sender;
        UINT senderPort = 0;
        ReceiveFrom(buffer, sizeof buffer, sender, senderPort);
        ++m_calls;
        delete this;
    }

private:
    int& m_calls;
};

TEST(NetDatagram, HandlerMayDeleteItsSocket) {
    int calls = 0;
    auto* socket = new SelfDeletingSocket(calls);
    ASSERT_TRUE(socket->Create(47017, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    RawPeer peer = RawPeer::Udp(47018);
    for (int i = 0; i < 3; ++i) peer.SendTo("more", 47017);  // a burst would go on
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    nettest::Pump(50);
    EXPECT_EQ(calls, 1);
}

}  // namespace
