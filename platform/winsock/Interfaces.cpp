#include "Interfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

namespace {

bool IsLoopback(const IP_ADAPTER_ADDRESSES& adapter, uint32_t networkOrder) {
    return adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK || (ntohl(networkOrder) >> 24) == 127;
}

void AddOnce(std::vector<uint32_t>& addresses, uint32_t address) {
    for (const uint32_t known : addresses)
        if (known == address) return;
    addresses.push_back(address);
}

// The adapters' records, asked again with the size the system gives while it grows.
std::vector<unsigned char> AdapterRecords() {
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    ULONG size = 16 << 10;
    std::vector<unsigned char> records;
    for (int attempt = 0; attempt < 4; ++attempt) {
        records.resize(size);
        const ULONG result = GetAdaptersAddresses(
            AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(records.data()),
            &size);
        if (result == ERROR_SUCCESS) return records;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

}  // namespace

namespace net {

std::vector<uint32_t> InterfaceAddresses() {
    std::vector<uint32_t> outward;
    std::vector<uint32_t> loopback;
    std::vector<unsigned char> records = AdapterRecords();
    if (records.empty()) return outward;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(records.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            const uint32_t value = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
            AddOnce(IsLoopback(*adapter, value) ? loopback : outward, value);
        }
    }
    for (const uint32_t address : loopback) AddOnce(outward, address);
    return outward;
}

}  // namespace net
