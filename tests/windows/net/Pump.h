// The thread's message loop for tests and tools of the Windows build. No system header
// here, so that its users see only the platform's names.
#pragma once

#include <functional>

namespace nettest {

// Runs the thread's message loop until condition() holds or timeoutMs passes; returns
// condition().
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
inline void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

// A timer of the thread, ticking through its message loop while it exists.
class ThreadTimer {
public:
    explicit ThreadTimer(unsigned periodMs);
    ~ThreadTimer();
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    int Ticks() const { return m_ticks; }

private:
    unsigned m_id;
    int m_ticks = 0;
};

// User and system time of this process so far.
double ProcessCpuSeconds();

}  // namespace nettest
