// Internal to the socket layer: the system's headers beside ours, and the helpers the parts
// of the layer share.
#pragma once

#include "win32/Win32.h"

#include "core/DottedAddress.h"

#include <cstdint>

namespace net {

constexpr WinSOCKET kNoSocket = ~WinSOCKET{0};  // the system's INVALID_SOCKET
constexpr int kLargestDatagram = 65536;         // more than any IPv4 datagram

// The last error of the socket layer, per thread, as the calls report it.
void SetLastError(int wsaError);
// Takes the system's last Windows Sockets error; returns SOCKET_ERROR for convenience.
int SetLastErrorFromSystem();

// Windows Sockets is started once for the layer's own use, on first need, and stays
// started for the life of the process: the caller's WSAStartup and WSACleanup calls are
// counted on top of it, so that its sockets never vanish under it.
bool EnsureSystemStarted();

// How long a CSocket call waits for its connection before it gives up.
constexpr int kWaitLimitMs = 2000;
// Waits until the socket is readable (or writable) or timeoutMs passes; true if it is.
bool WaitReady(WinSOCKET handle, bool forWriting, int timeoutMs);

inline sockaddr_in MakeAddress(uint32_t networkOrderAddress, UINT port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port & 0xFFFF));
    address.sin_addr.S_un.S_addr = networkOrderAddress;
    return address;
}

}  // namespace net
