// How long one turn of the window's thread serves one socket: at most kBurstCount
// notifications, or about kBurstTime; then what is left waits behind whatever else the
// thread has to do.
#pragma once

#include <chrono>

namespace net {

constexpr int kBurstCount = 64;

class Burst {
public:
    // Read after every eighth notification only: a reading costs more than the bound gains
    // from finer steps.
    bool TimeUp(int delivered) const {
        return delivered % 8 == 7 && Clock::now() - m_start >= kBurstTime;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kBurstTime = std::chrono::milliseconds(4);
    const Clock::time_point m_start = Clock::now();
};

}  // namespace net
