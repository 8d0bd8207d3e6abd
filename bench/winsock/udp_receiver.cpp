// Counts the datagrams of a paced flood as the terminal's datagram socket reads them: one
// ReceiveFrom of at most 1024 bytes per notification. Built on the socket layer of either
// system: udp_receiver PORT SECONDS (the most it waits). Prints "ready", then one line of
// figures once the sender's stop datagram has come.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Socket.h"

#ifdef _WIN32
#include "Pump.h"
#else
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <thread>

namespace nettest {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QTimer wakeUp;  // the wait below ends at least this often
    wakeUp.start(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace nettest
#endif

namespace {

constexpr uint64_t kStop = ~uint64_t{0};
using Clock = std::chrono::steady_clock;

class FloodReceiver : public CAsyncSocket {
public:
    void OnReceive(int) override {
        char buffer[2048];
        CString sender;
        UINT senderPort = 0;
        const int n = ReceiveFrom(buffer, 1024, sender, senderPort);
        if (n < 8) return;
        uint64_t sequence = 0;
        std::memcpy(&sequence, buffer, sizeof sequence);
        if (sequence == kStop) {
            stopped = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (received == 0) first = now;
        last = now;
        ++received;
        if (sequence < next) ++outOfOrder;
        next = sequence + 1;
    }
    bool stopped = false;
    uint64_t received = 0;
    uint64_t next = 0;
    uint64_t outOfOrder = 0;
    Clock::time_point first;
    Clock::time_point last;
};

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    QCoreApplication application(argc, argv);
#endif
    if (argc != 3) {
        std::fprintf(stderr, "usage: udp_receiver PORT SECONDS\n");
        return 2;
    }
    if (!AfxSocketInit()) return 1;
    FloodReceiver socket;
    if (!socket.Create(static_cast<UINT>(std::atoi(argv[1])), SOCK_DGRAM, FD_READ, "127.0.0.1")) {
        std::fprintf(stderr, "create failed: %d\n", CAsyncSocket::GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const double cpuBefore = nettest::ProcessCpuSeconds();
    const bool stopped = nettest::WaitUntil([&] { return socket.stopped; }, std::atoi(argv[2]) * 1000);
    const double span = std::chrono::duration<double>(socket.last - socket.first).count();
    std::printf("received %llu outoforder %llu span %.3f cpu %.3f stopped %d\n",
                static_cast<unsigned long long>(socket.received),
                static_cast<unsigned long long>(socket.outOfOrder), span,
                nettest::ProcessCpuSeconds() - cpuBefore, stopped ? 1 : 0);
    std::fflush(stdout);
    // The socket stays open until the sender is done, so that its kernel counters can be read.
    nettest::WaitUntil([] { return false; }, 1500);
    return 0;
}
