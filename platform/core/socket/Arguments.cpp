#include "core/socket/Arguments.h"

#include <algorithm>
#include <cstring>

#include "core/socket/DottedAddress.h"

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

namespace platform {

namespace {

constexpr uint32_t kAnyAddress = 0;  // INADDR_ANY, in either byte order
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

}  // namespace

int CreateError(bool open, int socketType, const char* localText, uint32_t& localAddress) {
    if (open) return WSAEINVAL;
    if (socketType != SOCK_STREAM && socketType != SOCK_DGRAM) return WSAEINVAL;
    localAddress = kAnyAddress;
    const bool allAddresses = localText == nullptr || *localText == '\0';
    if (!allAddresses && !ParseDottedAddress(localText, localAddress)) return WSAEINVAL;
    return 0;
}

int ConnectError(bool open, const char* hostText, uint32_t& address) {
    if (!open) return WSAENOTSOCK;
    address = 0;
    return ParseDottedAddress(hostText, address) ? 0 : WSAEINVAL;
}

int SendToError(bool open, int length, UINT port, const char* hostText, uint32_t& address) {
    if (const int error = TransferError(open, length); error != 0) return error;
    address = kBroadcastAddress;
    if (hostText != nullptr && !ParseDottedAddress(hostText, address)) return WSAEINVAL;
    // No destination. Windows refuses both itself; Linux (also under Wine) would take
    // 0.0.0.0 for this machine and refuse port 0 with another error.
    if (address == kAnyAddress || (port & 0xFFFF) == 0) return WSAEADDRNOTAVAIL;
    return 0;
}

int TransferError(bool open, int length) {
    if (!open) return WSAENOTSOCK;
    return length < 0 ? WSAEFAULT : 0;
}

void TakeAddress(uint32_t networkAddress, uint16_t networkPort, CString& rAddress, UINT& rPort) {
    char text[16];
    const int length = FormatDottedAddress(networkAddress, text);
    rAddress.Assign(text, static_cast<size_t>(length));
    rPort = SwapToHost16(networkPort);
}

void CopyAddressRecord(const void* record, int size, void* lpSockAddr, int* lpSockAddrLen) {
    if (lpSockAddr == nullptr || lpSockAddrLen == nullptr || *lpSockAddrLen <= 0) return;
    const int length = std::min(*lpSockAddrLen, size);
    std::memcpy(lpSockAddr, record, static_cast<size_t>(length));
    *lpSockAddrLen = length;
}

uint16_t SwapToHost16(uint16_t networkOrder) {
    unsigned char bytes[2];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t SwapToHost32(uint32_t networkOrder) {
    unsigned char bytes[4];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           bytes[3];
}

}  // namespace platform
