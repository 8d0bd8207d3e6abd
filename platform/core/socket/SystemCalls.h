// What each socket layer gives the parts both share (core/socket/): its system's side of
// their calls. Each layer defines these over its own system, and its PlatformSocket (a
// SocketState) has the read calls, served from what it read ahead, else from the system:
//   bool MarkRead();  // the pending notification is taken; false (error set): the call fails
//   int ReadDatagram(void* buffer, int length, int flags, sockaddr_in* from);
//   int ReadStream(void* buffer, int length, int flags);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PlatformSocket.h"
#include "core/socket/SocketState.h"

namespace net {

// ---- the calls of CAsyncSocket and CSocket, their arguments checked

// A socket of type bound to localAddress (network order) and port, not yet watched;
// nullptr (error set, nothing left open) if the system refuses.
PlatformSocket* OpenSocket(CAsyncSocket& owner, uint32_t localAddress, UINT port, int type,
                           long events);
// Stops every notification, deletes the socket and closes the system's.
void CloseSocket(PlatformSocket* socket);
SOCKET HandleOf(const PlatformSocket& socket);
// Watches a new socket for its first role; false (error set) if the system cannot.
bool StartSocket(PlatformSocket& socket);
bool Listen(PlatformSocket& socket, int backlog);
// The oldest connection waiting, its peer's address record copied for the caller, as a
// socket of connected's not yet watched; nullptr (error set) if none waits.
PlatformSocket* AcceptConnection(PlatformSocket& listener, CAsyncSocket& connected,
                                 void* lpSockAddr, int* lpSockAddrLen);
// Watches an accepted connection; false (error set) if the system cannot.
bool StartConnection(PlatformSocket& connection);
bool Connect(PlatformSocket& socket, uint32_t address, UINT port);
int SendTo(PlatformSocket& socket, const void* buffer, int length, uint32_t address, UINT port,
           int flags);
int Send(PlatformSocket& socket, const void* buffer, int length, int flags);
// False (error set, the address untouched) if the system cannot tell it.
bool AddressOfSocket(PlatformSocket& socket, AddressOf which, CString& rAddress, UINT& rPort);
// A CSocket's stream send: what the system takes now goes out now, the rest is queued (it
// fits: the caller checked). False (error set) if the connection failed.
bool SendOrQueue(PlatformSocket& socket, const char* bytes, size_t length, int flags);
// Until a connection waits, or the socket is readable, at most timeoutMs; false on timeout.
bool WaitForConnection(PlatformSocket& socket, int timeoutMs);
bool WaitForData(PlatformSocket& socket, int timeoutMs);

// ---- host and start

// gethostname of the system: 0, or SOCKET_ERROR with the error set.
int SystemHostName(char* name, int namelen);
// The machine's own name, "" if it has none.
std::string OwnHostName();

// The system's part of a WSAStartup that asked for version (at least 1.1): data filled
// for the version granted; 0, or the error.
int StartSystem(WORD version, winsock::WSADATA& data);
// The system's part of a WSACleanup that ended a start.
void StopSystem();
// What the process needs once AfxSocketInit has started the layer.
void PrepareProcess();

}  // namespace net
