// CAsyncSocket: non-blocking IPv4 sockets; readiness arrives as notifications.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "PlatformSocket.h"
#include "SocketIo.h"
#include "core/SocketCalls.h"

using net::kSendFlags;
using net::MakeAddress;
using net::SocketRole;

namespace {

using platform::FailSocket;
using platform::FailSocketCall;

BOOL FailFromErrno() {
    net::SetLastErrorFromErrno();
    return FALSE;
}

// A connect whose end cannot be heard of: the connection is ended, the call fails.
BOOL FailUnwatched(PlatformSocket& socket) {
    const int error = errno;
    shutdown(socket.fd, SHUT_RDWR);
    socket.Become(SocketRole::Unconnected);
    return FailSocket(net::ToWsaError(error));
}

bool BecomeConnected(PlatformSocket& socket) {
    return socket.Become(SocketRole::Connection) || FailUnwatched(socket);
}

void TakeAddress(const sockaddr_in& address, CString& rAddress, UINT& rPort) {
    platform::TakeAddress(address.sin_addr.s_addr, address.sin_port, rAddress, rPort);
}

}  // namespace

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent,
                          LPCTSTR lpszSocketAddress) {
    uint32_t localAddress = 0;
    if (const int error = platform::CreateError(m_impl != nullptr, nSocketType,
                                                lpszSocketAddress, localAddress))
        return FailSocket(error);

    const int fd = socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailFromErrno();
    if (nSocketType == SOCK_STREAM) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    } else {
        // Room for a burst of datagrams while the window is busy drawing (as much of it as
        // the system allows).
        const int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    const sockaddr_in local = MakeAddress(localAddress, nSocketPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        return FailSocket(net::ToWsaError(error));
    }
    m_impl = new PlatformSocket(*this, fd, nSocketType, lEvent);
    m_hSocket = fd;
    if (m_impl->Become(nSocketType == SOCK_DGRAM ? SocketRole::Datagram : SocketRole::Unconnected))
        return TRUE;
    const int error = errno;
    Close();
    return FailSocket(net::ToWsaError(error));
}

void CAsyncSocket::Close() {
    if (m_impl == nullptr) return;
    PlatformSocket* impl = m_impl;
    m_impl = nullptr;
    m_hSocket = INVALID_SOCKET;
    const int fd = impl->fd;
    delete impl;
    ::close(fd);
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    const int backlog = std::max(nConnectionBacklog, net::Acceptor::kKernelBacklog);
    if (listen(m_impl->fd, backlog) != 0 || !m_impl->StartAccepting())
        return FailFromErrno();
    if (m_impl->Become(SocketRole::Listener)) return TRUE;
    // Not heard of, it must not take clients either: the kernel refuses them from now on.
    const int error = errno;
    m_impl->acceptor.reset();
    shutdown(m_impl->fd, SHUT_RDWR);
    m_impl->Become(SocketRole::Unconnected);
    return FailSocket(net::ToWsaError(error));
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    if (!m_impl->MarkRead()) return FailFromErrno();
    if (rConnectedSocket.m_impl != nullptr) return FailSocket(WSAEINVAL);
    sockaddr_in peer{};
    const int fd = m_impl->TakeConnection(peer);
    if (fd < 0) return FALSE;
    platform::CopyAddressRecord(&peer, sizeof peer, lpSockAddr, lpSockAddrLen);
    auto* connection = new PlatformSocket(rConnectedSocket, fd, SOCK_STREAM, m_impl->events);
    connection->waits = m_impl->waits;
    rConnectedSocket.m_impl = connection;
    rConnectedSocket.m_hSocket = fd;
    if (connection->Become(SocketRole::Connection)) return TRUE;
    // The client sees its connection end; the caller hears why.
    const int error = errno;
    rConnectedSocket.Close();
    return FailSocket(net::ToWsaError(error));
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
    uint32_t address = 0;
    if (const int error = platform::ConnectError(m_impl != nullptr, lpszHostAddress, address))
        return FailSocket(error);
    const sockaddr_in peer = MakeAddress(address, nHostPort);
    const bool stream = m_impl->type == SOCK_STREAM;
    if (connect(m_impl->fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return !stream || BecomeConnected(*m_impl) ? TRUE : FALSE;
    if (errno != EINPROGRESS) return FailFromErrno();
    if (!m_impl->waits) {
        if (!m_impl->Become(SocketRole::Connecting)) return FailUnwatched(*m_impl);
        return FailSocket(WSAEWOULDBLOCK);
    }
    if (!net::WaitReady(m_impl->fd, POLLOUT, platform::kWaitLimitMs)) return FailSocket(WSAETIMEDOUT);
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_impl->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) return FailSocket(net::ToWsaError(error));
    return BecomeConnected(*m_impl) ? TRUE : FALSE;
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort,
                              int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    if (!m_impl->MarkRead()) return net::SetLastErrorFromErrno();
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    sockaddr_in from{};
    const int received = m_impl->ReadDatagram(lpBuf, nBufLen, nFlags, &from);
    if (received != SOCKET_ERROR && from.sin_family == AF_INET)
        TakeAddress(from, rSocketAddress, rSocketPort);
    return received;
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress,
                         int nFlags) {
    uint32_t address = 0;
    if (const int error = platform::SendToError(m_impl != nullptr, nBufLen, nHostPort,
                                                lpszHostAddress, address))
        return FailSocketCall(error);
    const sockaddr_in peer = MakeAddress(address, nHostPort);
    const ssize_t sent = sendto(m_impl->fd, lpBuf, static_cast<size_t>(nBufLen),
                                MSG_DONTWAIT | MSG_NOSIGNAL | (nFlags & kSendFlags),
                                reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    if (sent < 0) return net::SetLastErrorFromErrno();
    return static_cast<int>(sent);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    if (!m_impl->MarkRead()) return net::SetLastErrorFromErrno();
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    if (m_impl->type == SOCK_DGRAM) return m_impl->ReadDatagram(lpBuf, nBufLen, nFlags, nullptr);
    return m_impl->ReadStream(lpBuf, nBufLen, nFlags);
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (const int error = platform::TransferError(m_impl != nullptr, nBufLen))
        return FailSocketCall(error);
    const ssize_t sent = send(m_impl->fd, lpBuf, static_cast<size_t>(nBufLen),
                              MSG_DONTWAIT | MSG_NOSIGNAL | (nFlags & kSendFlags));
    if (sent >= 0) return static_cast<int>(sent);
    // Space again is notified through OnSend.
    if (errno == EAGAIN && (m_impl->events & FD_WRITE)) {
        if (!m_impl->WatchWrite(true)) return net::SetLastErrorFromErrno();  // room never told
        return FailSocketCall(WSAEWOULDBLOCK);
    }
    return net::SetLastErrorFromErrno();
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_impl->fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return FailFromErrno();
    TakeAddress(peer, rPeerAddress, rPeerPort);
    return TRUE;
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_impl->fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return FailFromErrno();
    TakeAddress(local, rSocketAddress, rSocketPort);
    return TRUE;
}

void CAsyncSocket::OnReceive(int /*nErrorCode*/) {}
void CAsyncSocket::OnSend(int /*nErrorCode*/) {}
void CAsyncSocket::OnOutOfBandData(int /*nErrorCode*/) {}
void CAsyncSocket::OnAccept(int /*nErrorCode*/) {}
void CAsyncSocket::OnConnect(int /*nErrorCode*/) {}
void CAsyncSocket::OnClose(int /*nErrorCode*/) {}
