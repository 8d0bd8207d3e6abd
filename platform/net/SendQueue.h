// Writing a stream connection's send queue to the kernel.
#pragma once

#include "core/SendQueue.h"

namespace net {

using platform::kAllSendQueuesLimit;
using platform::kSendQueueLimit;
using platform::SendQueue;

// Writes what the kernel takes now. 0 when it takes no more or the queue is empty, else
// the errno of the failed write (the queue is then left as it was).
int WriteQueued(SendQueue& queue, int fd);

}  // namespace net
