// The system's part of starting the socket layer: nothing to start; the data describes
// this layer; a server's file limit is raised.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "core/socket/Startup.h"
#include "core/socket/SystemCalls.h"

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

}  // namespace

namespace net {

int StartSystem(WORD version, winsock::WSADATA& data) {
    BYTE major = LOBYTE(version);
    BYTE minor = HIBYTE(version);
    if (!platform::IsVersionBelow(major, minor, kHighestMajor, kHighestMinor)) {
        major = kHighestMajor;
        minor = kHighestMinor;
    }
    FillData(data, MAKEWORD(major, minor));
    return 0;
}

void StopSystem() {}

// A server holds a descriptor per client: the soft limit (often 1,024) goes up to what
// the system allows this process.
void PrepareProcess() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0 || limit.rlim_max != RLIM_INFINITY) return;
    limit.rlim_cur = 1 << 20;  // no hard limit: the kernel's own ceiling (fs.nr_open)
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace net
