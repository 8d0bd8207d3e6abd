#include "SocketIo.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace net {

bool WaitReady(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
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
        SetLastError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    return static_cast<int>(received);
}

}  // namespace net
