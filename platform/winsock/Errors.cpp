// The last socket-layer error of each thread, as a Windows Sockets code.
#include "SocketLayer.h"

namespace {
thread_local int t_lastError = 0;
}  // namespace

namespace net {

void SetLastError(int wsaError) { t_lastError = wsaError; }

int SetLastErrorFromSystem() {
    t_lastError = ::WSAGetLastError();
    return SOCKET_ERROR;
}

}  // namespace net

namespace winsock {

int WSAGetLastError() { return t_lastError; }

void WSASetLastError(int error) { t_lastError = error; }

}  // namespace winsock

int CAsyncSocket::GetLastError() { return winsock::WSAGetLastError(); }
