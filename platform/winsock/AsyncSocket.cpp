// The system's side of CAsyncSocket's calls: non-blocking Windows Sockets.
#include "SocketIo.h"
#include "core/socket/Arguments.h"
#include "core/socket/SystemCalls.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)  // of mstcpip.h
#endif

namespace net {

namespace {

// Sets the error from the system's; false for the call to return.
bool FailFromSystem() {
    SetLastErrorFromSystem();
    return false;
}

// Room for a burst of datagrams while the window is busy drawing, as on Linux; and no
// "connection reset" from an earlier datagram that found no listener (Windows reports it
// on the next read, Linux does not).
void PrepareDatagramSocket(WinSOCKET handle) {
    // 4 << 20 is 4194304 bytes. The result is not looked at: if the system refuses, the socket
    // works on with its default size.
    const int size = 4 << 20;
    ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    BOOL reportReset = FALSE;
    WinDWORD returned = 0;
    ::WSAIoctl(handle, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned,
               nullptr, nullptr);
}

// A socket of the layer's, or nullptr (WSAENOBUFS, the handle closed) if the layer has no
// window for its messages.
PlatformSocket* Register(CAsyncSocket& owner, WinSOCKET handle, int type, long events) {
    auto* socket = new PlatformSocket(owner, handle, type, events);
    if (socket->Registered()) return socket;
    delete socket;
    ::closesocket(handle);
    // Set after closesocket, which could otherwise leave an error of its own in its place.
    platform::SetSocketError(WSAENOBUFS);
    return nullptr;
}

}  // namespace

// The socket comes back bound but without a role, so no events are asked for yet; StartSocket does
// that through Become.
PlatformSocket* OpenSocket(CAsyncSocket& owner, uint32_t localAddress, UINT port, int type,
                           long events) {
    if (!EnsureSystemStarted()) {
        platform::SetSocketError(WSANOTINITIALISED);
        return nullptr;
    }
    const WinSOCKET handle = ::socket(AF_INET, type, 0);
    if (handle == kNoSocket) {
        SetLastErrorFromSystem();
        return nullptr;
    }
    // The read-ahead and accept-ahead loops run until a call finds nothing; on a blocking socket
    // that last call would halt the window's thread.
    u_long nonBlocking = 1;
    ::ioctlsocket(handle, FIONBIO, &nonBlocking);
    if (type == SOCK_DGRAM) PrepareDatagramSocket(handle);
    const sockaddr_in local = MakeAddress(localAddress, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // The error is taken before closesocket can replace it.
        SetLastErrorFromSystem();
        ::closesocket(handle);
        return nullptr;
    }
    return Register(owner, handle, type, events);
}

void CloseSocket(PlatformSocket* socket) {
    // Copied because the delete takes the member with it. The handle is closed last: the
    // destructor still stops the reader and cancels the events on it, and once closed its value
    // may be given to a new socket.
    const WinSOCKET handle = socket->handle;
    delete socket;
    ::closesocket(handle);
}

SOCKET HandleOf(const PlatformSocket& socket) { return static_cast<SOCKET>(socket.handle); }

bool StartSocket(PlatformSocket& socket) {
    // A datagram socket can read at once; a stream socket asks for no events until it listens or
    // connects.
    socket.Become(socket.type == SOCK_DGRAM ? SocketRole::Datagram : SocketRole::Unconnected);
    return true;
}

bool Listen(PlatformSocket& socket, int backlog) {
    if (::listen(socket.handle, backlog) != 0) return FailFromSystem();
    socket.Become(SocketRole::Listener);
    return true;
}

PlatformSocket* AcceptConnection(PlatformSocket& listener, CAsyncSocket& connected,
                                 void* lpSockAddr, int* lpSockAddrLen) {
    PendingConnection taken{};
    // May be a connection accepted ahead of this call. On failure TakeConnection has already set
    // the error.
    if (!listener.TakeConnection(taken)) return nullptr;
    // The connection takes over the listener's event mask, and its waits below. If it cannot be
    // registered, Register closes the handle and the peer loses the connection.
    PlatformSocket* connection = Register(connected, taken.handle, SOCK_STREAM, listener.events);
    if (connection == nullptr) return nullptr;
    platform::CopyAddressRecord(&taken.peer, sizeof taken.peer, lpSockAddr, lpSockAddrLen);
    connection->waits = listener.waits;
    return connection;
}

bool StartConnection(PlatformSocket& connection) {
    connection.Become(SocketRole::Connection);
    // If nothing came, the extra message does no harm: the peek in DeliverStream finds no data and
    // returns.
    connection.PostRead();  // whatever came before it was taken
    return true;
}

// A datagram socket is done at once. A stream socket that does not wait returns WSAEWOULDBLOCK and
// is finished by FD_CONNECT; one that waits stays here until the attempt ends or the limit passes.
bool Connect(PlatformSocket& socket, uint32_t address, UINT port) {
    const sockaddr_in peer = MakeAddress(address, port);
    const bool stream = socket.type == SOCK_STREAM;
    // Set before the call, since FD_CONNECT is asked for and accepted only in this role. A waiting
    // socket skips it and learns the outcome below.
    if (!socket.waits && stream) socket.Become(SocketRole::Connecting);
    if (::connect(socket.handle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        if (stream) socket.Become(SocketRole::Connection);
        return true;
    }
    // Read at once: Become makes system calls that could change it.
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        if (stream) socket.Become(SocketRole::Unconnected);
        return platform::FailSocket(error);
    }
    if (!socket.waits) return platform::FailSocket(WSAEWOULDBLOCK);
    if (!WaitReady(socket.handle, true, platform::kWaitLimitMs))
        return platform::FailSocket(WSAETIMEDOUT);
    // Readiness says only that the attempt is over; SO_ERROR tells how it went, 0 for connected.
    int socketError = 0;
    int length = sizeof socketError;
    ::getsockopt(socket.handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError),
                 &length);
    if (socketError != 0) return platform::FailSocket(socketError);
    socket.Become(SocketRole::Connection);
    return true;
}

int SendTo(PlatformSocket& socket, const void* buffer, int length, uint32_t address, UINT port,
           int flags) {
    const sockaddr_in peer = MakeAddress(address, port);
    const int sent = ::sendto(socket.handle, static_cast<const char*>(buffer), length,
                              flags & kSendFlags, reinterpret_cast<const sockaddr*>(&peer),
                              sizeof peer);
    if (sent == SOCKET_ERROR) return SetLastErrorFromSystem();
    return sent;
}

int Send(PlatformSocket& socket, const void* buffer, int length, int flags) {
    // The system may take fewer bytes than given; that count is returned as it is, and the rest is
    // the caller's to send.
    const int sent =
        ::send(socket.handle, static_cast<const char*>(buffer), length, flags & kSendFlags);
    if (sent != SOCKET_ERROR) return sent;
    SetLastErrorFromSystem();
    // Room again is notified through OnSend.
    if (CAsyncSocket::GetLastError() == WSAEWOULDBLOCK) socket.NoteSendBlocked();
    return SOCKET_ERROR;
}

bool AddressOfSocket(PlatformSocket& socket, AddressOf which, CString& rAddress, UINT& rPort) {
    sockaddr_in address{};
    int length = sizeof address;
    const auto ask = which == AddressOf::Peer ? ::getpeername : ::getsockname;
    if (ask(socket.handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return FailFromSystem();
    TakeAddress(address, rAddress, rPort);
    return true;
}

}  // namespace net
