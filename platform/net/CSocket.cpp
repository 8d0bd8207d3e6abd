// The system's side of CSocket's calls: waiting with poll, sending into the send queue.

#include <cerrno>

#include "SocketIo.h"
#include "core/socket/SystemCalls.h"

namespace net {

bool SendOrQueue(PlatformSocket& socket, const char* bytes, size_t length, int flags) {
    size_t written = 0;
    if (socket.output.Empty()) {
        // Nothing waits before it: what the kernel takes now goes out now, with the flags.
        const int sendFlags = MSG_DONTWAIT | MSG_NOSIGNAL | (flags & kSendFlags);
        while (written < length) {
            const ssize_t taken = send(socket.fd, bytes + written, length - written, sendFlags);
            if (taken >= 0) {
                written += static_cast<size_t>(taken);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            SetLastErrorFromErrno();
            return false;
        }
    }
    if (written == length) return true;
    // A rest that would never be written: the connection ends, the call fails.
    if (!socket.WatchWrite(true)) {
        const int error = errno;
        shutdown(socket.fd, SHUT_RDWR);
        platform::SetSocketError(ToWsaError(error));
        return false;
    }
    socket.output.Append(bytes + written, length - written);
    return true;
}

bool WaitForConnection(PlatformSocket& socket, int timeoutMs) {
    return socket.WaitForConnection(timeoutMs);
}

bool WaitForData(PlatformSocket& socket, int timeoutMs) { return socket.WaitForData(timeoutMs); }

}  // namespace net
