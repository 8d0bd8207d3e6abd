// Windows Sockets as the peer calls them.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>

namespace nettest {

namespace system {

using Handle = SOCKET;
using AddressLength = int;
constexpr Handle kNoHandle = INVALID_SOCKET;
constexpr int kSendFlags = 0;
constexpr int kBothDirections = SD_BOTH;

// Started once for the process, for the peers.
inline bool Started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
inline int LastError() { return WSAGetLastError(); }
inline void CloseHandle(Handle handle) { closesocket(handle); }
inline bool Readable(Handle handle, int timeoutMs) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handle, &ready);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &ready, nullptr, nullptr, &timeout) > 0;
}
inline unsigned long WaitingBytes(Handle handle) {
    u_long bytes = 0;
    return ioctlsocket(handle, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace system

// 127.0.0.1 (or hostOrderAddress) and port.
sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK);

}  // namespace nettest
