// The baseline under Wine: the plainest reading of a datagram flood through the system's
// Windows Sockets, one recvfrom of at most 1024 bytes after another on a non-blocking
// socket, select() when none waits; no window, no messages. udp_bare PORT SECONDS. Same
// output as udp_receiver.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "FloodCount.h"
#include "Pump.h"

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

    const double cpuBefore = nettest::ProcessCpuSeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    FloodCount count;
    char buffer[2048];
    while (!count.Stopped() && std::chrono::steady_clock::now() < deadline) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int n = recvfrom(s, buffer, 1024, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(s, &ready);
            timeval wait{0, 100000};
            select(0, &ready, nullptr, nullptr, &wait);
            continue;
        }
        count.Take(buffer, n);
    }
    count.Print(nettest::ProcessCpuSeconds() - cpuBefore);
    Sleep(1500);  // the socket stays open until the sender is done
    return 0;
}
