// CSocket: Accept and Receive wait for the connection for a bounded time, without running
// the message loop; Send on a connection never waits: what the system cannot take at once
// is queued and written as the peer reads.
#include "PlatformSocket.h"

namespace {

int FailCall(int wsaError) {
    net::SetLastError(wsaError);
    return SOCKET_ERROR;
}

}  // namespace

namespace net {

bool WaitReady(WinSOCKET handle, bool forWriting, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handle, &ready);
    FD_SET(handle, &failed);  // a connect that fails is told here
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int result = ::select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr,
                                forWriting ? &failed : nullptr, &timeout);
    return result > 0;
}

}  // namespace net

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
    if (!net::WaitReady(m_impl->handle, false, net::kWaitLimitMs)) {
        net::SetLastError(WSAETIMEDOUT);
        return FALSE;
    }
    return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    const int received = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    if (received != SOCKET_ERROR || GetLastError() != WSAEWOULDBLOCK) return received;
    const bool ready = m_impl->reader ? m_impl->reader->WaitForDatagram(net::kWaitLimitMs)
                                      : net::WaitReady(m_impl->handle, false, net::kWaitLimitMs);
    if (!ready) return FailCall(WSAETIMEDOUT);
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
        // Nothing waits before it: what the system takes now goes out now, with the flags.
        const int flags = nFlags & (MSG_OOB | MSG_DONTROUTE);
        while (written < length) {
            const int taken = ::send(m_impl->handle, bytes + written,
                                     static_cast<int>(length - written), flags);
            if (taken != SOCKET_ERROR) {
                written += static_cast<size_t>(taken);
                continue;
            }
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            if (error == WSAEWOULDBLOCK) break;  // FD_WRITE comes when there is room
            return FailCall(error);
        }
    }
    // The rest goes out on FD_WRITE, after what waits already; the owner hears of room
    // once all of it is written.
    if (written < length) {
        queue.Append(bytes + written, length - written);  // fits: checked above
        m_impl->writeBlocked = true;
    }
    return nBufLen;
}
