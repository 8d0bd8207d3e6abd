// Start and stop of the socket layer: versions 1.1 to 2.2, counted starts.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "SocketLayer.h"
#include "core/SocketStarts.h"

namespace {

constexpr BYTE kHighestMajor = 2;
constexpr BYTE kHighestMinor = 2;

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

}  // namespace

namespace winsock {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (const int error = platform::TakeStartupFault(); error != 0) {
        net::SetLastError(error);
        return error;
    }
    BYTE major = LOBYTE(wVersionRequested);
    BYTE minor = HIBYTE(wVersionRequested);
    if (platform::IsVersionBelow(major, minor, 1, 1)) {
        net::SetLastError(WSAVERNOTSUPPORTED);
        return WSAVERNOTSUPPORTED;
    }
    if (lpWSAData == nullptr) {
        net::SetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    if (!platform::IsVersionBelow(major, minor, kHighestMajor, kHighestMinor)) {
        major = kHighestMajor;
        minor = kHighestMinor;
    }
    FillData(*lpWSAData, MAKEWORD(major, minor));
    platform::CountStart();
    return 0;
}

int WSACleanup() {
    if (!platform::CountCleanup()) {
        net::SetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

}  // namespace winsock

BOOL AfxSocketInit(winsock::WSADATA* lpwsaData) {
    if (platform::TakeSocketInitFault()) return FALSE;
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    RaiseFileLimit();
    if (lpwsaData != nullptr) *lpwsaData = data;
    platform::CleanUpAtExit([] { winsock::WSACleanup(); });
    return TRUE;
}
