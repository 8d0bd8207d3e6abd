// CAsyncSocket: non-blocking IPv4 sockets; their events arrive as notifications.
#include <algorithm>
#include <cstring>

#include "PlatformSocket.h"

using net::SocketRole;

namespace {

BOOL Fail(int wsaError) {
    net::SetLastError(wsaError);
    return FALSE;
}

int FailCall(int wsaError) {
    net::SetLastError(wsaError);
    return SOCKET_ERROR;
}

BOOL FailFromSystem() {
    net::SetLastErrorFromSystem();
    return FALSE;
}

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)  // of mstcpip.h
#endif

// The flags both socket layers give the same meaning.
constexpr int kSendFlags = MSG_OOB | MSG_DONTROUTE;
constexpr int kReceiveFlags = MSG_OOB | MSG_PEEK;

void TakeAddress(const sockaddr_in& address, CString& rAddress, UINT& rPort) {
    char text[16];
    const int length = platform::FormatDottedAddress(address.sin_addr.S_un.S_addr, text);
    rAddress.Assign(text, static_cast<size_t>(length));
    rPort = ::ntohs(address.sin_port);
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
    if (m_impl != nullptr) return Fail(WSAEINVAL);
    if (nSocketType != SOCK_STREAM && nSocketType != SOCK_DGRAM) return Fail(WSAEINVAL);
    uint32_t localAddress = ::htonl(INADDR_ANY);
    const bool allAddresses = lpszSocketAddress == nullptr || *lpszSocketAddress == '\0';
    if (!allAddresses && !platform::ParseDottedAddress(lpszSocketAddress, localAddress))
        return Fail(WSAEINVAL);
    if (!net::EnsureSystemStarted()) return Fail(WSANOTINITIALISED);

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
        return Fail(WSAENOBUFS);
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
    if (m_impl == nullptr) return Fail(WSAENOTSOCK);
    if (::listen(m_impl->handle, nConnectionBacklog) != 0) return FailFromSystem();
    m_impl->Become(SocketRole::Listener);
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    if (m_impl == nullptr) return Fail(WSAENOTSOCK);
    m_impl->MarkRead();
    if (rConnectedSocket.m_impl != nullptr) return Fail(WSAEINVAL);
    net::PendingConnection connection{};
    if (!m_impl->TakeConnection(connection)) return FALSE;
    auto* impl = new PlatformSocket(rConnectedSocket, connection.handle, SOCK_STREAM,
                                    m_impl->events);
    if (!impl->Registered()) {
        delete impl;
        ::closesocket(connection.handle);
        return Fail(WSAENOBUFS);
    }
    if (lpSockAddr != nullptr && lpSockAddrLen != nullptr && *lpSockAddrLen > 0) {
        const int length = std::min(*lpSockAddrLen, static_cast<int>(sizeof connection.peer));
        std::memcpy(lpSockAddr, &connection.peer, static_cast<size_t>(length));
        *lpSockAddrLen = length;
    }
    impl->waits = m_impl->waits;
    Adopt(rConnectedSocket, impl);
    impl->Become(SocketRole::Connection);
    impl->PostRead();  // whatever came before it was taken
    return TRUE;
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
    if (m_impl == nullptr) return Fail(WSAENOTSOCK);
    uint32_t address = 0;
    if (!platform::ParseDottedAddress(lpszHostAddress, address)) return Fail(WSAEINVAL);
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
        return Fail(error);
    }
    if (!m_impl->waits) return Fail(WSAEWOULDBLOCK);
    if (!net::WaitReady(m_impl->handle, true, net::kWaitLimitMs)) return Fail(WSAETIMEDOUT);
    int socketError = 0;
    int length = sizeof socketError;
    ::getsockopt(m_impl->handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError),
                 &length);
    if (socketError != 0) return Fail(socketError);
    m_impl->Become(SocketRole::Connection);
    return TRUE;
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort,
                              int nFlags) {
    if (m_impl == nullptr) return FailCall(WSAENOTSOCK);
    m_impl->MarkRead();
    if (nBufLen < 0) return FailCall(WSAEFAULT);
    sockaddr_in from{};
    const int received = m_impl->TakeDatagram(lpBuf, nBufLen, (nFlags & MSG_PEEK) != 0, &from);
    if (received != SOCKET_ERROR && from.sin_family == AF_INET)
        TakeAddress(from, rSocketAddress, rSocketPort);
    return received;
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress,
                         int nFlags) {
    if (m_impl == nullptr) return FailCall(WSAENOTSOCK);
    if (nBufLen < 0) return FailCall(WSAEFAULT);
    uint32_t address = ::htonl(INADDR_BROADCAST);
    if (lpszHostAddress != nullptr && !platform::ParseDottedAddress(lpszHostAddress, address))
        return FailCall(WSAEINVAL);
    // No destination. Windows refuses both itself; under Wine, Linux would take 0.0.0.0
    // for this machine and refuse port 0 with another error.
    if (address == ::htonl(INADDR_ANY) || (nHostPort & 0xFFFF) == 0)
        return FailCall(WSAEADDRNOTAVAIL);
    const sockaddr_in peer = net::MakeAddress(address, nHostPort);
    const int sent = ::sendto(m_impl->handle, static_cast<const char*>(lpBuf), nBufLen,
                              nFlags & kSendFlags, reinterpret_cast<const sockaddr*>(&peer),
                              sizeof peer);
    if (sent == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    return sent;
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailCall(WSAENOTSOCK);
    m_impl->MarkRead();
    if (nBufLen < 0) return FailCall(WSAEFAULT);
    if (m_impl->type == SOCK_DGRAM)
        return m_impl->TakeDatagram(lpBuf, nBufLen, (nFlags & MSG_PEEK) != 0, nullptr);
    const int received =
        ::recv(m_impl->handle, static_cast<char*>(lpBuf), nBufLen, nFlags & kReceiveFlags);
    if (received == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    return received;
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailCall(WSAENOTSOCK);
    if (nBufLen < 0) return FailCall(WSAEFAULT);
    const int sent =
        ::send(m_impl->handle, static_cast<const char*>(lpBuf), nBufLen, nFlags & kSendFlags);
    if (sent != SOCKET_ERROR) return sent;
    net::SetLastErrorFromSystem();
    // Room again is notified through OnSend.
    if (CAsyncSocket::GetLastError() == WSAEWOULDBLOCK) m_impl->writeBlocked = true;
    return SOCKET_ERROR;
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort) {
    if (m_impl == nullptr) return Fail(WSAENOTSOCK);
    sockaddr_in peer{};
    int length = sizeof peer;
    if (::getpeername(m_impl->handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return FailFromSystem();
    TakeAddress(peer, rPeerAddress, rPeerPort);
    return TRUE;
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort) {
    if (m_impl == nullptr) return Fail(WSAENOTSOCK);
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
