// CAsyncSocket: non-blocking IPv4 sockets; their events arrive as notifications. The checks
// of every call are made here; what the system does of it, by the layer's PlatformSocket.
#include "SystemCalls.h"
#include "SystemNames.h"
#include "core/socket/Arguments.h"

using platform::FailSocket;
using platform::FailSocketCall;

namespace {

// Ties the object to its open socket. The other methods take a non-null m_impl as the sign that
// the socket is open, so both members are set together here and cleared together in Close.
void Adopt(CAsyncSocket& socket, PlatformSocket* impl) {
    socket.m_impl = impl;
    socket.m_hSocket = net::HandleOf(*impl);
}

// A socket the system refused to start watching: it is closed, the call fails.
BOOL FailUnstarted(CAsyncSocket& socket) {
    // Saved before Close, so that the caller gets the reason for the refusal whatever closing does
    // to the thread's error.
    const int error = CAsyncSocket::GetLastError();
    socket.Close();
    return FailSocket(error);
}

}  // namespace

CAsyncSocket::CAsyncSocket() = default;

// Closes a socket that is still open and does nothing after an earlier Close. A Close of a derived
// class is not run from here.
CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent,
                          LPCTSTR lpszSocketAddress) {
    uint32_t localAddress = 0;
    if (const int error = platform::CreateError(m_impl != nullptr, nSocketType,
                                                lpszSocketAddress, localAddress))
        return FailSocket(error);
    PlatformSocket* impl =
        net::OpenSocket(*this, localAddress, nSocketPort, nSocketType, lEvent);
    if (impl == nullptr) return FALSE;
    // The object adopts the socket before it is watched, so m_impl is already set when watching
    // begins. It also lets FailUnstarted close the socket through the object, which is then ready
    // for another Create.
    Adopt(*this, impl);
    return net::StartSocket(*impl) ? TRUE : FailUnstarted(*this);
}

void CAsyncSocket::Close() {
    if (m_impl == nullptr) return;
    PlatformSocket* impl = m_impl;
    // Both members are cleared before the socket goes, so the object already reads as closed while
    // CloseSocket runs, and a second Close in that time returns at once.
    m_impl = nullptr;
    m_hSocket = INVALID_SOCKET;
    net::CloseSocket(impl);
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    return net::Listen(*m_impl, nConnectionBacklog) ? TRUE : FALSE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr, int* lpSockAddrLen) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    // Comes before the check of rConnectedSocket, so a call refused with WSAEINVAL has marked the
    // read too. When it returns false, no error is set at this point.
    if (!m_impl->MarkRead()) return FALSE;
    // The target must be closed: adopting a connection would overwrite its m_impl and lose the
    // socket it holds.
    if (rConnectedSocket.m_impl != nullptr) return FailSocket(WSAEINVAL);
    PlatformSocket* connection =
        net::AcceptConnection(*m_impl, rConnectedSocket, lpSockAddr, lpSockAddrLen);
    if (connection == nullptr) return FALSE;
    // From here rConnectedSocket owns the connection. If the start fails, only that connection is
    // closed and the listener stays open.
    Adopt(rConnectedSocket, connection);
    // Unwatched, the client sees its connection end; the caller hears why.
    return net::StartConnection(*connection) ? TRUE : FailUnstarted(rConnectedSocket);
}

BOOL CAsyncSocket::Connect(LPCTSTR lpszHostAddress, UINT nHostPort) {
    uint32_t address = 0;
    // Using m_impl below relies on ConnectError returning an error for a socket that is not open.
    if (const int error = platform::ConnectError(m_impl != nullptr, lpszHostAddress, address))
        return FailSocket(error);
    return net::Connect(*m_impl, address, nHostPort) ? TRUE : FALSE;
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort,
                              int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    if (!m_impl->MarkRead()) return SOCKET_ERROR;
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    sockaddr_in from{};
    const int received = m_impl->ReadDatagram(lpBuf, nBufLen, nFlags, &from);
    if (received != SOCKET_ERROR && from.sin_family == AF_INET)
        net::TakeAddress(from, rSocketAddress, rSocketPort);
    return received;
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress,
                         int nFlags) {
    uint32_t address = 0;
    // Also fills address in network order, whereas nHostPort is handed on as the caller gave it.
    if (const int error = platform::SendToError(m_impl != nullptr, nBufLen, nHostPort,
                                                lpszHostAddress, address))
        return FailSocketCall(error);
    return net::SendTo(*m_impl, lpBuf, nBufLen, address, nHostPort, nFlags);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_impl == nullptr) return FailSocketCall(WSAENOTSOCK);
    if (!m_impl->MarkRead()) return SOCKET_ERROR;
    if (nBufLen < 0) return FailSocketCall(WSAEFAULT);
    if (m_impl->type == SOCK_DGRAM) return m_impl->ReadDatagram(lpBuf, nBufLen, nFlags, nullptr);
    return m_impl->ReadStream(lpBuf, nBufLen, nFlags);
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    // One check covers both the open state and the length; unlike Receive, sending does not call
    // MarkRead.
    if (const int error = platform::TransferError(m_impl != nullptr, nBufLen))
        return FailSocketCall(error);
    return net::Send(*m_impl, lpBuf, nBufLen, nFlags);
}

BOOL CAsyncSocket::GetPeerName(CString& rPeerAddress, UINT& rPeerPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    const bool told = net::AddressOfSocket(*m_impl, net::AddressOf::Peer, rPeerAddress, rPeerPort);
    return told ? TRUE : FALSE;
}

BOOL CAsyncSocket::GetSockName(CString& rSocketAddress, UINT& rSocketPort) {
    if (m_impl == nullptr) return FailSocket(WSAENOTSOCK);
    const bool told =
        net::AddressOfSocket(*m_impl, net::AddressOf::Local, rSocketAddress, rSocketPort);
    return told ? TRUE : FALSE;
}

// The default notifications ignore the event and its error code. They read, accept and close
// nothing, so a class that needs a reaction has to supply its own.
void CAsyncSocket::OnReceive(int /*nErrorCode*/) {}
void CAsyncSocket::OnSend(int /*nErrorCode*/) {}
void CAsyncSocket::OnOutOfBandData(int /*nErrorCode*/) {}
void CAsyncSocket::OnAccept(int /*nErrorCode*/) {}
void CAsyncSocket::OnConnect(int /*nErrorCode*/) {}
void CAsyncSocket::OnClose(int /*nErrorCode*/) {}
