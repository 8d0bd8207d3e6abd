// A paced flood to 127.0.0.1: udp_sender PORT RATE SECONDS. Each datagram is 64 bytes,
// its first 8 its sequence number; at the end, after a pause, the stop datagram (all ones)
// a few times. Prints the count sent. Linux, native.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Sends numbered datagrams to a loopback port by comparing, round after round, how many should
// have gone by now with how many have, and sending the difference. When the time is up it waits,
// then sends the all-ones stop that FloodCount looks for in the first 8 bytes.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: udp_sender PORT RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double rate = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;

    using Clock = std::chrono::steady_clock;
    char datagram[64];
    std::memset(datagram, 'x', sizeof datagram);
    uint64_t sent = 0;
    uint64_t refused = 0;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        // The target comes from the whole elapsed time, so an overlong sleep only makes the next
        // burst larger: at 20000 a second, 0.1 ms asleep means 2 datagrams due.
        const auto due = static_cast<uint64_t>(elapsed * rate);
        if (sent >= due) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        while (sent < due) {
            std::memcpy(datagram, &sent, sizeof sent);
            // A refused datagram still uses up its number and is not sent again, so sent counts
            // attempts.
            if (send(fd, datagram, sizeof datagram, 0) < 0) ++refused;
            ++sent;
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // The pause gives the receiver time to empty its queue before the stop arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t stop = ~uint64_t{0};
    std::memcpy(datagram, &stop, sizeof stop);
    // Datagrams can be lost, so the stop goes out five times; one that arrives is enough.
    for (int i = 0; i < 5; ++i) {
        send(fd, datagram, sizeof datagram, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("sent %llu refused %llu seconds %.3f\n", static_cast<unsigned long long>(sent),
                static_cast<unsigned long long>(refused), took);
    close(fd);
    return 0;
}
