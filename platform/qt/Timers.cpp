// The dialog's timers over the dialog's own Qt timers, each tick to the dialog.
#include <QTimerEvent>
#include <algorithm>
#include <chrono>

#include "qt/WindowImpl.h"

namespace platform {

// Translates between the program's timer ids and Qt's through the pairs in m_systemTimers.
// Starting adds a pair, stopping removes it, and a tick is looked up by Qt's id and passed on
// under the program's. TickTime counts steady milliseconds in 32 bits, so it wraps after about
// 49.7 days.
DWORD TickTime() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool SystemDialog::StartSystemTimer(UINT_PTR id, UINT periodMs) {
    // Starting an id again replaces its timer, so an id has one pair at most.
    StopSystemTimer(id);
    const int systemId = startTimer(static_cast<int>(periodMs), Qt::PreciseTimer);
    if (systemId == 0) return false;
    m_systemTimers.push_back({id, systemId});
    return true;
}

void SystemDialog::StopSystemTimer(UINT_PTR id) {
    auto found = std::find_if(m_systemTimers.begin(), m_systemTimers.end(),
                              [id](const SystemTimer& timer) { return timer.id == id; });
    if (found == m_systemTimers.end()) return;
    killTimer(found->systemId);
    m_systemTimers.erase(found);
}

void SystemDialog::timerEvent(QTimerEvent* event) {
    const int systemId = event->timerId();
    auto found = std::find_if(m_systemTimers.begin(), m_systemTimers.end(),
                              [systemId](const SystemTimer& timer) {
                                  return timer.systemId == systemId;
                              });
    // Last, because stopping or starting timers during the tick can invalidate found.
    if (found != m_systemTimers.end()) Tick(found->id);
}

}  // namespace platform
