/*
 * Walks the system's interface list once and gathers the IPv4 address of each interface that is
 * up, telling OwnAddresses which are loopback; a failed lookup and a machine without such
 * addresses both give an empty vector.
 */
#include "Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "core/socket/OwnAddresses.h"

namespace net {

std::vector<uint32_t> InterfaceAddresses() {
    platform::OwnAddresses addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return {};
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0) continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        addresses.Add(address, (i->ifa_flags & IFF_LOOPBACK) != 0);
    }
    freeifaddrs(interfaces);
    return addresses.Take();
}

}  // namespace net
