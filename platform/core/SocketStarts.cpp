/*
 * Counts the running starts of the socket layer and holds the faults tests plant for it. A planted
 * fault stays until the matching Take function reads it, which also resets it. Starts passed to
 * CleanUpAtExit have a count of their own, and at exit the stored cleanup function runs once for
 * each.
 */
#include "core/SocketStarts.h"

#include <cstdlib>

#include "platform/Testing.h"

namespace {

int g_startCount = 0;
int g_failNextStartup = 0;  // the error the next WSAStartup gives, 0 for none
bool g_failNextSocketInit = false;
int g_failNextWatch = 0;  // the error the next start of watching a socket gives
int g_startsToCleanAtExit = 0;
void (*g_cleanup)() = nullptr;

void CleanUpStarts() {
    while (g_startsToCleanAtExit > 0) {
        --g_startsToCleanAtExit;
        g_cleanup();
    }
}

}  // namespace

namespace platform {

int TakeStartupFault() {
    const int error = g_failNextStartup;
    g_failNextStartup = 0;
    return error;
}

bool TakeSocketInitFault() {
    const bool fail = g_failNextSocketInit;
    g_failNextSocketInit = false;
    return fail;
}

int TakeWatchFault() {
    const int error = g_failNextWatch;
    g_failNextWatch = 0;
    return error;
}

bool IsVersionBelow(unsigned char major, unsigned char minor, unsigned char otherMajor,
                    unsigned char otherMinor) {
    // The minor numbers matter only when the majors are equal: 1.0 is below 1.1, 2.0 is not.
    return major < otherMajor || (major == otherMajor && minor < otherMinor);
}

void CountStart() { ++g_startCount; }

bool CountCleanup() {
    if (g_startCount == 0) return false;
    --g_startCount;
    return true;
}

void CleanUpAtExit(void (*cleanup)()) {
    g_cleanup = cleanup;
    // The static initialiser registers the handler on the first call only, so three calls give one
    // handler that runs cleanup three times.
    static const bool registered = std::atexit(CleanUpStarts) == 0;
    if (registered) ++g_startsToCleanAtExit;
}

}  // namespace platform

namespace platform::testing {

void FailNextSocketInit() { g_failNextSocketInit = true; }

void FailNextStartup(int error) { g_failNextStartup = error; }

void FailNextSocketWatch(int error) { g_failNextWatch = error; }

int SocketLayerStartCount() { return g_startCount; }

}  // namespace platform::testing
