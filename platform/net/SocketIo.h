// The system calls the parts of the socket layer share: waiting, reading a datagram,
// writing a send queue, the eventfds between its threads.
#pragma once

#include "SocketLayer.h"
#include "core/socket/SendQueue.h"
#include "core/socket/SystemNames.h"

namespace net {

// poll() for events until timeoutMs passes; true if the socket is ready.
bool WaitReady(int fd, short events, int timeoutMs);
// One datagram into the buffer without waiting; SOCKET_ERROR with WSAEMSGSIZE (and the
// datagram gone) if it does not fit.
int ReadDatagram(int fd, void* buffer, int length, int flags, sockaddr_in* from);
// Writes what the kernel takes now. 0 when it takes no more or the queue is empty, else
// the errno of the failed write (the queue is then left as it was).
int WriteQueued(platform::SendQueue& queue, int fd);
// Makes an eventfd readable; reads it empty.
void SignalEvent(int eventFd);
void DrainEvent(int eventFd);

}  // namespace net
