// What a flood's receiver counts of the datagrams it reads, the same in the bare Windows
// Sockets loop and in the receiver on the socket layer, and the line of figures both print:
// "received N outoforder N span S cpu S stopped 0|1".
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

class FloodCount {
public:
    // One datagram as read: its first 8 bytes are its sequence number, all ones the
    // sender's stop. Shorter reads (and failed ones, below 0) count nothing.
    void Take(const char* datagram, int length) {
        if (length < 8) return;
        uint64_t sequence = 0;
        std::memcpy(&sequence, datagram, sizeof sequence);
        if (sequence == kStop) {
            m_stopped = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (m_received == 0) m_first = now;
        m_last = now;
        ++m_received;
        if (sequence < m_next) ++m_outOfOrder;
        m_next = sequence + 1;
    }

    bool Stopped() const { return m_stopped; }

    void Print(double cpuSeconds) const {
        std::printf("received %llu outoforder %llu span %.3f cpu %.3f stopped %d\n",
                    static_cast<unsigned long long>(m_received),
                    static_cast<unsigned long long>(m_outOfOrder),
                    std::chrono::duration<double>(m_last - m_first).count(), cpuSeconds,
                    m_stopped ? 1 : 0);
        std::fflush(stdout);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr uint64_t kStop = ~uint64_t{0};

    bool m_stopped = false;
    uint64_t m_received = 0;
    uint64_t m_next = 0;
    uint64_t m_outOfOrder = 0;
    Clock::time_point m_first;
    Clock::time_point m_last;
};
