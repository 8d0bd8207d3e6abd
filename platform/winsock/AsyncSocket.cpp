// CAsyncSocket: non-blocking IPv4 sockets; their events arrive as notifications.
#include "PlatformSocket.h"
#include "SocketIo.h"
#include "core/SocketCalls.h"

using net::kReceiveFlags;
using net::kSendFlags;
using net::SocketRole;

namespace {

using platform::FailSocket;
using platform::FailSocketCall;

BOOL FailFromSystem() {
    net::SetLastErrorFromSystem();
    return FALSE;
}

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)  // of mstcpip.h
#endif

void TakeAddress(const sockaddr_in& address, CString& rAddress, UINT& rPort) {
    platform::TakeAddress(address.sin_addr.S_un.S_addr, address.sin_port, rAddress, rPort);
}

// Room for a burst of datagrams while the window is busy drawing, as on Linux; and no
// "connection reset" from an earlier datagram that found no listener (Windows reports it
// on the next read, Linux does not).
void PrepareDatagramSocket(WinSOCKET handle) {
    const int size = 4 << 20;
    ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    BOOL reportReset = FALSE;
    WinDWORD returned = 0;
    ::WSAIoctl(handle, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned,
               nullptr, nullptr);
}

void Adopt(CAsyncSocket& socket, PlatformSocket* impl) {
    socket.m_impl = impl;
    socket.m_hSocket = static_cast<SOCKET>(impl->handle);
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
    if (!net::EnsureSystemStarted()) return FailSocket(WSANOTINITIALISED);

    const WinSOCKET handle = ::socket(AF_INET, nSocketType, 0);
    if (handle == net::kNoSocket) return FailFromSystem();
    u_long nonBlocking = 1;
    ::ioctlsocket(handle, FIONBIO, &nonBlocking);
    if (nSocketType == SOCK_DGRAM) PrepareDatagramSocket(handle);
    const sockaddr_in local = net::MakeAddress(localAddress, nSocketPort);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        net::SetLastErrorFromSystem();
        ::closesocket(handle);
        return FALSE;
    }
    auto* impl = new PlatformSocket(*this, handle, nSocketType, lEvent);
    if (!impl->Registered()) {
        delete impl;
        ::closesocket(handle);
        return FailSocket(WSAENOBUFS);
    }
    Adopt(*this, impl);
    impl->Become(nSocketType == SOCK_DGRAM ? SocketRole::Datagram : SocketRole::Unconnected);
    return TRUE;
}

void CAsyncSocket::Close() {
    if (m_impl == nullptr) return;
    PlatformSocket* impl = m_impl;
    m_impl = nullptr;
    m_hSocket = INVALID_SOCKET;
    const WinSOCKET handle = impl->handle;
    delete impl;
    ::closesocket(handle);
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    if (::listen(m_impl->handle, nConnectionBacklog) != 0) return FailFromSystem();
    m_impl->Become(SocketRole::Listener);
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    m_impl->MarkRead();
    if (rConnectedSocket.m_impl != nullptr) return FailSocket(WSAEINVAL);
    net::PendingConnection connection{};
    if (!m_impl->TakeConnection(connection)) return FALSE;
    auto* impl = new PlatformSocket(rConnectedSocket, connection.handle, SOCK_STREAM,
                                    m_impl->events);
    if (!impl->Registered()) {
        delete impl;
        ::closesocket(connection.handle);
        return FailSocket(WSAENOBUFS);
    }
    platform::CopyAddressRecord(&connection.peer, sizeof connection.peer, lpSockAddr,
                                lpSockAddrLen);
    impl->waits = m_impl->waits;
    Adopt(rConnectedSocket, impl);
    impl->Become(SocketRole::Connection);
    impl->PostRead();  // whatever came before it was taken
    return TRUE;
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
    uint32_t address = 0;
    if (const int error = platform::ConnectError(m_impl != nullptr, lpszHostAddress, address))
        return FailSocket(error);
    const sockaddr_in peer = net::MakeAddress(address, nHostPort);
    const bool stream = m_impl->type == SOCK_STREAM;
    if (!m_impl->waits && stream) m_impl->Become(SocketRole::Connecting);
    if (::connect(m_impl->handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        if (stream) m_impl->Become(SocketRole::Connection);
        return TRUE;
    }
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        if (stream) m_impl->Become(SocketRole::Unconnected);
        return FailSocket(error);
    }
    if (!m_impl->waits) return FailSocket(WSAEWOULDBLOCK);
    if (!net::WaitReady(m_impl->handle, true, platform::kWaitLimitMs)) return FailSocket(WSAETIMEDOUT);
    int socketError = 0;
    int length = sizeof socketError;
    ::getsockopt(m_impl->handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError),
                 &length);
    if (socketError != 0) return FailSocket(socketError);
    m_impl->Become(SocketRole::Connection);
    return TRUE;
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort,
                              int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    m_impl->MarkRead();
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    sockaddr_in from{};
    const int received = m_impl->TakeDatagram(lpBuf, nBufLen, (nFlags & MSG_PEEK) != 0, &from);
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
    const sockaddr_in peer = net::MakeAddress(address, nHostPort);
    const int sent = ::sendto(m_impl->handle, static_cast<const char*>(lpBuf), nBufLen,
                              nFlags & kSendFlags, reinterpret_cast<const sockaddr*>(&peer),
                              sizeof peer);
    if (sent == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    return sent;
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    m_impl->MarkRead();
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    if (m_impl->type == SOCK_DGRAM)
        return m_impl->TakeDatagram(lpBuf, nBufLen, (nFlags & MSG_PEEK) != 0, nullptr);
    const int received =
        ::recv(m_impl->handle, static_cast<char*>(lpBuf), nBufLen, nFlags & kReceiveFlags);
    if (received == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    return received;
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (const int error = platform::TransferError(m_impl != nullptr, nBufLen))
        return FailSocketCall(error);
    const int sent =
        ::send(m_impl->handle, static_cast<const char*>(lpBuf), nBufLen, nFlags & kSendFlags);
    if (sent != SOCKET_ERROR) return sent;
    net::SetLastErrorFromSystem();
    // Room again is notified through OnSend.
    if (CAsyncSocket::GetLastError() == WSAEWOULDBLOCK) m_impl->writeBlocked = true;
    return SOCKET_ERROR;
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    sockaddr_in peer{};
    int length = sizeof peer;
    if (::getpeername(m_impl->handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return FailFromSystem();
    TakeAddress(peer, rPeerAddress, rPeerPort);
    return TRUE;
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(m_impl->handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return FailFromSystem();
    TakeAddress(local, rSocketAddress, rSocketPort);
    return TRUE;
}

void CAsyncSocket::OnReceive(int /*nErrorCode*/) {}
void CAsyncSocket::OnSend(int /*nErrorCode*/) {}
void CAsyncSocket::OnOutOfBandData(int /*nErrorCode*/) {}
void CAsyncSocket::OnAccept(int /*nErrorCode*/) {}
void CAsyncSocket::OnConnect(int /*nErrorCode*/) {}
void CAsyncSocket::OnClose(int /*nErrorCode*/) {}
