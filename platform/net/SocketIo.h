// Reading and waiting shared by CAsyncSocket and CSocket.
#pragma once

#include "SocketLayer.h"

namespace net {

// The flags both socket layers give the same meaning.
constexpr int kSendFlags = MSG_OOB | MSG_DONTROUTE;
constexpr int kReceiveFlags = MSG_OOB | MSG_PEEK;

// How long a CSocket call waits for its connection before it gives up.
constexpr int kWaitLimitMs = 2000;

// poll() for events until timeoutMs passes; true if the socket is ready.
bool WaitReady(int fd, short events, int timeoutMs);
// One datagram into the buffer without waiting; SOCKET_ERROR with WSAEMSGSIZE (and the
// datagram gone) if it does not fit.
int ReadDatagram(int fd, void* buffer, int length, int flags, sockaddr_in* from);

}  // namespace net
