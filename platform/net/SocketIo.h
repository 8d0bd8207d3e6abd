// The system calls of the socket layer that its parts share: addresses, waiting, reading
// a datagram, writing a send queue.
#pragma once

#include "SocketLayer.h"
#include "core/SendQueue.h"

namespace net {

// The flags both socket layers give the same meaning.
constexpr int kSendFlags = MSG_OOB | MSG_DONTROUTE;
constexpr int kReceiveFlags = MSG_OOB | MSG_PEEK;

inline sockaddr_in MakeAddress(uint32_t networkOrderAddress, UINT port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    address.sin_addr.s_addr = networkOrderAddress;
    return address;
}

// poll() for events until timeoutMs passes; true if the socket is ready.
bool WaitReady(int fd, short events, int timeoutMs);
// One datagram into the buffer without waiting; SOCKET_ERROR with WSAEMSGSIZE (and the
// datagram gone) if it does not fit.
int ReadDatagram(int fd, void* buffer, int length, int flags, sockaddr_in* from);
// Writes what the kernel takes now. 0 when it takes no more or the queue is empty, else
// the errno of the failed write (the queue is then left as it was).
int WriteQueued(platform::SendQueue& queue, int fd);

}  // namespace net
