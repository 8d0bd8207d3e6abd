// The system's own sockets beside the socket layer's names, for tests only Linux can run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// glibc's byte-order macros would rename the socket layer's functions.
#undef ntohl
#undef htonl
#undef ntohs
#undef htons

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

#include "Peer.h"

namespace nettest {

inline sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace nettest
