// The baseline under Wine: the plainest reading of a datagram flood through the system's
// Windows Sockets, one recvfrom of at most 1024 bytes after another on a non-blocking
// socket, select() when none waits; no window, no messages. udp_bare PORT SECONDS. Same
// output as udp_receiver.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: udp_bare PORT SECONDS\n");
        return 2;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    const int size = 4 << 20;  // as the socket layer asks
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 1;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const double cpuBefore = ProcessCpuSeconds();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    uint64_t received = 0, next = 0, outOfOrder = 0;
    Clock::time_point first, last;
    bool stopped = false;
    char buffer[2048];
    while (!stopped && Clock::now() < deadline) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = recvfrom(s, buffer, 1024, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) continue;
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(s, &ready);
            timeval wait{0, 100000};
            select(0, &ready, nullptr, nullptr, &wait);
            continue;
        }
        if (n < 8) continue;
        uint64_t sequence = 0;
        std::memcpy(&sequence, buffer, sizeof sequence);
        if (sequence == ~uint64_t{0}) {
            stopped = true;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (received == 0) first = now;
        last = now;
        ++received;
        if (sequence < next) ++outOfOrder;
        next = sequence + 1;
    }
    std::printf("received %llu outoforder %llu span %.3f cpu %.3f stopped %d\n",
                static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(outOfOrder),
                std::chrono::duration<double>(last - first).count(),
                ProcessCpuSeconds() - cpuBefore, stopped ? 1 : 0);
    std::fflush(stdout);
    Sleep(1500);  // the socket stays open until the sender is done
    return 0;
}
