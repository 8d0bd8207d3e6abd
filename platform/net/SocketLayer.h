// Internal to the socket layer: the POSIX headers, then our Windows Sockets names kept in
// their namespace, and the helpers the parts of the layer share.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

// glibc turns these into macros when optimising; ours are functions of namespace winsock.
#undef ntohl
#undef htonl
#undef ntohs
#undef htons

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

#include "core/socket/DottedAddress.h"
#include "core/socket/Errors.h"

namespace net {

// The Windows Sockets code for an errno value.
int ToWsaError(int posixError);
// Sets the last error from errno; returns SOCKET_ERROR for convenience.
int SetLastErrorFromErrno();

}  // namespace net
