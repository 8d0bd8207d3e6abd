// The system's part of starting the socket layer: each start a start of the system's
// Windows Sockets too, whose data the caller is given.
#include <cstdio>
#include <cstring>

#include "Interfaces.h"
#include "core/socket/SystemCalls.h"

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

int StartSystem(WORD version, winsock::WSADATA& data) {
    ::WSADATA system;
    const int result = ::WSAStartup(version, &system);
    if (result != 0) return result;
    FillData(data, system);
    return 0;
}

void StopSystem() { ::WSACleanup(); }

// The IP helper takes milliseconds to list the adapters (tens under Wine): the terminal's
// start-up asks for the machine's addresses after making its window, which it now does
// meanwhile.
void PrepareProcess() { AskForInterfaceAddresses(); }

}  // namespace net
