// Start and stop of the socket layer: versions 1.1 to 2.2, counted alike on every system
// (WSAStartup calls not yet matched by WSACleanup), the faults a test asks of the next start
// (or watch), and the clean-up at exit of the starts AfxSocketInit made.
#include "core/socket/Startup.h"

#include <cstdlib>

#include "SystemCalls.h"
#include "platform/Testing.h"

namespace {

int g_startCount = 0;
int g_failNextStartup = 0;  // the error the next WSAStartup gives, 0 for none
bool g_failNextSocketInit = false;
int g_failNextWatch = 0;  // the error the next start of watching a socket gives
int g_startsToCleanAtExit = 0;

// Asking forgets the fault.
template <typename Fault>
Fault Take(Fault& fault) {
    const Fault asked = fault;
    fault = Fault{};
    return asked;
}

void CleanUpStarts() {
    while (g_startsToCleanAtExit > 0) {
        --g_startsToCleanAtExit;
        winsock::WSACleanup();
    }
}

// One more start that is cleaned up at exit (when the process can run anything at exit).
void CleanUpAtExit() {
    static const bool registered = std::atexit(CleanUpStarts) == 0;
    if (registered) ++g_startsToCleanAtExit;
}

}  // namespace

namespace platform {

int TakeWatchFault() { return Take(g_failNextWatch); }

bool IsVersionBelow(unsigned char major, unsigned char minor, unsigned char otherMajor,
                    unsigned char otherMinor) {
    return major < otherMajor || (major == otherMajor && minor < otherMinor);
}

}  // namespace platform

namespace winsock {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    int error = Take(g_failNextStartup);
    // The system would grant 1.0 as well; the layer starts at 1.1 on every system.
    if (error == 0 &&
        platform::IsVersionBelow(LOBYTE(wVersionRequested), HIBYTE(wVersionRequested), 1, 1))
        error = WSAVERNOTSUPPORTED;
    if (error == 0 && lpWSAData == nullptr) error = WSAEFAULT;
    if (error == 0) error = net::StartSystem(wVersionRequested, *lpWSAData);
    if (error != 0) {
        platform::SetSocketError(error);
        return error;
    }
    ++g_startCount;
    return 0;
}

int WSACleanup() {
    if (g_startCount == 0) return platform::FailSocketCall(WSANOTINITIALISED);
    --g_startCount;
    net::StopSystem();
    return 0;
}

}  // namespace winsock

BOOL AfxSocketInit(winsock::WSADATA* lpwsaData) {
    if (Take(g_failNextSocketInit)) return FALSE;
    winsock::WSADATA data;
    if (winsock::WSAStartup(MAKEWORD(1, 1), &data) != 0) return FALSE;
    net::PrepareProcess();
    if (lpwsaData != nullptr) *lpwsaData = data;
    CleanUpAtExit();
    return TRUE;
}

namespace platform::testing {

void FailNextSocketInit() { g_failNextSocketInit = true; }

void FailNextStartup(int error) { g_failNextStartup = error; }

void FailNextSocketWatch(int error) { g_failNextWatch = error; }

int SocketLayerStartCount() { return g_startCount; }

}  // namespace platform::testing
