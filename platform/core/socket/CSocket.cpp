// CSocket: Accept and Receive wait for the connection up to kWaitLimitMs, without running
// the event loop; Send on a connection never waits: what the system cannot take at once
// is queued and written as the peer reads.
#include "SystemCalls.h"
#include "core/socket/Arguments.h"

using platform::FailSocketCall;

const CRuntimeClass CSocket::classCSocket = {"CSocket", &CObject::classCObject};

const CRuntimeClass* CSocket::GetRuntimeClass() const { return &classCSocket; }

CSocket::CSocket() = default;

CSocket::~CSocket() = default;

BOOL CSocket::Create(UINT nSocketPort, int nSocketType, LPCTSTR lpszSocketAddress) {
    const long everyEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    if (!CAsyncSocket::Create(nSocketPort, nSocketType, everyEvent, lpszSocketAddress))
        return FALSE;
    // Set after the base Create has succeeded, since m_impl exists only from then on.
    m_impl->waits = true;
    return TRUE;
}

BOOL CSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    // Tries at once, waits only if no connection is there, then tries once more. The second result
    // is final, even if it is WSAEWOULDBLOCK again.
    if (CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen)) return TRUE;
    if (GetLastError() != WSAEWOULDBLOCK) return FALSE;
    // A closed socket has already failed with WSAENOTSOCK, so m_impl is not null here.
    if (!net::WaitForConnection(*m_impl, platform::kWaitLimitMs)) return platform::FailSocket(WSAETIMEDOUT);
    return CAsyncSocket::Accept(rConnectedSocket, lpSockAddr, lpSockAddrLen);
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    const int received = CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
    // A count of 0 is a result too and returns without waiting; so does any error other than
    // WSAEWOULDBLOCK.
    if (received != SOCKET_ERROR || GetLastError() != WSAEWOULDBLOCK) return received;
    if (!net::WaitForData(*m_impl, platform::kWaitLimitMs)) return FailSocketCall(WSAETIMEDOUT);
    return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (const int error = platform::TransferError(m_impl != nullptr, nBufLen))
        return FailSocketCall(error);
    // Only stream sockets use the queue; a datagram goes straight to the base class.
    if (m_impl->type != SOCK_STREAM) return CAsyncSocket::Send(lpBuf, nBufLen, nFlags);
    if (m_impl->Role() != net::SocketRole::Connection) return FailSocketCall(WSAENOTCONN);
    const auto length = static_cast<size_t>(nBufLen);
    // The whole length must fit before anything goes out, so a call refused with WSAENOBUFS has
    // sent no part of its bytes.
    if (!m_impl->output.Fits(length)) return FailSocketCall(WSAENOBUFS);
    if (!net::SendOrQueue(*m_impl, static_cast<const char*>(lpBuf), length, nFlags)) return SOCKET_ERROR;
    // Reports the full length even when some bytes are still queued, so success does not mean they
    // have left.
    return nBufLen;
}
