// The thread's message loop and its timers, and the process's figures.
#include "Pump.h"

#include <windows.h>

#include <chrono>
#include <map>

namespace nettest {

namespace {

// Runs the thread's message loop until a condition holds or time runs out, and measures timer
// ticks, processor time and open handles. This map links the id Windows gives each timer to the
// count inside its ThreadTimer. Ticks arrive as messages, so they are counted only while the
// creating thread dispatches them, as WaitUntil does.
std::map<UINT_PTR, int*> g_timers;  // a thread timer's id and its count

void CALLBACK OnThreadTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = g_timers.find(id);
    if (found != g_timers.end()) ++*found->second;
}

double Seconds(const FILETIME& time) {
    // FILETIME counts 100 ns units in two halves: high 1 and low 0 make 4294967296 ticks, about
    // 429.5 s.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<double>(ticks) / 1e7;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            // Checked after each message, so a steady stream of them cannot hold off the result or
            // the deadline.
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Sleeps until a message arrives or 1 ms passes, so conditions that change without a
        // message are noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

struct ThreadTimer::Ticking {
    UINT_PTR id = 0;
    int ticks = 0;
};

ThreadTimer::ThreadTimer(unsigned periodMs) : m_ticking(std::make_unique<Ticking>()) {
    m_ticking->id = SetTimer(nullptr, 0, periodMs, OnThreadTimer);
    g_timers[m_ticking->id] = &m_ticking->ticks;
}

ThreadTimer::~ThreadTimer() {
    KillTimer(nullptr, m_ticking->id);
    // The map points into m_ticking, so the entry must go before that is freed. A tick still
    // queued after KillTimer then finds no entry and is ignored.
    g_timers.erase(m_ticking->id);
}

int ThreadTimer::Ticks() const { return m_ticking->ticks; }

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

int OpenHandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

}  // namespace nettest
