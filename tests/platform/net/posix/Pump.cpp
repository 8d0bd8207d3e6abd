// Qt's event loop and its timers, and the process's figures.
#include "Pump.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace nettest {

// Runs Qt's event loop on the calling thread until a condition holds or time runs out, and
// measures timer ticks, processor time and open descriptors. ThreadTimer's count advances only
// while events are processed, as WaitUntil does between checks. The condition is tested before the
// deadline, so one that already holds succeeds even with a timeout of 0.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct ThreadTimer::Ticking {
    QTimer timer;
    int ticks = 0;
};

ThreadTimer::ThreadTimer(unsigned periodMs) : m_ticking(std::make_unique<Ticking>()) {
    // The raw pointer stays valid because Ticking lives on the heap and owns the timer, so the
    // connection ends with the count.
    QObject::connect(&m_ticking->timer, &QTimer::timeout, [ticking = m_ticking.get()] {
        ++ticking->ticks;
    });
    m_ticking->timer.start(static_cast<int>(periodMs));
}

ThreadTimer::~ThreadTimer() = default;

int ThreadTimer::Ticks() const { return m_ticking->ticks; }

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int OpenHandleCount() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}

}  // namespace nettest
