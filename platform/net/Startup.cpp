// Start and stop of the socket layer: versions 1.1 to 2.2, counted starts.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SocketLayer.h"
#include "platform/Testing.h"

namespace {

constexpr BYTE kHighestMajor = 2;
constexpr BYTE kHighestMinor = 2;

int g_startCount = 0;
int g_failNextStartup = 0;  // the error the next WSAStartup gives, 0 for none
bool g_failNextSocketInit = false;
int g_startsToCleanAtExit = 0;

bool IsBelow(BYTE major, BYTE minor, BYTE otherMajor, BYTE otherMinor) {
    return major < otherMajor || (major == otherMajor && minor < otherMinor);
}

void FillData(winsock::WSADATA& data, WORD granted) {
    std::memset(&data, 0, sizeof data);
    data.wVersion = granted;
    data.wHighVersion = MAKEWORD(kHighestMajor, kHighestMinor);
    std::snprintf(data.szDescription, sizeof data.szDescription, "Zarvio sockets (POSIX)");
    std::snprintf(data.szSystemStatus, sizeof data.szSystemStatus, "Running");
}

// A server holds a descriptor per client: the soft limit (often 1,024) goes up to what
// the system allows this process.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || limit.rlim_max != RLIM_INFINITY) return;
    limit.rlim_cur = 1 << 20;  // no hard limit: the kernel's own ceiling (fs.nr_open)
    setrlimit(RLIMIT_NOFILE, &limit);
}

void CleanUpAtExit() {
    while (g_startsToCleanAtExit > 0) {
        --g_startsToCleanAtExit;
        winsock::WSACleanup();
    }
}

}  // namespace

namespace winsock {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (g_failNextStartup != 0) {
        const int error = g_failNextStartup;
        g_failNextStartup = 0;
        net::SetLastError(error);
        return error;
    }
    BYTE major = LOBYTE(wVersionRequested);
    BYTE minor = HIBYTE(wVersionRequested);
    if (IsBelow(major, minor, 1, 1)) {
        net::SetLastError(WSAVERNOTSUPPORTED);
        return WSAVERNOTSUPPORTED;
    }
    if (lpWSAData == nullptr) {
        net::SetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    if (!IsBelow(major, minor, kHighestMajor, kHighestMinor)) {
        major = kHighestMajor;
        minor = kHighestMinor;
    }
    FillData(*lpWSAData, MAKEWORD(major, minor));
    ++g_startCount;
    return 0;
}

int WSACleanup() {
    if (g_startCount == 0) {
        net::SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    --g_startCount;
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
    RaiseFileLimit();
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
