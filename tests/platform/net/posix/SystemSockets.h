// POSIX sockets as the peer calls them, for the peer and the tests only Linux can run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// glibc's byte-order macros would rename the socket layer's functions.
#undef ntohl
#undef htonl
#undef ntohs
#undef htons

namespace nettest {

namespace system {

using Handle = int;
using AddressLength = socklen_t;
constexpr Handle kNoHandle = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a peer gone is an error, not a signal
constexpr int kBothDirections = SHUT_RDWR;

inline bool Started() { return true; }
inline int LastError() { return errno; }
inline void CloseHandle(Handle handle) { close(handle); }
inline bool Readable(Handle handle, int timeoutMs) {
    pollfd entry{handle, POLLIN | POLLRDHUP, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}
inline unsigned long WaitingBytes(Handle handle) {
    int bytes = 0;
    return ioctl(handle, FIONREAD, &bytes) == 0 ? static_cast<unsigned long>(bytes) : 0;
}

}  // namespace system

// 127.0.0.1 (or hostOrderAddress) and port.
sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK);

}  // namespace nettest
