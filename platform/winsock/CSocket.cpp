// The system's side of CSocket's calls: waiting with select (or for the reader), sending
// into the send queue.
#include "SocketIo.h"
#include "core/socket/SystemCalls.h"

namespace net {

bool SendOrQueue(PlatformSocket& socket, const char* bytes, size_t length, int flags) {
    size_t written = 0;
    if (socket.output.Empty()) {
        // Nothing waits before it: what the system takes now goes out now, with the flags.
        const int sendFlags = flags & kSendFlags;
        while (written < length) {
            const int taken =
                ::send(socket.handle, bytes + written, static_cast<int>(length - written), sendFlags);
            if (taken != SOCKET_ERROR) {
                written += static_cast<size_t>(taken);
                continue;
            }
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            if (error == WSAEWOULDBLOCK) break;  // FD_WRITE comes when there is room
            platform::SetSocketError(error);
            return false;
        }
    }
    // The rest goes out on FD_WRITE, after what waits already; the owner hears of room
    // once all of it is written.
    if (written < length) {
        socket.output.Append(bytes + written, length - written);
        socket.NoteSendBlocked();
    }
    return true;
}

bool WaitForConnection(PlatformSocket& socket, int timeoutMs) {
    return WaitReady(socket.handle, false, timeoutMs);
}

bool WaitForData(PlatformSocket& socket, int timeoutMs) {
    return socket.WaitForData(timeoutMs);
}

}  // namespace net
