// Writing a stream connection's send queue to the system.
#pragma once

#include "SocketLayer.h"
#include "core/SendQueue.h"

namespace net {

using platform::kAllSendQueuesLimit;
using platform::kSendQueueLimit;
using platform::SendQueue;

// Writes what the system takes now. 0 when it takes no more or the queue is empty, else
// the Windows Sockets error of the failed write (the queue is then left as it was).
int WriteQueued(SendQueue& queue, WinSOCKET handle);

}  // namespace net
