// This machine's name and addresses, their order, the lookup seam, and dotted addresses.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/socket/OwnAddresses.h"
#include "platform/Socket.h"
#include "platform/Testing.h"

namespace {

namespace ws = winsock;
namespace pt = platform::testing;

// Checks the socket layer's host functions against a lookup set through the test seam and against
// the real machine. The seam tests fill a HostLookup, install it with SetHostLookup and then ask
// gethostname and gethostbyname; the fixture resets the lookup afterwards, so that one test's
// names never reach the next. ListedAddresses turns a hostent's null-terminated list of 4-byte
// addresses into dotted text that can be compared. The inet_addr test uses no lookup and so needs
// no fixture.
std::vector<std::string> ListedAddresses(const ws::hostent* host) {
    std::vector<std::string> addresses;
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        ws::in_addr address;
        std::memcpy(&address.s_addr, *entry, 4);
        addresses.push_back(ws::inet_ntoa(address));
    }
    return addresses;
}

class NetHost : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so a set lookup is dropped then too.
    void TearDown() override { pt::ResetHostLookup(); }
};

TEST_F(NetHost, LookupSeamListsItsAddressesInOrder) {
    pt::HostLookup lookup;
    lookup.hostName = "zarvio-test";
    for (int i = 12; i >= 1; --i) lookup.addresses.push_back("127.0.1." + std::to_string(i));
    pt::SetHostLookup(lookup);

    char name[256];
    ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "zarvio-test");
    const ws::hostent* host = ws::gethostbyname(name);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, 2);
    // ListedAddresses copies 4 bytes from each entry and relies on this length.
    EXPECT_EQ(host->h_length, 4);
    EXPECT_EQ(ListedAddresses(host), lookup.addresses);
}

// The order the terminal shows and takes its first address from, whatever the system
// enumerates: outward addresses first as listed, then the loopback interface's and any
// other 127/8 address; each address once.
TEST(NetOwnAddresses, OutwardFirstAsListedThenLoopbackEachOnce) {
    struct Listed {
        const char* address;
        bool loopbackInterface;
    };
    const Listed listed[] = {
        {"127.0.0.1", true},     {"192.0.2.7", false},  {"127.0.1.1", false},
        {"198.51.100.1", false}, {"192.0.2.7", false},  {"127.0.0.1", true},
        {"203.0.113.9", false},  {"127.0.0.2", true},   {"127.0.1.1", true},
        {"192.0.2.8", false},    {"127.255.0.1", false}, {"198.51.100.1", false},
    };
    const std::vector<std::string> expected = {"192.0.2.7", "198.51.100.1", "203.0.113.9",
                                               "192.0.2.8", "127.0.0.1",    "127.0.1.1",
                                               "127.0.0.2", "127.255.0.1"};
    platform::OwnAddresses addresses;
    for (const Listed& entry : listed)
        addresses.Add(ws::inet_addr(entry.address), entry.loopbackInterface);
    std::vector<std::string> ordered;
    for (const uint32_t address : addresses.Take())
        ordered.push_back(ws::inet_ntoa(ws::in_addr{address}));
    EXPECT_EQ(ordered, expected);
    EXPECT_TRUE(addresses.Take().empty());  // taken once
}

TEST_F(NetHost, FailingHostNameGivesItsErrorAndNoAddress) {
    pt::HostLookup lookup;
    lookup.hostNameFails = true;
    lookup.hostNameError = WSAENETDOWN;
    // An address is set, so the null result below does not come from an empty list.
    lookup.addresses = {"127.0.1.1"};
    pt::SetHostLookup(lookup);

    char name[256];
    EXPECT_EQ(ws::gethostname(name, sizeof name), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAENETDOWN);
    EXPECT_EQ(ws::gethostbyname("Not available"), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), WSAHOST_NOT_FOUND);
}

// In the test's private network (under Wine, the network namespace the Wine server runs
// in) the only adapter is loopback.
TEST_F(NetHost, MachineListsItsOwnAddressesWithLoopbackLast) {
    char name[256];
    ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
    const ws::hostent* host = ws::gethostbyname(name);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->h_name, name);
    EXPECT_EQ(host->h_addrtype, 2);
    EXPECT_EQ(host->h_length, 4);
    const std::vector<std::string> addresses = ListedAddresses(host);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.back(), "127.0.0.1");
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 1);
    // The same machine by its name in other letters, or by no name at all.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    host = ws::gethostbyname(upper.c_str());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ListedAddresses(host), addresses);
    host = ws::gethostbyname("");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ListedAddresses(host), addresses);

    // Any other name fails, even one the resolver would know.
    const char* other = std::string(name) == "localhost" ? "localhost6" : "localhost";
    EXPECT_EQ(ws::gethostbyname(other), nullptr);
    EXPECT_EQ(ws::WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(NetAddress, InetAddrTakesOnlyStrictDottedQuads) {
    struct Case {
        const char* text;
        bool dotted;
        ws::u_long hostOrder;
    };
    const Case cases[] = {
        {"1.2.3.4", true, 0x01020304u},
        {"255.255.255.255", true, 0xFFFFFFFFu},  // INADDR_NONE's own value
        {"0.0.0.0", true, 0},
        {"", false, 0xFFFFFFFFu},
        {"1.2.3", false, 0xFFFFFFFFu},
        {"a.b.c.d", false, 0xFFFFFFFFu},
        {"256.1.1.1", false, 0xFFFFFFFFu},
        {"1.2.3.4 ", false, 0xFFFFFFFFu},
        {"0x1.2.3.4", false, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ws::u_long address = ws::inet_addr(c.text);
        EXPECT_EQ(ws::ntohl(address), c.hostOrder);
        if (c.dotted) {
            EXPECT_STREQ(ws::inet_ntoa(ws::in_addr{address}), c.text);
        }
    }
}

}  // namespace
