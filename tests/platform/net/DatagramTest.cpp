// Datagram sockets: what a notified read gets, where a send goes, and how a burst is told.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Peer.h"
#include "platform/Socket.h"

namespace {

using nettest::Peer;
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

// Under Wine the datagram arrives through a Linux socket, which would cut it to the
// buffer silently; the layer reads it whole and reports it too long, as Windows does.
TEST(NetDatagram, DeliversEachDatagramWithItsSenderWholeOrNotAtAll) {
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(47010, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer peer = Peer::Udp(47011);
    peer.SendTo(std::string(1024, 'a'), 47010);
    peer.SendTo(std::string(1025, 'b'), 47010);  // too long: lost
    peer.SendTo("", 47010);                      // notified too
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

    Peer peer = Peer::Udp(47012);
    EXPECT_EQ(socket.SendTo("", 0, 47012 | 0x10000u, "127.0.0.1"), 0);
    EXPECT_EQ(socket.SendTo("ping", 4, 47012, "127.0.0.1"), 4);
    EXPECT_EQ(socket.SendTo("ping", 4, 47012, "127.0.0"), SOCKET_ERROR);
    for (const std::string expected : {"", "ping"}) {
        std::string bytes = "none";
        uint16_t senderPort = 0;
        ASSERT_TRUE(peer.ReceiveFrom(bytes, senderPort, 0));  // there already
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(senderPort, 40000);
    }
}

// No destination, or no address: refused before anything leaves. Under Wine the system
// underneath would send to 0.0.0.0 (Linux takes it for this machine) and refuse port 0
// with WSAEINVAL; the layer refuses both as Windows does.
TEST(NetDatagram, SendToWithoutDestinationIsRefusedAndSendsNothing) {
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(47019, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer everyAddress = Peer::UdpOnEveryAddress(47020);
    struct Case {
        const char* address;
        UINT port;
        int error;
    };
    const Case cases[] = {
        {"0.0.0.0", 47020, WSAEADDRNOTAVAIL},
        {"0.0.0.0", 47019, WSAEADDRNOTAVAIL},
        {"127.0.0.1", 0, WSAEADDRNOTAVAIL},
        {"127.0.0.1", 0x10000, WSAEADDRNOTAVAIL},
        {"127.0.0", 47020, WSAEINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + std::string(":") + std::to_string(c.port));
        winsock::WSASetLastError(0);
        EXPECT_EQ(socket.SendTo("lost", 4, c.port, c.address), SOCKET_ERROR);
        EXPECT_EQ(CAsyncSocket::GetLastError(), c.error);
    }
    EXPECT_EQ(socket.SendTo("next", 4, 47020, "127.0.0.1"), 4);
    std::string bytes;
    uint16_t senderPort = 0;
    ASSERT_TRUE(everyAddress.ReceiveFrom(bytes, senderPort, 2000));
    EXPECT_EQ(bytes, "next");
    EXPECT_FALSE(everyAddress.ReceiveFrom(bytes, senderPort, 100));
}

TEST(NetDatagram, FailedCreateLeavesNothingOpen) {
    Peer taken = Peer::Udp(47013);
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
        const int handlesBefore = nettest::OpenHandleCount();
        CAsyncSocket socket;
        EXPECT_FALSE(socket.Create(c.port, SOCK_DGRAM, FD_READ, c.address));
        EXPECT_EQ(CAsyncSocket::GetLastError(), c.error);
        EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
        EXPECT_EQ(nettest::OpenHandleCount(), handlesBefore);
    }
}

// A CSocket's read waits for the next datagram, without the event loop, whoever reads the
// system's socket meanwhile.
TEST(NetDatagram, ACSocketReceiveWaitsForTheNextDatagram) {
    CSocket socket;
    ASSERT_TRUE(socket.Create(47027, SOCK_DGRAM, "127.0.0.1"));
    Peer peer = Peer::Udp(47028);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.SendTo("late", 47027);
    });
    char buffer[16];
    const int n = socket.Receive(buffer, sizeof buffer);
    later.join();
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

class CountingSocket : public CAsyncSocket {
public:
    void OnReceive(int) override {
        ++notifications;
        uint32_t sequence = 0;
        CString sender;
        UINT senderPort = 0;
        if (ReceiveFrom(&sequence, sizeof sequence, sender, senderPort) == sizeof sequence)
            sequences.push_back(sequence);
        delivered.store(static_cast<int>(sequences.size()));
    }
    int notifications = 0;
    std::vector<uint32_t> sequences;
    std::atomic<int> delivered{0};
};

TEST(NetDatagram, BurstDeliversEveryDatagramInOrderOneNotificationEach) {
    constexpr int kCount = 10000;
    constexpr int kInFlight = 64;  // stays well inside the receive buffer
    CountingSocket socket;
    ASSERT_TRUE(socket.Create(47015, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer peer = Peer::Udp(47016);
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
    nettest::Pump(50);
    EXPECT_EQ(socket.notifications, kCount);
}

// A handler that does not read hears nothing more until the socket is read. Windows
// posts no FD_READ until the next read either; Wine posts it from its server's poll of the
// Linux socket after each read, so a stale one may come and find nothing (or a socket on
// hold): the layer reads ahead only while it notifies.
class LazySocket : public CAsyncSocket {
public:
    void OnReceive(int) override { ++notifications; }
    int notifications = 0;
};

TEST(NetDatagram, HandlerThatDoesNotReadPausesUntilTheNextRead) {
    LazySocket socket;
    ASSERT_TRUE(socket.Create(47021, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer peer = Peer::Udp(47022);
    for (const char* text : {"one", "two", "three"}) peer.SendTo(text, 47021);
    ASSERT_TRUE(WaitUntil([&] { return socket.notifications > 0; }));
    nettest::Pump(100);
    EXPECT_EQ(socket.notifications, 1);

    char buffer[16];
    CString sender;
    UINT senderPort = 0;
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    ASSERT_TRUE(WaitUntil([&] { return socket.notifications == 2; }));
    nettest::Pump(100);
    EXPECT_EQ(socket.notifications, 2);
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
}

// Windows takes posted messages (the socket notifications) before input, painting and
// timers; under a flood the layer lets those have their turn once a frame. Wine orders its
// queue the same way: without that turn this timer never ticks.
TEST(NetDatagram, TimerKeepsTickingThroughAFlood) {
    CountingSocket socket;
    ASSERT_TRUE(socket.Create(47023, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer peer = Peer::Udp(47024);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (uint32_t i = 0; !stop && i < 2000000; ++i) {
            peer.SendTo(std::string(reinterpret_cast<const char*>(&i), sizeof i), 47023);
            sent.store(static_cast<int>(i) + 1);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return socket.delivered.load() > 0; }));
    nettest::ThreadTimer timer(20);
    const int deliveredBefore = socket.delivered.load();
    nettest::Pump(1000);
    const int ticks = timer.Ticks();
    const int delivered = socket.delivered.load() - deliveredBefore;
    stop = true;
    sender.join();
    EXPECT_GE(ticks, 10) << delivered << " datagrams meanwhile, " << sent.load() << " sent";
    EXPECT_GT(delivered, 1000);
}

// Each read takes a millisecond: the burst's time bound, not its count, ends it.
class SlowSocket : public CAsyncSocket {
public:
    explicit SlowSocket(const nettest::ThreadTimer& timer) : m_timer(timer) {}
    void OnReceive(int) override {
        char buffer[64];
        CString sender;
        UINT senderPort = 0;
        if (ReceiveFrom(buffer, sizeof buffer, sender, senderPort) <= 0) return;
        if (delivered++ == 0) ticksAtFirst = m_timer.Ticks();
        ticksAtLast = m_timer.Ticks();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    int delivered = 0;
    int ticksAtFirst = 0;
    int ticksAtLast = 0;

private:
    const nettest::ThreadTimer& m_timer;
};

TEST(NetDatagram, SlowHandlersStillLetATimerTick) {
    constexpr int kCount = 60;  // one burst's worth, were only the count to end it
    nettest::ThreadTimer timer(10);
    SlowSocket socket(timer);
    ASSERT_TRUE(socket.Create(47025, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    Peer peer = Peer::Udp(47026);
    for (int i = 0; i < kCount; ++i) peer.SendTo("slow", 47025);
    ASSERT_TRUE(WaitUntil([&] { return socket.delivered == kCount; }, 10000))
        << socket.delivered << " delivered";
    EXPECT_GE(socket.ticksAtLast - socket.ticksAtFirst, 2);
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
    Peer peer = Peer::Udp(47018);
    for (int i = 0; i < 3; ++i) peer.SendTo("more", 47017);  // a burst would go on
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    nettest::Pump(50);
    EXPECT_EQ(calls, 1);
}

}  // namespace
