#include "NetTestSupport.h"
#include "platform/Testing.h"

namespace {

using namespace winsock;
namespace pt = platform::testing;

void CleanUpEveryStart() {
    while (pt::SocketLayerStartCount() > 0) WSACleanup();
}

TEST(NetStartup, GrantsTheRequestedVersionUpToTwoTwo) {
    struct Case {
        WORD requested;
        int result;
        WORD granted;
    };
    const Case cases[] = {
        {0x0002, 0, 0x0002},  // 2.0, as the terminal asks
        {0x0202, 0, 0x0202},
        {0x0303, 0, 0x0202},
        {0x0001, WSAVERNOTSUPPORTED, 0},
    };
    CleanUpEveryStart();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result);
        if (c.result == 0) {
            EXPECT_EQ(data.wVersion, c.granted);
            EXPECT_EQ(data.wHighVersion, 0x0202);
        }
        EXPECT_EQ(pt::SocketLayerStartCount(), c.result == 0 ? 1 : 0);
        CleanUpEveryStart();
    }
}

TEST(NetStartup, CleanupUndoesOneStartEach) {
    CleanUpEveryStart();
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 2);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(NetStartup, SeamsMakeTheStartFail) {
    CleanUpEveryStart();
    pt::FailNextSocketInit();
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), WSASYSNOTREADY);
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);

    EXPECT_TRUE(AfxSocketInit(&data));  // each seam fails one call only
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(pt::SocketLayerStartCount(), 1);
}

}  // namespace
