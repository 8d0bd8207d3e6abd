#include "core/socket/OwnAddresses.h"

#include "core/socket/Arguments.h"

namespace platform {

namespace {

void AddOnce(std::vector<uint32_t>& addresses, uint32_t address) {
    for (const uint32_t known : addresses)
        if (known == address) return;
    addresses.push_back(address);
}

}  // namespace

void OwnAddresses::Add(uint32_t address, bool loopback) {
    AddOnce(loopback || (SwapToHost32(address) >> 24) == 127 ? m_loopback : m_outward, address);
}

std::vector<uint32_t> OwnAddresses::Take() {
    std::vector<uint32_t> addresses = std::move(m_outward);
    for (const uint32_t address : m_loopback) AddOnce(addresses, address);
    m_outward.clear();
    m_loopback.clear();
    return addresses;
}

}  // namespace platform
