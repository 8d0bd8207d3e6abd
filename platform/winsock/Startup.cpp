// Start and stop of the socket layer: versions 1.1 to 2.2, counted starts, each one a
// start of the system's Windows Sockets too.
#include <cstdio>
#include <cstring>

#include "SocketLayer.h"
#include "core/SocketStarts.h"

namespace {

void FillData(winsock::WSADATA& data, const ::WSADATA& system) {
    std::memset(&data, 0, sizeof data);
    data.wVersion = system.wVersion;
    data.wHighVersion = system.wHighVersion;
    std::snprintf(data.szDescription, sizeof data.szDescription, "%s", system.szDescription);
    std::snprintf(data.szSystemStatus, sizeof data.szSystemStatus, "%s", system.szSystemStatus);
}

}  // namespace

namespace net {

bool EnsureSystemStarted() {
    static const bool started = [] {
        ::WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace net

namespace winsock {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (const int error = platform::TakeStartupFault(); error != 0) {
        net::SetLastError(error);
        return error;
    }
    // The system would grant 1.0 as well; the layer starts at 1.1 on every system.
    if (platform::IsVersionBelow(LOBYTE(wVersionRequested), HIBYTE(wVersionRequested), 1, 1)) {
        net::SetLastError(WSAVERNOTSUPPORTED);
        return WSAVERNOTSUPPORTED;
    }
    if (lpWSAData == nullptr) {
        net::SetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    ::WSADATA system;
    const int result = ::WSAStartup(wVersionRequested, &system);
    if (result != 0) {
        net::SetLastError(result);
        return result;
    }
    FillData(*lpWSAData, system);
    platform::CountStart();
    return 0;
}

int WSACleanup() {
    if (!platform::CountCleanup()) {
        net::SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    ::WSACleanup();
    return 0;
}

}  // namespace winsock

BOOL AfxSocketInit(winsock::WSADATA* lpwsaData) {
    if (platform::TakeSocketInitFault()) return FALSE;
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    if (lpwsaData != nullptr) *lpwsaData = data;
    platform::CleanUpAtExit([] { winsock::WSACleanup(); });
    return TRUE;
}
