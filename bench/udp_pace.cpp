// A paced UDP sender for benchmarks run from scripts: 64-byte datagrams to 127.0.0.1:PORT
// at RATE a second for SECONDS, in short sendmmsg bursts. Prints what it sent.
//     udp_pace PORT RATE SECONDS
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Connects a UDP socket to loopback and sends rate times seconds datagrams in bursts of up to 16.
// Each round works out from the count already sent when the next datagram is due, sleeps until
// that moment, refills the lines and hands them to sendmmsg. As the due time counts from the start
// and not from the last burst, a late wake-up is made good by the bursts after it. The loop also
// ends after 1000 errors or five seconds past the asked time.
const int kLineSize = 64;
const int kBatch = 16;

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: udp_pace PORT RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const double rate = std::atof(argv[2]);
    const double seconds = std::atof(argv[3]);
    if (port <= 0 || port > 65535 || rate <= 0 || seconds <= 0 || seconds > 60) return 2;
    // One nanosecond of slack: the usual 50 microseconds would be a large part of the gap between
    // bursts at high rates.
    prctl(PR_SET_TIMERSLACK, 1UL);

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;

    static char lines[kBatch][kLineSize];
    iovec parts[kBatch];
    mmsghdr messages[kBatch] = {};
    // The headers are tied to the lines once; later rounds rewrite only the bytes behind them.
    for (int i = 0; i < kBatch; ++i) {
        parts[i] = {lines[i], kLineSize};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const long long count = static_cast<long long>(rate * seconds);
    const long long start = NowNs();
    const long long deadline = start + static_cast<long long>((seconds + 5) * 1e9);
    long long sent = 0;
    long long errors = 0;
    while (sent < count && errors < 1000 && NowNs() < deadline) {
        // At a rate of 1000 with 16 sent, the next burst is due 16 ms after the start.
        const long long due = start + static_cast<long long>(static_cast<double>(sent) / rate * 1e9);
        if (due > NowNs()) {
            const timespec at{static_cast<time_t>(due / 1000000000LL),
                              static_cast<long>(due % 1000000000LL)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
        const int n = static_cast<int>(count - sent < kBatch ? count - sent : kBatch);
        for (int i = 0; i < n; ++i) {
            std::memset(lines[i], 'a' + static_cast<int>((sent + i) % 26), kLineSize - 2);
            lines[i][kLineSize - 2] = '\r';
            lines[i][kLineSize - 1] = '\n';
        }
        const int done = sendmmsg(fd, messages, static_cast<unsigned>(n), 0);
        if (done < 0) {
            if (errno != EINTR) ++errors;
            continue;
        }
        // sendmmsg may take fewer than n; the next round builds the rest again with the same
        // letters, as these follow from sent.
        sent += done;
    }
    const double took = static_cast<double>(NowNs() - start) / 1e9;
    std::printf("sent %lld in %.2f s\n", sent, took);
    close(fd);
    return 0;
}
