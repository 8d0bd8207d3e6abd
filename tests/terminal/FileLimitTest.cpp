// More clients than the process has descriptors for, under a large limit and small ones:
// the terminal keeps some for its window (fewer under a small limit), turns the surplus away
// and keeps running.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

constexpr int kLocalPort = 7905;
constexpr int kMostClients = 1100;

// Shared by the test and its clients' process.
struct Progress {
    int clients = 0;             // to connect
    std::atomic<int> phase{0};   // 1: connect, 2: close
    std::atomic<int> listed{0};  // the terminal's client count, as the test last saw it
    std::atomic<int> connected{0};
    std::atomic<int> turnedAway{0};  // closed by the terminal at once
    std::atomic<int> failed{0};      // could not be made or could not connect
};

// Counts the clients that the terminal has closed (it sends them nothing else).
void CountTurnedAway(pollfd* entries, bool* away, int count, Progress& progress) {
    if (poll(entries, static_cast<nfds_t>(count), 0) <= 0) return;
    for (int i = 0; i < count; ++i)
        if (!away[i] && (entries[i].revents & (POLLIN | POLLHUP | POLLRDHUP))) {
            away[i] = true;
            entries[i].fd = -1;
            ++progress.turnedAway;
        }
}

// In a child of its own (its descriptors are not the terminal's): connects the clients
// one after another, at most a few ahead of the terminal, then closes them all when asked.
// Only system calls and atomics: the child of a process with threads.
[[noreturn]] void RunClients(Progress& progress) {
    static int fds[kMostClients];
    static pollfd entries[kMostClients];
    static bool away[kMostClients];
    const int clients = progress.clients;
    const auto wait = [](const auto& done) {
        for (int i = 0; i < 600000 && !done(); ++i) usleep(100);
    };
    wait([&] { return progress.phase.load() >= 1; });
    sockaddr_in terminal{};
    terminal.sin_family = AF_INET;
    terminal.sin_port = htons(kLocalPort);
    terminal.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < clients; ++i) {
        wait([&] {
            CountTurnedAway(entries, away, i, progress);
            return i - progress.listed - progress.turnedAway < 4;
        });
        fds[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        entries[i] = {fds[i], POLLIN | POLLRDHUP, 0};
        if (fds[i] >= 0 &&
            connect(fds[i], reinterpret_cast<const sockaddr*>(&terminal), sizeof terminal) == 0)
            ++progress.connected;
        else
            ++progress.failed;
    }
    wait([&] {
        CountTurnedAway(entries, away, clients, progress);
        return progress.phase.load() >= 2;
    });
    for (int i = 0; i < clients; ++i) close(fds[i]);
    _exit(0);
}

class FileLimitTest : public TerminalTest {
protected:
    // Runs the terminal with this hard limit and more clients than it allows.
    void ServeMoreClientsThanFiles(rlim_t fileLimit, int reserved, int leastListed) {
        const int count = static_cast<int>(fileLimit) + kMostClients - 1024;
        void* page = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        Progress& progress = *new (page) Progress;
        progress.clients = count;
        const pid_t clients = fork();
        ASSERT_GE(clients, 0);
        if (clients == 0) RunClients(progress);
        // Soft and hard limit alike, so that the start-up cannot raise it.
        const rlimit tight{fileLimit, fileLimit};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

        RunTerminal([&](CTerminalDlg& dlg) {
            harness::Click(dlg, IDC_RADIO_TCP);
            progress.phase = 1;
            const bool all = harness::WaitFor(
                [&] {
                    progress.listed = dlg.m_nClientCount;
                    return progress.failed > 0 ||
                           (progress.connected == count &&
                            progress.listed + progress.turnedAway == count);
                },
                90000);
            ASSERT_TRUE(all && progress.failed == 0)
                << progress.connected << " connected, " << progress.failed << " failed, "
                << dlg.m_nClientCount << " listed, " << progress.turnedAway << " turned away";
            // Listed until only the reserve was left; the rest were closed at once.
            EXPECT_GT(progress.turnedAway, 0);
            EXPECT_GE(dlg.m_nClientCount, leastListed);
            EXPECT_LT(dlg.m_nClientCount, static_cast<int>(fileLimit) - reserved);
            EXPECT_EQ(dlg.m_ctlClientList.GetCount(), dlg.m_nClientCount);

            UdpPeer peer;
            peer.SendTo(kLocalPort, "still here");
            EXPECT_TRUE(harness::WaitFor(
                [&] { return dlg.m_strReceive.Bytes().find("still here") != std::string::npos; },
                5000));

            progress.phase = 2;
            EXPECT_TRUE(harness::WaitFor([&] { return dlg.m_nClientCount == 0; }, 60000));
        });
        progress.phase = 2;
        int status = 0;
        ASSERT_EQ(waitpid(clients, &status, 0), clients);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        munmap(page, sizeof(Progress));
    }
};

TEST_F(FileLimitTest, SurplusClientsAreTurnedAwayAndTheTerminalKeepsRunning) {
    // At each hard limit (the smaller ones after the larger: a limit only goes down), the
    // terminal lists clients until only its reserve is left, turns the rest away at once,
    // and keeps running.
    struct Case {
        rlim_t fileLimit;
        int reserved;     // descriptors the terminal keeps for itself
        int leastListed;  // the terminal's own descriptors take the rest
    };
    const Case cases[] = {{1024, 64, 800}, {256, 64, 150}, {64, 16, 16}};
    // The clients' process needs a descriptor for each client, beyond the terminal's limit.
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t clientFiles = kMostClients + 64;
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < clientFiles)
        GTEST_SKIP() << "needs " << clientFiles << " open files for its clients; this user's "
                     << "hard limit is " << own.rlim_max;
    if (own.rlim_cur != RLIM_INFINITY && own.rlim_cur < clientFiles) {
        own.rlim_cur = clientFiles;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("hard limit " + std::to_string(c.fileLimit));
        ServeMoreClientsThanFiles(c.fileLimit, c.reserved, c.leastListed);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace terminal_test
