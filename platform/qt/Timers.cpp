// The window timers: periods clamped as the system clamps them, ticks to the event tables.
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/DispatchSource.h"
#include "qt/WindowImpl.h"

namespace {

bool g_failNextSetTimer = false;

const UINT kMinTimerMs = 10;
const UINT kMaxTimerMs = 0x7FFFFFFFu;

}  // namespace

namespace platform::testing {
void FailNextSetTimer() { g_failNextSetTimer = true; }
}  // namespace platform::testing

UINT_PTR PlatformWindow::SetTimer(UINT_PTR timerId, UINT periodMs, TIMERPROC proc) {
    if (g_failNextSetTimer) {
        g_failNextSetTimer = false;
        return 0;
    }
    if (!widget || timerId == 0) return 0;
    const UINT period = std::clamp(periodMs, kMinTimerMs, kMaxTimerMs);

    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [timerId](const auto& t) { return t->id == timerId; });
    Timer* timer;
    if (found != m_timers.end()) {
        timer = found->get();
        QObject::disconnect(&timer->timer, nullptr, nullptr, nullptr);
    } else {
        m_timers.push_back(std::make_unique<Timer>());
        timer = m_timers.back().get();
        timer->id = timerId;
        timer->timer.setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&timer->timer, &QTimer::timeout, widget, [this, timerId, proc] {
        if (host->Closing()) return;
        platform::DispatchScope tick(platform::DispatchSource::Timer);
        if (proc) {
            proc(this, WM_TIMER, timerId, 0);
            return;
        }
        LRESULT result = 0;
        Object()->DispatchEvent(WM_TIMER, 0, 0, timerId, 0, &result);
    });
    timer->timer.start(static_cast<int>(period));
    return timerId;
}

bool PlatformWindow::KillTimer(UINT_PTR timerId) {
    // The timer object stays: it may be the one whose tick is running now.
    for (auto& timer : m_timers)
        if (timer->id == timerId && timer->timer.isActive()) {
            timer->timer.stop();
            return true;
        }
    return false;
}

void PlatformWindow::KillAllTimers() {
    for (auto& timer : m_timers) timer->timer.stop();
    m_timers.clear();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? m_hWnd->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd && m_hWnd->KillTimer(nIDEvent); }
