// The machine's IPv4 interface addresses, from getifaddrs.
#pragma once

#include <cstdint>
#include <vector>

namespace net {

// Addresses of the interfaces that are up, network byte order, in the system's order: the
// others first, loopback last; each once.
std::vector<uint32_t> InterfaceAddresses();

}  // namespace net
