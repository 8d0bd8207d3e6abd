#include "Interfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <future>
#include <mutex>

#include "core/socket/OwnAddresses.h"

namespace {

using AdapterAddresses = decltype(&::GetAdaptersAddresses);

// The IP helper's library is loaded from the system's folder when the addresses are first
// asked for, not at start: the libraries it brings would load before the window is made.
AdapterAddresses SystemAdapterAddresses() {
    static const HMODULE library =
        ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return nullptr;
    const FARPROC addresses = ::GetProcAddress(library, "GetAdaptersAddresses");
    return reinterpret_cast<AdapterAddresses>(reinterpret_cast<void (*)()>(addresses));
}

// The adapters' records, asked again with the size the system gives while it grows.
std::vector<unsigned char> AdapterRecords() {
    const AdapterAddresses adapterAddresses = SystemAdapterAddresses();
    if (!adapterAddresses) return {};
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    ULONG size = 16 << 10;
    std::vector<unsigned char> records;
    for (int attempt = 0; attempt < 4; ++attempt) {
        records.resize(size);
        const ULONG result = adapterAddresses(
            AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(records.data()),
            &size);
        if (result == ERROR_SUCCESS) return records;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

std::mutex g_askedLock;
// The answer AskForInterfaceAddresses asked for; never freed, so that the end of the
// process does not wait for it.
std::future<std::vector<unsigned char>>* g_asked = nullptr;

// The answer asked for ahead, the first time; else the system's answer now.
std::vector<unsigned char> TakeAdapterRecords() {
    std::future<std::vector<unsigned char>>* asked = nullptr;
    {
        const std::lock_guard<std::mutex> hold(g_askedLock);
        std::swap(asked, g_asked);
    }
    return asked != nullptr && asked->valid() ? asked->get() : AdapterRecords();
}

}  // namespace

namespace net {

void AskForInterfaceAddresses() {
    const std::lock_guard<std::mutex> hold(g_askedLock);
    if (g_asked != nullptr) return;
    try {
        g_asked = new std::future<std::vector<unsigned char>>(
            std::async(std::launch::async, AdapterRecords));
    } catch (const std::exception&) {
        g_asked = nullptr;  // asked when needed
    }
}

std::vector<uint32_t> InterfaceAddresses() {
    platform::OwnAddresses addresses;
    std::vector<unsigned char> records = TakeAdapterRecords();
    if (records.empty()) return {};
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(records.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            const uint32_t value = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
            addresses.Add(value, adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK);
        }
    }
    return addresses.Take();
}

}  // namespace net
