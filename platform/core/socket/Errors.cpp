#include "core/socket/Errors.h"

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

namespace {
thread_local int t_lastError = 0;
}  // namespace

namespace platform {

void SetSocketError(int wsaError) { t_lastError = wsaError; }

BOOL FailSocket(int wsaError) {
    t_lastError = wsaError;
    return FALSE;
}

int FailSocketCall(int wsaError) {
    t_lastError = wsaError;
    return SOCKET_ERROR;
}

}  // namespace platform

namespace winsock {

int WSAGetLastError() { return t_lastError; }

void WSASetLastError(int error) { t_lastError = error; }

}  // namespace winsock

int CAsyncSocket::GetLastError() { return winsock::WSAGetLastError(); }
