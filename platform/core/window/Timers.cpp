// What the window timers of both systems share: periods clamped as the system clamps
// them, and the tests' seam that fails the next one.
#include <algorithm>

#include "core/WindowLayer.h"
#include "platform/Testing.h"

namespace {

bool g_failNextSetTimer = false;

const UINT kMinTimerMs = 10;
const UINT kMaxTimerMs = 0x7FFFFFFFu;

}  // namespace

namespace platform {

namespace testing {
void FailNextSetTimer() { g_failNextSetTimer = true; }
}  // namespace testing

bool SetTimerFailsNow() {
    const bool fails = g_failNextSetTimer;
    g_failNextSetTimer = false;
    return fails;
}

UINT TimerPeriod(UINT periodMs) { return std::clamp(periodMs, kMinTimerMs, kMaxTimerMs); }

}  // namespace platform
