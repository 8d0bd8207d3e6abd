// Counts the datagrams of a paced flood as the terminal's datagram socket reads them: one
// ReceiveFrom of at most 1024 bytes per notification. Built on the socket layer of either
// system: udp_receiver PORT SECONDS (the most it waits). Prints "ready", then one line of
// figures once the sender's stop datagram has come.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "FloodCount.h"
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

class FloodReceiver : public CAsyncSocket {
public:
    void OnReceive(int) override {
        char buffer[2048];
        CString sender;
        UINT senderPort = 0;
        count.Take(buffer, ReceiveFrom(buffer, 1024, sender, senderPort));
    }
    FloodCount count;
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
    nettest::WaitUntil([&] { return socket.count.Stopped(); }, std::atoi(argv[2]) * 1000);
    socket.count.Print(nettest::ProcessCpuSeconds() - cpuBefore);
    // The socket stays open until the sender is done, so that its kernel counters can be read.
    nettest::WaitUntil([] { return false; }, 1500);
    return 0;
}
