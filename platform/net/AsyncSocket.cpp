// The system's side of CAsyncSocket's calls: non-blocking POSIX sockets.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "SocketIo.h"
#include "core/socket/Arguments.h"
#include "core/socket/SystemCalls.h"

namespace net {

namespace {

// Sets the error from errno; false for the call to return.
bool FailFromErrno() {
    SetLastErrorFromErrno();
    return false;
}

// A connect whose end cannot be heard of: the connection is ended, the call fails.
bool FailUnwatched(PlatformSocket& socket) {
    // Saved first, since shutdown and the role change may overwrite errno before it is translated
    // for the owner.
    const int error = errno;
    shutdown(socket.fd, SHUT_RDWR);
    socket.Become(SocketRole::Unconnected);
    platform::SetSocketError(ToWsaError(error));
    return false;
}

bool BecomeConnected(PlatformSocket& socket) {
    return socket.Become(SocketRole::Connection) || FailUnwatched(socket);
}

// A socket whose watch failed: the error is errno's.
bool Watched(bool watched) { return watched || FailFromErrno(); }

}  // namespace

PlatformSocket* OpenSocket(CAsyncSocket& owner, uint32_t localAddress, UINT port, int type,
                           long events) {
    // Non-blocking even for an owner that waits: Connect does its waiting in poll, with a limit,
    // rather than in the kernel call.
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    if (type == SOCK_STREAM) {
        const int on = 1;
        // Lets a stream socket bind to a port whose earlier connections still linger in TIME_WAIT;
        // without it bind fails with EADDRINUSE.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    } else {
        // Room for a burst of datagrams while the window is busy drawing (as much of it as
        // the system allows).
        const int size = 4 << 20;
        // 4 << 20 asks for 4194304 bytes. The result is ignored because a smaller buffer still
        // receives.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    const sockaddr_in local = MakeAddress(localAddress, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        platform::SetSocketError(ToWsaError(error));
        return nullptr;
    }
    // The new object has no role from here; StartSocket gives it one. CloseSocket later deletes it
    // and closes fd.
    return new PlatformSocket(owner, fd, type, events);
}

void CloseSocket(PlatformSocket* socket) {
    // Copied out because the delete ends the object that holds it. Closing last keeps the number
    // from being reused by another thread while the destructor runs.
    const int fd = socket->fd;
    delete socket;
    ::close(fd);
}

SOCKET HandleOf(const PlatformSocket& socket) { return socket.fd; }

bool StartSocket(PlatformSocket& socket) {
    return Watched(socket.Become(socket.type == SOCK_DGRAM ? SocketRole::Datagram
                                                           : SocketRole::Unconnected));
}

bool Listen(PlatformSocket& socket, int backlog) {
    // The larger of the two wins: a backlog of 5 becomes 1024, one of 2000 stays 2000.
    const int kernelBacklog = std::max(backlog, Acceptor::kKernelBacklog);
    // The order matters: accept on a socket that does not listen yet fails with EINVAL, which
    // Acceptor takes for a broken listener and gives up on.
    if (listen(socket.fd, kernelBacklog) != 0 || !socket.StartAccepting()) return FailFromErrno();
    if (socket.Become(SocketRole::Listener)) return true;
    // Not heard of, it must not take clients either: the kernel refuses them from now on.
    const int error = errno;
    // Accepting ends before the shutdown, which would make a further accept fail with EINVAL.
    socket.StopAccepting();
    shutdown(socket.fd, SHUT_RDWR);
    socket.Become(SocketRole::Unconnected);
    platform::SetSocketError(ToWsaError(error));
    return false;
}

PlatformSocket* AcceptConnection(PlatformSocket& listener, CAsyncSocket& connected,
                                 void* lpSockAddr, int* lpSockAddrLen) {
    sockaddr_in peer{};
    const int fd = listener.TakeConnection(peer);
    if (fd < 0) return nullptr;
    platform::CopyAddressRecord(&peer, sizeof peer, lpSockAddr, lpSockAddrLen);
    // The connection starts with the listener's events and waiting mode. It gets its role in
    // StartConnection, as a separate step.
    auto* connection = new PlatformSocket(connected, fd, SOCK_STREAM, listener.events);
    connection->waits = listener.waits;
    return connection;
}

bool StartConnection(PlatformSocket& connection) {
    return Watched(connection.Become(SocketRole::Connection));
}

bool Connect(PlatformSocket& socket, uint32_t address, UINT port) {
    const sockaddr_in peer = MakeAddress(address, port);
    const bool stream = socket.type == SOCK_STREAM;
    // Success at once: for a datagram socket connect merely fixes the peer, so its role stays; a
    // stream becomes a connection.
    if (connect(socket.fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return !stream || BecomeConnected(socket);
    if (errno != EINPROGRESS) return FailFromErrno();
    // An owner that does not wait gets WSAEWOULDBLOCK, meaning under way rather than failed. The
    // role is set first, so that the end of the attempt is watched for.
    if (!socket.waits) {
        if (!socket.Become(SocketRole::Connecting)) return FailUnwatched(socket);
        return platform::FailSocket(WSAEWOULDBLOCK);
    }
    // The socket turns writable when the attempt ends, whether it succeeded or not, so readiness
    // alone proves no connection.
    if (!WaitReady(socket.fd, POLLOUT, platform::kWaitLimitMs))
        return platform::FailSocket(WSAETIMEDOUT);
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR tells how the attempt ended: for a refused one getsockopt itself returns 0 and
    // error becomes ECONNREFUSED.
    if (getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) return platform::FailSocket(ToWsaError(error));
    return BecomeConnected(socket);
}

int SendTo(PlatformSocket& socket, const void* buffer, int length, uint32_t address, UINT port,
           int flags) {
    const sockaddr_in peer = MakeAddress(address, port);
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE that would
    // end the process. Flags outside kSendFlags are dropped.
    const ssize_t sent = sendto(socket.fd, buffer, static_cast<size_t>(length),
                                MSG_DONTWAIT | MSG_NOSIGNAL | (flags & kSendFlags),
                                reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (sent < 0) return SetLastErrorFromErrno();
    return static_cast<int>(sent);
}

int Send(PlatformSocket& socket, const void* buffer, int length, int flags) {
    const ssize_t sent = send(socket.fd, buffer, static_cast<size_t>(length),
                              MSG_DONTWAIT | MSG_NOSIGNAL | (flags & kSendFlags));
    // May be less than length when the kernel's buffer has little room; the caller sends the rest.
    if (sent >= 0) return static_cast<int>(sent);
    // Space again is notified through OnSend.
    if (errno == EAGAIN && (socket.events & FD_WRITE)) {
        if (!socket.WatchWrite(true)) return SetLastErrorFromErrno();  // room never told
        return platform::FailSocketCall(WSAEWOULDBLOCK);
    }
    return SetLastErrorFromErrno();
}

bool AddressOfSocket(PlatformSocket& socket, AddressOf which, CString& rAddress, UINT& rPort) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Both calls share one signature, so one path serves either end. Without a peer getpeername
    // fails with ENOTCONN, and the outputs stay untouched.
    const auto ask = which == AddressOf::Peer ? getpeername : getsockname;
    if (ask(socket.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return FailFromErrno();
    TakeAddress(address, rAddress, rPort);
    return true;
}

}  // namespace net
