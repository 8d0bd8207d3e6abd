// The event loop for tests and tools (Qt's on Linux, the thread's message loop on Windows),
// and the process's own figures.
// No system header here, so that its users see only the platform's names.
#pragma once

#include <functional>
#include <memory>

namespace nettest {

// Runs the event loop until condition() holds or timeoutMs passes; returns condition().
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
inline void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

// A timer of the thread, ticking through its event loop while it exists.
class ThreadTimer {
public:
    explicit ThreadTimer(unsigned periodMs);
    ~ThreadTimer();
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    int Ticks() const;

private:
    struct Ticking;
    std::unique_ptr<Ticking> m_ticking;
};

// User and system time of this process so far.
double ProcessCpuSeconds();
// Open handles of the process (its descriptors on Linux; sockets are handles on Windows).
int OpenHandleCount();

}  // namespace nettest
