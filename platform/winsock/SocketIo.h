// The system calls the parts of the socket layer share: waiting, writing a send queue.
#pragma once

#include "SocketLayer.h"
#include "core/socket/SendQueue.h"
#include "core/socket/SystemNames.h"

namespace net {

// Waits until the socket is readable (or writable) or timeoutMs passes; true if it is.
bool WaitReady(WinSOCKET handle, bool forWriting, int timeoutMs);
// Writes what the system takes now. 0 when it takes no more or the queue is empty, else
// the Windows Sockets error of the failed write (the queue is then left as it was).
int WriteQueued(platform::SendQueue& queue, WinSOCKET handle);

}  // namespace net
