// The window timers over QTimer, each tick to its procedure or to the event tables.
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "core/DispatchSource.h"
#include "qt/WindowImpl.h"

// Starts the timer kept under this id, or restarts it with a new period and procedure. The id is
// also the success value, which is why an id of 0 is refused; a window without a widget gives 0
// too. The Timer object then stays in m_timers, stopped or not, until KillAllTimers.
UINT_PTR PlatformWindow::SetTimer(UINT_PTR timerId, UINT periodMs, TIMERPROC proc) {
    if (platform::SetTimerFailsNow() || !widget || timerId == 0) return 0;
    const UINT period = platform::TimerPeriod(periodMs);

    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [timerId](const auto& t) { return t->id == timerId; });
    Timer* timer;
    if (found != m_timers.end()) {
        timer = found->get();
        // The former connection must go, or one timeout would run both the old procedure and the
        // new one.
        QObject::disconnect(&timer->timer, nullptr, nullptr, nullptr);
    } else {
        m_timers.push_back(std::make_unique<Timer>());
        timer = m_timers.back().get();
        timer->id = timerId;
        timer->timer.setTimerType(Qt::PreciseTimer);
    }
    // With the widget as context object the connection ends when the widget is destroyed.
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

// True only if the timer was running: a second call for the same id gives false.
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
    // The connections go with the timers, and their lambdas hold this window's pointer.
    m_timers.clear();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? m_hWnd->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd && m_hWnd->KillTimer(nIDEvent); }
