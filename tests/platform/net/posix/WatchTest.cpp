// A socket the system cannot watch for its notifications (no watch left, no memory) is
// never left deaf: the call that asked for them fails, and a peer is not left waiting.
#include <cerrno>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Peer.h"
#include "SystemSockets.h"
#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"
#include "platform/Testing.h"

namespace {

using nettest::Peer;
using nettest::WaitUntil;

constexpr uint16_t kPort = 47070;

// Injects the fault just before its call, which must fail with it.
class FaultyAcceptor : public CAsyncSocket {
public:
    void OnAccept(int) override {
        platform::testing::FailNextSocketWatch(ENOSPC);
        CAsyncSocket connection;
        accepted = Accept(connection);
        error = GetLastError();
        ++calls;
    }
    int calls = 0;
    BOOL accepted = TRUE;
    int error = 0;
};

TEST(NetWatch, ACallWhoseSocketCannotBeWatchedFailsAndLeavesNothingDeaf) {
    struct Case {
        const char* call;
        // Runs the call with the fault injected; its last error. Checks what follows.
        std::function<int()> run;
    };
    const Case cases[] = {
        {"Create a datagram socket",
         [] {
             CAsyncSocket udp;
             platform::testing::FailNextSocketWatch(ENOSPC);
             EXPECT_FALSE(udp.Create(kPort, SOCK_DGRAM, FD_READ, "127.0.0.1"));
             const int error = CAsyncSocket::GetLastError();
             EXPECT_EQ(udp.m_hSocket, INVALID_SOCKET);
             EXPECT_TRUE(udp.Create(kPort, SOCK_DGRAM, FD_READ, "127.0.0.1"));  // port free
             return error;
         }},
        {"Listen",
         [] {
             CAsyncSocket listener;
             EXPECT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
             platform::testing::FailNextSocketWatch(ENOMEM);
             EXPECT_FALSE(listener.Listen(5));
             const int error = CAsyncSocket::GetLastError();
             // No client is taken in that is never heard of.
             const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const sockaddr_in server = nettest::Loopback(kPort);
             EXPECT_NE(connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
             EXPECT_EQ(errno, ECONNREFUSED);
             close(client);
             return error;
         }},
        {"Accept",
         [] {
             FaultyAcceptor listener;  // its connections are notified of what they read
             EXPECT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT | FD_READ | FD_CLOSE,
                                         "127.0.0.1"));
             EXPECT_TRUE(listener.Listen(5));
             Peer client = Peer::ConnectedTo(kPort);
             EXPECT_TRUE(WaitUntil([&] { return listener.calls == 1; }));
             EXPECT_FALSE(listener.accepted);
             EXPECT_TRUE(client.Ended(2000));
             return listener.error;
         }},
        {"Connect",
         [] {
             CAsyncSocket listener;
             EXPECT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
             EXPECT_TRUE(listener.Listen(5));
             CAsyncSocket client;
             EXPECT_TRUE(client.Create(0, SOCK_STREAM, FD_CONNECT | FD_READ | FD_CLOSE));
             platform::testing::FailNextSocketWatch(ENOSPC);
             EXPECT_FALSE(client.Connect("127.0.0.1", kPort));
             return CAsyncSocket::GetLastError();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), WSAENOBUFS);
        nettest::Pump(20);
    }
    // The fault was taken each time: nothing is left to fail the next socket.
    CAsyncSocket udp;
    EXPECT_TRUE(udp.Create(kPort, SOCK_DGRAM, FD_READ, "127.0.0.1"));
}

}  // namespace
