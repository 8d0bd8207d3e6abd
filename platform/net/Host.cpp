// Host name, the machine's own addresses, address text and byte order. No name service
// is ever asked: the only name known is this machine's own.
#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "SocketLayer.h"
#include "platform/Testing.h"

namespace {

std::optional<platform::testing::HostLookup> g_lookup;

// What the last gethostbyname returned; valid until the next call.
struct HostEntry {
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    winsock::hostent entry{};
};
HostEntry g_hostEntry;

bool IsLoopback(const ifaddrs& interface, uint32_t networkOrder) {
    return (interface.ifa_flags & IFF_LOOPBACK) != 0 || (ntohl(networkOrder) >> 24) == 127;
}

void AddOnce(std::vector<uint32_t>& addresses, uint32_t address) {
    for (const uint32_t known : addresses)
        if (known == address) return;
    addresses.push_back(address);
}

// IPv4 addresses of the interfaces that are up: the others first, loopback last.
std::vector<uint32_t> InterfaceAddresses() {
    std::vector<uint32_t> outward;
    std::vector<uint32_t> loopback;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return outward;
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0) continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        AddOnce(IsLoopback(*i, address) ? loopback : outward, address);
    }
    freeifaddrs(interfaces);
    for (const uint32_t address : loopback) AddOnce(outward, address);
    return outward;
}

std::vector<uint32_t> LookupAddresses(const platform::testing::HostLookup& lookup) {
    std::vector<uint32_t> addresses;
    for (const std::string& text : lookup.addresses) {
        uint32_t address = 0;
        if (platform::ParseDottedAddress(text.c_str(), address)) addresses.push_back(address);
    }
    return addresses;
}

winsock::hostent* FillHostEntry(const char* name, const std::vector<uint32_t>& addresses) {
    HostEntry& e = g_hostEntry;
    e.name = name;
    e.addresses.resize(addresses.size());
    e.addressList.clear();
    for (size_t i = 0; i < addresses.size(); ++i) {
        std::memcpy(e.addresses[i].data(), &addresses[i], 4);
        e.addressList.push_back(e.addresses[i].data());
    }
    e.addressList.push_back(nullptr);
    e.entry.h_name = e.name.data();
    e.entry.h_aliases = e.aliases;
    e.entry.h_addrtype = AF_INET;
    e.entry.h_length = 4;
    e.entry.h_addr_list = e.addressList.data();
    return &e.entry;
}

}  // namespace

namespace winsock {

int gethostname(char* name, int namelen) {
    if (name == nullptr || namelen <= 0) {
        net::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (!g_lookup) {
        if (::gethostname(name, static_cast<size_t>(namelen)) != 0) {
            net::SetLastError(errno == ENAMETOOLONG ? WSAEFAULT : net::ToWsaError(errno));
            return SOCKET_ERROR;
        }
        name[namelen - 1] = '\0';
        return 0;
    }
    if (g_lookup->hostNameFails) {
        net::SetLastError(g_lookup->hostNameError);
        return SOCKET_ERROR;
    }
    if (g_lookup->hostName.size() + 1 > static_cast<size_t>(namelen)) {
        net::SetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, g_lookup->hostName.c_str(), g_lookup->hostName.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    std::string ownName;
    if (g_lookup) {
        ownName = g_lookup->hostName;
    } else {
        char buffer[256] = {};
        if (::gethostname(buffer, sizeof buffer - 1) == 0) ownName = buffer;
    }
    if (name == nullptr || *name == '\0') name = ownName.c_str();
    if (ownName.empty() || strcasecmp(name, ownName.c_str()) != 0) {
        net::SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    return FillHostEntry(name, g_lookup ? LookupAddresses(*g_lookup) : InterfaceAddresses());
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

u_long ntohl(u_long netlong) { return ::ntohl(netlong); }
u_long htonl(u_long hostlong) { return ::htonl(hostlong); }
u_short ntohs(u_short netshort) { return ::ntohs(netshort); }
u_short htons(u_short hostshort) { return ::htons(hostshort); }

}  // namespace winsock

namespace platform::testing {

void SetHostLookup(const HostLookup& lookup) { g_lookup = lookup; }

void ResetHostLookup() { g_lookup.reset(); }

}  // namespace platform::testing
