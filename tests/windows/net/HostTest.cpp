/*
 * Exercises the socket layer's host lookup, its conversion between addresses and text, and its
 * counting of starts. Lookup tests either install a made-up host with SetHostLookup before asking
 * for the name and its addresses, or query the real machine. The startup tests share a start count
 * that outlives each test, so they bring it to zero before relying on it. Error codes are read
 * right after the call that failed, since a later failure replaces them.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Socket.h"
#include "platform/Testing.h"

namespace {

namespace pt = platform::testing;

// Walks the list up to its null terminator and keeps its order. The host must not be null, and its
// entries must be 4-byte addresses in network order.
std::vector<std::string> ListedAddresses(const hostent* host) {
    std::vector<std::string> addresses;
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        in_addr address;
        // Entries are plain char pointers with no promised alignment, so the bytes are copied, not
        // read through a cast.
        std::memcpy(&address.s_addr, *entry, 4);
        // inet_ntoa reuses its buffer, so the text must be copied into a string before the next
        // round.
        addresses.push_back(inet_ntoa(address));
    }
    return addresses;
}

class WinsockHost : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so an installed lookup can't reach the next
    // test.
    void TearDown() override { pt::ResetHostLookup(); }
};

TEST_F(WinsockHost, LookupSeamListsItsAddressesInOrder) {
    pt::HostLookup lookup;
    lookup.hostName = "zarvio-test";
    for (int i = 12; i >= 1; --i) lookup.addresses.push_back("127.0.1." + std::to_string(i));
    pt::SetHostLookup(lookup);

    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "zarvio-test");
    const hostent* host = gethostbyname(name);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, 2);
    EXPECT_EQ(host->h_length, 4);
    EXPECT_EQ(ListedAddresses(host), lookup.addresses);
}

TEST_F(WinsockHost, FailingHostNameGivesItsErrorAndNoAddress) {
    pt::HostLookup lookup;
    lookup.hostNameFails = true;
    lookup.hostNameError = WSAENETDOWN;
    // With an address on offer, the null result below can't come from an empty list.
    lookup.addresses = {"127.0.1.1"};
    pt::SetHostLookup(lookup);

    char name[256];
    EXPECT_EQ(gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
    EXPECT_EQ(gethostbyname("Not available"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

// In the test's private network (under Wine, the network namespace the Wine server runs
// in) the only adapter is loopback.
TEST_F(WinsockHost, MachineListsItsOwnAddressesWithLoopbackLast) {
    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    const hostent* host = gethostbyname(name);
    ASSERT_NE(host, nullptr);
    const std::vector<std::string> addresses = ListedAddresses(host);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.back(), "127.0.0.1");
    // The check of the last entry alone would miss a second loopback earlier in the list.
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 1);
    EXPECT_NE(gethostbyname(""), nullptr);  // empty: this machine

    // Any other name fails, even one the resolver would know.
    const char* other = std::string(name) == "localhost" ? "localhost6" : "localhost";
    EXPECT_EQ(gethostbyname(other), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(WinsockAddress, InetAddrTakesOnlyStrictDottedQuads) {
    struct Case {
        const char* text;
        bool dotted;
        u_long hostOrder;
    };
    const Case cases[] = {
        {"1.2.3.4", true, 0x01020304u},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"0.0.0.0", true, 0},
        {"", false, 0xFFFFFFFFu},
        {"1.2.3", false, 0xFFFFFFFFu},
        {"256.1.1.1", false, 0xFFFFFFFFu},
        {"1.2.3.4 ", false, 0xFFFFFFFFu},
        {"0x1.2.3.4", false, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const u_long address = inet_addr(c.text);
        EXPECT_EQ(ntohl(address), c.hostOrder);
        if (c.dotted) {
            EXPECT_STREQ(inet_ntoa(in_addr{address}), c.text);
        }
    }
}

void CleanUpEveryStart() {
    while (pt::SocketLayerStartCount() > 0) WSACleanup();
}

// The low byte is the major version. A request above 2.2 is granted 2.2 (0x0303 gives 0x0202),
// while 1.0 (0x0001) is refused.
TEST(WinsockStartup, GrantsTheRequestedVersionUpToTwoTwo) {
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
        WSADATA data{};
        EXPECT_EQ(WSAStartup(c.requested, &data), c.result);
        if (c.result == 0) {
            EXPECT_EQ(data.wVersion, c.granted);
            EXPECT_EQ(data.wHighVersion, 0x0202);
        }
        // A refused start must not count, or its caller would owe a cleanup.
        EXPECT_EQ(pt::SocketLayerStartCount(), c.result == 0 ? 1 : 0);
        CleanUpEveryStart();
    }
}

// The layer keeps the system's sockets started for itself: a socket made after the
// caller's last WSACleanup still works.
TEST(WinsockStartup, CleanupUndoesOneStartEach) {
    CleanUpEveryStart();
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 2);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);
    // Two starts are already undone, so a third cleanup has nothing to undo and must leave the
    // count at zero.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    CAsyncSocket socket;
    EXPECT_TRUE(socket.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
}

TEST(WinsockStartup, SeamsMakeTheStartFail) {
    CleanUpEveryStart();
    pt::FailNextSocketInit();
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    EXPECT_FALSE(AfxSocketInit());
    pt::FailNextStartup(WSASYSNOTREADY);
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), WSASYSNOTREADY);
    // None of the three failed starts above was counted.
    EXPECT_EQ(pt::SocketLayerStartCount(), 0);

    EXPECT_TRUE(AfxSocketInit(&data));  // each seam fails one call only
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    // This start stays open when the test ends, which is why the startup tests begin by cleaning
    // up.
    EXPECT_EQ(pt::SocketLayerStartCount(), 1);
}

}  // namespace
