/*
 * Wraps the poll, message and eventfd calls so that callers need not deal with interrupted waits
 * and writes. Reads and writes on sockets pass MSG_DONTWAIT, so a caller that must wait does so in
 * poll first. ReadDatagram reports failure through the last error, WriteQueued through its return
 * value.
 */
#include "SocketIo.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace net {

bool WaitReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    // The deadline is fixed once, so signals that interrupt poll cannot stretch the wait: cut
    // short after 30 of 100 ms, it resumes with about 70.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped at 0 because poll takes a negative timeout as no limit; a negative timeoutMs
        // thus checks once.
        const int result = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (result > 0) return true;
        if (result == 0 || errno != EINTR) return false;
    }
}

int ReadDatagram(int fd, void* buffer, int length, int flags, sockaddr_in* from) {
    iovec part{buffer, static_cast<size_t>(length)};
    msghdr message{};
    message.msg_name = from;
    message.msg_namelen = from != nullptr ? sizeof *from : 0;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = recvmsg(fd, &message, MSG_DONTWAIT | (flags & kReceiveFlags));
    if (received < 0) return SetLastErrorFromErrno();
    // Linux cuts a datagram to the buffer silently; the socket layer reports it.
    if (message.msg_flags & MSG_TRUNC) {
        platform::SetSocketError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    return static_cast<int>(received);
}

int WriteQueued(platform::SendQueue& queue, int fd) {
    while (!queue.Empty()) {
        platform::SendQueue::Part blocks[platform::SendQueue::kPartsPerWrite];
        const size_t count = queue.FrontParts(blocks, platform::SendQueue::kPartsPerWrite);
        iovec parts[platform::SendQueue::kPartsPerWrite];
        size_t offered = 0;
        for (size_t i = 0; i < count; ++i) {
            parts[i] = {blocks[i].bytes, blocks[i].length};
            offered += blocks[i].length;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        // Without MSG_NOSIGNAL, a connection the peer has closed would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t written = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
        }
        // Only what was written leaves the queue: of 10,000 bytes offered and 6,000 taken, 4,000
        // stay in front for the next call.
        queue.Consume(static_cast<size_t>(written));
        if (static_cast<size_t>(written) < offered) return 0;  // the kernel is full
    }
    return 0;
}

void SignalEvent(int eventFd) {
    const uint64_t one = 1;
    while (write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DrainEvent(int eventFd) {
    // One read resets the whole counter, so three signals before it make a single wake-up.
    uint64_t count = 0;
    while (read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace net
