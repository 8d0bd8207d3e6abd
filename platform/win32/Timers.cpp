// The window timers: the system's, each tick to its procedure or to the event tables.
#include "win32/Win32.h"

#include <algorithm>

#include "core/DispatchSource.h"
#include "win32/WindowImpl.h"

namespace platform {

// Returns the id, or 0 on failure, which is why an id of 0 is refused.
UINT_PTR DialogHost::SetTimer(UINT_PTR id, UINT periodMs, TIMERPROC proc) {
    if (SetTimerFailsNow() || !Handle() || id == 0 || m_closing) return 0;
    const UINT period = TimerPeriod(periodMs);
    // No procedure is given to the system, so ticks arrive as WM_TIMER and OnTimer picks the
    // receiver. Setting a running id again restarts it with the new period, so its entry is
    // updated below, not doubled.
    const UINT_PTR started = ::SetTimer(Handle(), id, period, nullptr);
    if (started == 0) return 0;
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
    // The entry goes even if the system call fails. A tick already in the message queue then finds
    // no entry in OnTimer and reaches nobody.
    m_timers.erase(found);
    return Handle() && ::KillTimer(Handle(), id);
}

INT_PTR DialogHost::OnTimer(UINT_PTR id) {
    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [id](const Timer& timer) { return timer.id == id; });
    if (found == m_timers.end()) return FALSE;  // not a timer of the program's
    // Marks everything the tick runs, by either path, as coming from a timer until this method
    // returns.
    DispatchScope tick(DispatchSource::Timer);
    if (found->proc) {
        // The procedure may set or kill timers, which can invalidate found, so it is not used
        // after this call.
        found->proc(m_self.get(), WM_TIMER, id, ::GetTickCount());
        return TRUE;
    }
    Dispatch(WM_TIMER, 0, 0, id, 0);
    return TRUE;
}

}  // namespace platform

// A window without a dialog host gets 0, the same answer as a timer that could not start.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    // Timers belong to the dialog; the terminal's are all its window's.
    platform::DialogHost* host = platform::DialogOf(this);
    return host ? host->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    platform::DialogHost* host = platform::DialogOf(this);
    return host && host->KillTimer(nIDEvent);
}
