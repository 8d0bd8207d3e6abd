// CSocket: Accept and Receive wait for the connection up to kWaitLimitMs, without running
// the event loop; Send on a connection never waits: what the kernel cannot take at once
// is queued and written as the peer reads.
#include <poll.h>

#include <cerrno>

#include "PlatformSocket.h"
#include "SocketIo.h"

namespace {

int FailCall(int wsaError) {
    net::SetLastError(wsaError);
    return SOCKET_ERROR;
}

}  // namespace

const CRuntimeClass CSocket::classCSocket = {"CSocket", &CObject::classCObject};

const CRuntimeClass* CSocket::GetRuntimeClass() const { return &classCSocket; }

CSocket::CSocket() = default;

CSocket::~CSocket() = default;

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, LPCTSTR lpszSocketAddress) {
    const long everyEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    if (!CAsyncSocket::Create(nSocketPort, nSocketType, everyEvent, lpszSocketAddress))
        return FALSE;
    m_impl->waits = true;
    return TRUE;
}

BOOL CSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    if (CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen)) return TRUE;
    if (GetLastError() != WSAEWOULDBLOCK) return FALSE;
    if (!m_impl->WaitForConnection(net::kWaitLimitMs)) {
        net::SetLastError(WSAETIMEDOUT);
        return FALSE;
    }
    return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    const int received = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    if (received != SOCKET_ERROR || GetLastError() != WSAEWOULDBLOCK) return received;
    if (!net::WaitReady(m_impl->fd, POLLIN, net::kWaitLimitMs)) return FailCall(WSAETIMEDOUT);
    return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailCall(WSAENOTSOCK);
    if (nBufLen < 0) return FailCall(WSAEFAULT);
    if (m_impl->type != SOCK_STREAM) return CAsyncSocket::Send(lpBuf, nBufLen, nFlags);
    if (m_impl->role != net::SocketRole::Connection) return FailCall(WSAENOTCONN);
    net::SendQueue& queue = m_impl->output;
    const auto length = static_cast<size_t>(nBufLen);
    if (!queue.Fits(length)) return FailCall(WSAENOBUFS);
    const auto* bytes = static_cast<const char*>(lpBuf);
    size_t written = 0;
    if (queue.Empty()) {
        // Nothing waits before it: what the kernel takes now goes out now, with the flags.
        const int flags = MSG_DONTWAIT | MSG_NOSIGNAL | (nFlags & net::kSendFlags);
        while (written < length) {
            const ssize_t taken = send(m_impl->fd, bytes + written, length - written, flags);
            if (taken >= 0) {
                written += static_cast<size_t>(taken);
                continue;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return net::SetLastErrorFromErrno();
        }
    }
    if (written < length) {
        // A rest that would never be written: the connection ends, the call fails.
        if (!m_impl->WatchWrite(true)) {
            const int error = errno;
            shutdown(m_impl->fd, SHUT_RDWR);
            return FailCall(net::ToWsaError(error));
        }
        queue.Append(bytes + written, length - written);  // fits: checked above
    }
    return nBufLen;
}
