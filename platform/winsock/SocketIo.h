// The system calls of the socket layer that its parts share: addresses, waiting, writing
// a send queue.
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
    address.sin_port = ::htons(static_cast<u_short>(port & 0xFFFF));
    address.sin_addr.S_un.S_addr = networkOrderAddress;
    return address;
}

// Waits until the socket is readable (or writable) or timeoutMs passes; true if it is.
bool WaitReady(WinSOCKET handle, bool forWriting, int timeoutMs);
// Writes what the system takes now. 0 when it takes no more or the queue is empty, else
// the Windows Sockets error of the failed write (the queue is then left as it was).
int WriteQueued(platform::SendQueue& queue, WinSOCKET handle);

}  // namespace net
