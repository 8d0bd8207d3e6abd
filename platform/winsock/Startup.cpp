// Start and stop of the socket layer: versions 1.1 to 2.2, counted starts, each one a
// start of the system's Windows Sockets too.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SocketLayer.h"

#include "platform/Testing.h"

namespace {

int g_startCount = 0;
int g_failNextStartup = 0;  // the error the next WSAStartup gives, 0 for none
bool g_failNextSocketInit = false;
int g_startsToCleanAtExit = 0;

bool IsBelow(BYTE major, BYTE minor, BYTE otherMajor, BYTE otherMinor) {
    return major < otherMajor || (major == otherMajor && minor < otherMinor);
}

void FillData(winsock::WSADATA& data, const ::WSADATA& system) {
    std::memset(&data, 0, sizeof data);
    data.wVersion = system.wVersion;
    data.wHighVersion = system.wHighVersion;
    std::snprintf(data.szDescription, sizeof data.szDescription, "%s", system.szDescription);
    std::snprintf(data.szSystemStatus, sizeof data.szSystemStatus, "%s", system.szSystemStatus);
}

void CleanUpAtExit() {
    while (g_startsToCleanAtExit > 0) {
        --g_startsToCleanAtExit;
        winsock::WSACleanup();
    }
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
    if (g_failNextStartup != 0) {
        const int error = g_failNextStartup;
        g_failNextStartup = 0;
        net::SetLastError(error);
        return error;
    }
    // The system would grant 1.0 as well; the layer starts at 1.1 on every system.
    if (IsBelow(LOBYTE(wVersionRequested), HIBYTE(wVersionRequested), 1, 1)) {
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
    ++g_startCount;
    return 0;
}

int WSACleanup() {
    if (g_startCount == 0) {
        net::SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --g_startCount;
    ::WSACleanup();
    return 0;
}

}  // namespace winsock

BOOL AfxSocketInit(winsock::WSADATA* lpwsaData) {
    if (g_failNextSocketInit) {
        g_failNextSocketInit = false;
        return FALSE;
    }
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    if (lpwsaData != nullptr) *lpwsaData = data;
    static const bool registered = std::atexit(CleanUpAtExit) == 0;
    if (registered) ++g_startsToCleanAtExit;
    return TRUE;
}

namespace platform::testing {

void FailNextSocketInit() { g_failNextSocketInit = true; }

void FailNextStartup(int error) { g_failNextStartup = error; }

int SocketLayerStartCount() { return g_startCount; }

}  // namespace platform::testing
