// Socket services: Windows Sockets' calls and the socket classes, over the system's sockets
// (POSIX, or Windows Sockets). Notifications arrive on the window thread, one at a time.
#pragma once

#include "platform/CString.h"
#include "platform/Object.h"
#include "platform/Types.h"

#ifndef SOCK_STREAM
#define SOCK_STREAM 1
#endif
#ifndef SOCK_DGRAM
#define SOCK_DGRAM 2
#endif

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20

#define SOCKET_ERROR (-1)

// Error codes as the socket layer reports them.
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001

typedef intptr_t SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(-1))

namespace winsock {

typedef uint32_t u_long;
typedef uint16_t u_short;

struct in_addr {
    u_long s_addr;  // network byte order
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // ends with nullptr
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
typedef WSADATA* LPWSADATA;

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
int gethostname(char* name, int namelen);
// This machine's IPv4 interface addresses for its own host name.
hostent* gethostbyname(const char* name);
char* inet_ntoa(in_addr in);
u_long inet_addr(const char* cp);  // 0xFFFFFFFF for text that is no dotted address
u_long ntohl(u_long netlong);
u_long htonl(u_long hostlong);
u_short ntohs(u_short netshort);
u_short htons(u_short hostshort);

}  // namespace winsock

#ifndef PLATFORM_WINSOCK_QUALIFIED
using namespace winsock;
#endif

// Starts the socket layer for the process (version 1.1) and stops it at exit.
BOOL AfxSocketInit(winsock::WSADATA* lpwsaData = nullptr);

struct PlatformSocket;

// A non-blocking socket whose events arrive as the On... notifications.
class CAsyncSocket : public CObject {
public:
    CAsyncSocket();
    ~CAsyncSocket() override;
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    SOCKET m_hSocket = INVALID_SOCKET;

    // Binds to the dotted address (all addresses if nullptr or empty) and the port.
    // FALSE, with no socket left open, on failure.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
                long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                LPCTSTR lpszSocketAddress = nullptr);
    virtual void Close();  // harmless on a closed socket

    BOOL Listen(int nConnectionBacklog = 5);
    virtual BOOL Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr = nullptr,
                        int* lpSockAddrLen = nullptr);
    BOOL Connect(LPCTSTR lpszHostAddress, UINT nHostPort);

    // One datagram into the buffer: its length, or SOCKET_ERROR (also for a datagram
    // longer than the buffer, whose data is then lost); the sender's address and port.
    int ReceiveFrom(void* lpBuf, int nBufLen, CString& rSocketAddress, UINT& rSocketPort,
                    int nFlags = 0);
    // One datagram of exactly nBufLen bytes (0 allowed); the port's low 16 bits are used.
    // SOCKET_ERROR (WSAEADDRNOTAVAIL) for the address 0.0.0.0 or the port 0.
    int SendTo(const void* lpBuf, int nBufLen, UINT nHostPort, LPCTSTR lpszHostAddress = nullptr,
               int nFlags = 0);
    virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
    virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);

    // Both left untouched on failure.
    BOOL GetPeerName(CString& rPeerAddress, UINT& rPeerPort);
    BOOL GetSockName(CString& rSocketAddress, UINT& rSocketPort);

    static int GetLastError();

    // Notifications, each with the socket layer's error code (0 if none).
    virtual void OnReceive(int nErrorCode);
    virtual void OnSend(int nErrorCode);
    virtual void OnOutOfBandData(int nErrorCode);
    virtual void OnAccept(int nErrorCode);
    virtual void OnConnect(int nErrorCode);
    virtual void OnClose(int nErrorCode);

    PlatformSocket* m_impl = nullptr;
};

// A socket whose Accept and Receive, when nothing is there yet, wait until they can finish:
// at most 2 s, during which the calling thread (the window's, for a window's socket) runs
// nothing else, not even the event loop; then SOCKET_ERROR (WSAETIMEDOUT). Called once
// from the notification of what they take (OnAccept, OnReceive), they find it at once.
// Send on a connection never waits and never cuts a message: what the kernel does not take
// at once is queued whole and written, in order, as the peer reads, while the event loop
// runs. A message that would take the connection's queue past its bound (64 MiB), or all
// connections' queues together past theirs (256 MiB), is refused whole with SOCKET_ERROR
// (WSAENOBUFS). Closing drops the queue.
class CSocket : public CAsyncSocket {
public:
    CSocket();
    ~CSocket() override;

    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
                LPCTSTR lpszSocketAddress = nullptr);
    BOOL Accept(CAsyncSocket& rConnectedSocket, void* lpSockAddr = nullptr,
                int* lpSockAddrLen = nullptr) override;
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;
    // nBufLen once every byte is sent or queued, or SOCKET_ERROR with nothing of it sent.
    // A length of 0 sends nothing. The flags apply to the bytes sent at once.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;

    const CRuntimeClass* GetRuntimeClass() const override;
    static const CRuntimeClass classCSocket;
};
