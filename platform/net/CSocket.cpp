// CSocket: Accept, Receive and Send wait for the connection, each for a bounded time,
// without running the event loop.
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "PlatformSocket.h"
#include "SocketIo.h"

namespace {

using Clock = std::chrono::steady_clock;

int FailCall(int wsaError) {
    net::SetLastError(wsaError);
    return SOCKET_ERROR;
}

int MillisecondsLeft(Clock::duration waited) {
    const auto limit = std::chrono::milliseconds(net::kWaitLimitMs);
    if (waited >= limit) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - waited);
    return static_cast<int>(left.count()) + 1;  // rounded up: a wait of 0 would spin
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
    if (!net::WaitReady(m_impl->fd, POLLIN, net::kWaitLimitMs)) {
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
    const auto* bytes = static_cast<const char*>(lpBuf);
    const int flags = MSG_DONTWAIT | MSG_NOSIGNAL | (nFlags & net::kSendFlags);
    int sent = 0;
    Clock::duration waited{};  // all the waits of this call together
    while (sent < nBufLen) {
        const ssize_t taken =
            send(m_impl->fd, bytes + sent, static_cast<size_t>(nBufLen - sent), flags);
        if (taken >= 0) {
            sent += static_cast<int>(taken);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return net::SetLastErrorFromErrno();
        const int leftMs = MillisecondsLeft(waited);
        const Clock::time_point start = Clock::now();
        if (leftMs == 0 || !net::WaitReady(m_impl->fd, POLLOUT, leftMs))
            return FailCall(WSAETIMEDOUT);
        waited += Clock::now() - start;
    }
    return sent;
}
