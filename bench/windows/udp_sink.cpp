// The baseline under Wine: a bare Windows Sockets loop that reads datagrams on
// 127.0.0.1:PORT with blocking reads until none came for a second, then prints how many
// it read.
//     udp_sink PORT
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    int buffer = 4 << 20;  // as the terminal asks for
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char bytes[1024];
    long long received = 0;
    bool started = false;
    // Blocking reads: a read that finds a datagram waiting is the cheapest there is.
    DWORD wait = 60000;
    for (;;) {
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        sockaddr_in from{};
        int length = sizeof from;
        if (recvfrom(s, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
            break;  // none came for the wait
        ++received;
        if (!started) {
            started = true;
            wait = 1000;
        }
    }
    std::printf("received %lld\n", received);
    closesocket(s);
    WSACleanup();
    return 0;
}
