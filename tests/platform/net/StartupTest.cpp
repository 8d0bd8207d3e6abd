// Starting and stopping the socket layer, and the seams that make a start fail.
#include <gtest/gtest.h>

#include "platform/Socket.h"
#include "platform/Testing.h"

namespace {

namespace ws = winsock;
namespace pt = platform::testing;

void CleanUpEveryStart() {
    while (pt::SocketLayerStartCount() > 0) ws::WSACleanup();
}

TEST(NetStartup, GrantsTheRequestedVersionUpToTwoTwo) {
    struct Case {
        WORD requested;
        int result;
        WORD granted;
    };
    const Case cases[] = {
        {0x0002, 0, 0x0002},  // 2.0, as the terminal asks
        {0x0101, 0, 0x0101},
        {0x0202, 0, 0x0202},
        {0x0303, 0, 0x0202},
        {0x0001, WSAVERNOTSUPPORTED, 0},
    };
    CleanUpEveryStart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ws::WSADATA data{};
        EXPECT_EQ(ws::WSAStartup(c.requested, &data), c.result);
        if (c.result == 0) {
            EXPECT_EQ(data.wVersion, c.granted);
            EXPECT_EQ(data.wHighVersion, 0x0202);
        }
        EXPECT_EQ(pt::SocketLayerStartCount(), c.result == 0 ? 1 : 0);
        CleanUpEveryStart();
    }
}

// The layer keeps the system's sockets started for itself: a socket made after the
// caller's last WSACleanup still works.
TEST(NetStartup, CleanupUndoesOneStartEach) {
    CleanUpEveryStart();
    ws::WSADATA data{};
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 2);
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);
    EXPECT_EQ(ws::WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    CAsyncSocket socket;
    EXPECT_TRUE(socket.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
}

TEST(NetStartup, SeamsMakeTheStartFail) {
    CleanUpEveryStart();
    pt::FailNextSocketInit();
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    ws::WSADATA data{};
    EXPECT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), WSASYSNOTREADY);
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);

    EXPECT_TRUE(AfxSocketInit(&data));  // each seam fails one call only
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(pt::SocketLayerStartCount(), 1);
}

}  // namespace
