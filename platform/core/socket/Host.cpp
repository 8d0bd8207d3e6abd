// Host name, the machine's own addresses, address text and byte order. No name service
// is ever asked: the only name known is this machine's own.
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Interfaces.h"
#include "SystemCalls.h"
#include "core/socket/Arguments.h"
#include "platform/Testing.h"

namespace {

// While this holds a value, gethostname and gethostbyname answer from it instead of asking the
// system.
std::optional<platform::testing::HostLookup> g_lookup;

// What the last gethostbyname returned; valid until the next call.
struct HostEntry {
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    // Points into the other members, so a new call that refills them also changes what an earlier
    // caller still holds.
    winsock::hostent entry{};
};
HostEntry g_hostEntry;

std::vector<uint32_t> LookupAddresses(const platform::testing::HostLookup& lookup) {
    std::vector<uint32_t> addresses;
    for (const std::string& text : lookup.addresses) {
        uint32_t address = 0;
        // Text that does not parse is left out, so the list can be shorter than the lookup's, or
        // empty.
        if (platform::ParseDottedAddress(text.c_str(), address)) addresses.push_back(address);
    }
    return addresses;
}

winsock::hostent* FillHostEntry(const char* name, const std::vector<uint32_t>& addresses) {
    HostEntry& e = g_hostEntry;
    e.name = name;
    // Sized before the loop, because growing the vector inside it could move the arrays and leave
    // addressList with dangling pointers.
    e.addresses.resize(addresses.size());
    e.addressList.clear();
    for (size_t i = 0; i < addresses.size(); ++i) {
        std::memcpy(e.addresses[i].data(), &addresses[i], 4);
        e.addressList.push_back(e.addresses[i].data());
    }
    // The list ends with a null pointer: two addresses give three entries, none gives the null
    // alone.
    e.addressList.push_back(nullptr);
    e.entry.h_name = e.name.data();
    e.entry.h_aliases = e.aliases;
    e.entry.h_addrtype = AF_INET;
    e.entry.h_length = 4;
    e.entry.h_addr_list = e.addressList.data();
    return &e.entry;
}

// Host names compare without regard to ASCII case.
bool SameHostName(const char* a, const char* b) {
    // Folds only A to Z, whatever the locale; all other bytes must match exactly.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // At least one name has ended here. They are equal only if both have: "host" against "host1"
    // compares the terminator with '1'.
    return *a == *b;
}

}  // namespace

namespace winsock {

int gethostname(char* name, int namelen) {
    if (name == nullptr || namelen <= 0) return platform::FailSocketCall(WSAEFAULT);
    if (!g_lookup) return net::SystemHostName(name, namelen);
    if (g_lookup->hostNameFails) return platform::FailSocketCall(g_lookup->hostNameError);
    // The terminator needs room as well: a name of 8 characters needs a namelen of at least 9.
    if (g_lookup->hostName.size() + 1 > static_cast<size_t>(namelen))
        return platform::FailSocketCall(WSAEFAULT);
    std::memcpy(name, g_lookup->hostName.c_str(), g_lookup->hostName.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    // Held in a local string because name may point into it until FillHostEntry has copied the
    // text.
    const std::string ownName = g_lookup ? g_lookup->hostName : net::OwnHostName();
    if (name == nullptr || *name == '\0') name = ownName.c_str();
    // An empty own name matches nothing, so a null or empty request fails too when the machine has
    // no name.
    if (ownName.empty() || !SameHostName(name, ownName.c_str())) {
        platform::SetSocketError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // The entry carries the name as the caller spelled it, which may differ in case from the
    // machine's own.
    return FillHostEntry(name, g_lookup ? LookupAddresses(*g_lookup) : net::InterfaceAddresses());
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    platform::FormatDottedAddress(in.s_addr, text);
    return text;
}

u_long inet_addr(const char* cp) {
    uint32_t address = 0;
    return platform::ParseDottedAddress(cp, address) ? address : 0xFFFFFFFFu;
}

// Swapping is its own inverse, so both directions share one function: on a little-endian host port
// 80, 0x0050, becomes 0x5000 and back.
u_long ntohl(u_long netlong) { return platform::SwapToHost32(netlong); }
u_long htonl(u_long hostlong) { return platform::SwapToHost32(hostlong); }
u_short ntohs(u_short netshort) { return platform::SwapToHost16(netshort); }
u_short htons(u_short hostshort) { return platform::SwapToHost16(hostshort); }

}  // namespace winsock

namespace platform::testing {

// Stores a copy that stays in force until ResetHostLookup.
void SetHostLookup(const HostLookup& lookup) { g_lookup = lookup; }

void ResetHostLookup() { g_lookup.reset(); }

}  // namespace platform::testing
