// Internal to the socket layer: the system's headers beside ours, and the helpers the parts
// of the layer share.
#pragma once

#include "win32/Win32.h"

#include "core/socket/DottedAddress.h"
#include "core/socket/Errors.h"

#include <cstdint>

namespace net {

constexpr WinSOCKET kNoSocket = ~WinSOCKET{0};  // the system's INVALID_SOCKET
constexpr int kLargestDatagram = 65536;         // more than any IPv4 datagram

// Takes the system's last Windows Sockets error; returns SOCKET_ERROR for convenience.
int SetLastErrorFromSystem();

// Windows Sockets is started once for the layer's own use, on first need, and stays
// started for the life of the process: the caller's WSAStartup and WSACleanup calls are
// counted on top of it, so that its sockets never vanish under it.
bool EnsureSystemStarted();

}  // namespace net
