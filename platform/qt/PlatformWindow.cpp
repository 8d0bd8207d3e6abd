/*
 * Implements what the controls share: the link to a CWnd object, the stored text, the queue for
 * screen updates and the timers. Text set by the program goes to m_text and then through ShowText
 * to the widget. Timer ticks go to a callback or to the CWnd that Object() returns. The destructor
 * undoes these links, since the timers, the update queue and the CWnd objects all hold plain
 * pointers to the window.
 */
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
// Works once: the next SetTimer call returns 0 and clears the flag.
void FailNextSetTimer() { g_failNextSetTimer = true; }
}  // namespace platform::testing

struct PlatformWindow::Timer {
    UINT_PTR id;
    QTimer timer;
};

PlatformWindow::PlatformWindow(platform::DialogHost* owner, int controlId, DWORD controlStyle)
    : host(owner), id(controlId), style(controlStyle) {}

PlatformWindow::~PlatformWindow() {
    KillAllTimers();
    // The updater keeps raw pointers, so a window still queued would be flushed after its
    // destruction.
    platform::ForgetForScreen(this);
    if (standIn) standIn->m_hWnd = nullptr;
    // The bound object may point to another window by now; that link is left alone.
    if (bound && bound->m_hWnd == this) bound->m_hWnd = nullptr;
}

CWnd* PlatformWindow::Object() {
    if (bound) return bound;
    // Made on demand and then kept, so repeated calls return the same object until one is bound.
    if (!standIn) {
        standIn.reset(NewStandIn());
        standIn->m_hWnd = this;
    }
    return standIn.get();
}

void PlatformWindow::SetText(const char* bytes, size_t length, bool /*notify*/) {
    const std::string& current = Text();
    // Equal text ends here without ShowText, so setting the same text again costs no widget work.
    if (current.size() == length && current.compare(0, length, bytes, length) == 0) return;
    m_text.assign(bytes, length);
    ShowText();
}

const std::string& PlatformWindow::Text() { return m_text; }

void PlatformWindow::SetString(const CString& value, bool notify) {
    SetText(value.GetString(), static_cast<size_t>(value.GetLength()), notify);
}

void PlatformWindow::GetString(CString& value) {
    const std::string& text = Text();
    value.Assign(text.data(), text.size());
}

void PlatformWindow::FocusAndSelectAll() {
    if (widget) widget->setFocus(Qt::OtherFocusReason);
}

void PlatformWindow::SetAccessibleName(const QString& name) { widget->setAccessibleName(name); }

void PlatformWindow::Queue() { platform::QueueForScreen(this); }

bool PlatformWindow::Quiet() const { return m_quiet > 0 || host->Closing(); }

UINT_PTR PlatformWindow::SetTimer(UINT_PTR timerId, UINT periodMs, TIMERPROC proc) {
    if (g_failNextSetTimer) {
        g_failNextSetTimer = false;
        return 0;
    }
    if (!widget || timerId == 0) return 0;
    // A period of 0 becomes 10 ms; the upper limit keeps the later cast to int from turning
    // negative.
    const UINT period = std::clamp(periodMs, kMinTimerMs, kMaxTimerMs);

    auto found = std::find_if(m_timers.begin(), m_timers.end(),
                              [timerId](const auto& t) { return t->id == timerId; });
    Timer* timer;
    if (found != m_timers.end()) {
        timer = found->get();
        // Setting a running id again replaces its callback and period. Without the disconnect the
        // old callback would fire beside the new one.
        QObject::disconnect(&timer->timer, nullptr, nullptr, nullptr);
    } else {
        m_timers.push_back(std::make_unique<Timer>());
        timer = m_timers.back().get();
        timer->id = timerId;
        timer->timer.setTimerType(Qt::PreciseTimer);
    }
    // With the widget as context, Qt drops the connection when the widget is destroyed.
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
            // True only for a timer that was running; a second call for the same id gives false.
            return true;
        }
    return false;
}

void PlatformWindow::KillAllTimers() {
    for (auto& timer : m_timers) timer->timer.stop();
    m_timers.clear();
}
