// The machine's IPv4 interface addresses, from the IP helper. Kept apart from the platform
// headers: the IP helper's header needs the system's own names.
#pragma once

#include <cstdint>
#include <vector>

namespace net {

// Addresses of the adapters that are up, network byte order, in the system's order: the
// others first, loopback last; each once.
std::vector<uint32_t> InterfaceAddresses();
// Asks the system for them on a thread of its own; the next InterfaceAddresses takes that
// answer instead of asking again.
void AskForInterfaceAddresses();

}  // namespace net
