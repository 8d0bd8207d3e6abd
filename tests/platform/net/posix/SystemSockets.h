// POSIX sockets for the tests only Linux can run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// glibc's byte-order macros would rename the socket layer's functions.
#undef ntohl
#undef htonl
#undef ntohs
#undef htons

namespace nettest {

// 127.0.0.1 (or hostOrderAddress) and port.
inline sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(hostOrderAddress);
    return address;
}

}  // namespace nettest
