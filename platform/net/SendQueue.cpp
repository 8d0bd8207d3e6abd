/*
 * Drains a send queue into a socket in gathered writes, each of up to kPartsPerWrite parts, until
 * the queue is empty, the kernel takes less than was offered, or a write fails.
 */
#include "SendQueue.h"

#include <sys/socket.h>

#include <cerrno>

namespace net {

int WriteQueued(SendQueue& queue, int fd) {
    while (!queue.Empty()) {
        SendQueue::Part blocks[SendQueue::kPartsPerWrite];
        const size_t count = queue.FrontParts(blocks, SendQueue::kPartsPerWrite);
        iovec parts[SendQueue::kPartsPerWrite];
        size_t offered = 0;
        for (size_t i = 0; i < count; ++i) {
            parts[i] = {blocks[i].bytes, blocks[i].length};
            offered += blocks[i].length;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE, which
        // by default ends the process.
        const ssize_t written = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
        }
        queue.Consume(static_cast<size_t>(written));
        if (static_cast<size_t>(written) < offered) return 0;  // the kernel is full
    }
    return 0;
}

}  // namespace net
