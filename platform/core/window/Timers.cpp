// The window timers: the dialog's, over the system's timers of its window; periods clamped
// as the system clamps them, and the tests' seam that fails the next one.
#include <algorithm>

#include "core/window/Backend.h"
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

UINT_PTR DialogHost::SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc) {
    if (SetTimerFailsNow() || !m_self || id == 0 || m_closing) return 0;
    if (!StartSystemTimer(id, TimerPeriod(periodMs))) return 0;
    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [id](const Timer& timer) { return timer.id == id; });
    if (found != m_timers.end())
        found->proc = proc;
    else
        m_timers.push_back({id, proc});
    return id;
}

bool DialogHost::KillTimer(UINT_PTR id) {
    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [id](const Timer& timer) { return timer.id == id; });
    if (found == m_timers.end()) return false;
    m_timers.erase(found);
    StopSystemTimer(id);
    return true;
}

bool DialogHost::Tick(UINT_PTR id) {
    if (m_closing) return false;
    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [id](const Timer& timer) { return timer.id == id; });
    if (found == m_timers.end()) return false;
    DispatchScope tick(DispatchSource::Timer);
    if (found->proc)
        found->proc(m_self.get(), WM_TIMER, id, TickTime());
    else
        Dispatch(WM_TIMER, 0, 0, id, 0);
    return true;
}

}  // namespace platform

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    // Timers belong to the dialog; the terminal's are all its window's.
    platform::DialogHost* host = platform::DialogOf(this);
    return host ? host->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    platform::DialogHost* host = platform::DialogOf(this);
    return host && host->KillTimer(nIDEvent);
}
