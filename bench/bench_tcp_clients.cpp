// 1,000 TCP clients connect to the terminal one after another, each as soon as the one
// before it is connected, then all leave; the terminal listens with its backlog of 5. A
// bare loop (poll, then one accept per wake-up, the same backlog) takes the same clients
// as the baseline. Three rounds of both.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <vector>

#include "Bench.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr int kClients = 1000;
constexpr int kRounds = 3;
constexpr unsigned kBaselinePort = 7907;
constexpr double kLimitSeconds = 10;  // a phase stops then, done or not
constexpr double kTargetSeconds = 2;
constexpr double kTargetConnectSeconds = 0.1;

// ---------------------------------------------------------------- the job

// Connects count clients in turn, holds them until the bench asks, then closes them all.
// With a window, a client connects only while fewer than window connected clients are
// not yet listed (the bench keeps shared.received at the terminal's count).
Args Clients(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const int count = static_cast<int>(Arg(args, "count", kClients));
    const long long window = static_cast<long long>(Arg(args, "window", 0));
    std::vector<int> connected;
    connected.reserve(static_cast<size_t>(count));
    int failures = 0;
    double slowest = 0;
    int slow = 0;  // connects that took a second or more: their SYN was dropped
    const long long start = bench::NowNs();
    const long long deadline = start + static_cast<long long>(kLimitSeconds * 1e9);
    shared.startNs = start;
    while (static_cast<int>(connected.size()) < count && failures < 100 &&
           bench::NowNs() < deadline) {
        if (window > 0 && static_cast<long long>(connected.size()) - shared.received >= window) {
            usleep(20);
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval connectLimit{3, 0};
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connectLimit, sizeof connectLimit);
        const long long before = bench::NowNs();
        if (fd >= 0 && bench::ConnectLoopback(fd, port)) {
            connected.push_back(fd);
            shared.sent = static_cast<long long>(connected.size());
        } else {
            ++failures;
            if (fd >= 0) close(fd);
        }
        const double took = bench::Seconds(before, bench::NowNs());
        slowest = std::max(slowest, took);
        if (took >= 1.0) ++slow;
    }
    const long long allConnected = bench::NowNs();
    shared.doneNs = allConnected;

    while (!shared.stop && bench::NowNs() < deadline + 30LL * 1000000000LL) usleep(100);
    for (const int fd : connected) close(fd);
    return {{"connected", static_cast<double>(connected.size())},
            {"failures", static_cast<double>(failures)},
            {"slow", static_cast<double>(slow)},
            {"slowest", slowest},
            {"connectSeconds", bench::Seconds(start, allConnected)}};
}

// The baseline: listens with a backlog of 5; poll() for readiness, one accept per wake-up.
// Keeps the connections until the bench asks; shared.received counts them.
Args BareAcceptor(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBaselinePort));
    const int count = static_cast<int>(Arg(args, "count", kClients));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 5) != 0)
        return {{"failed", 1}};
    shared.ready = 1;
    std::vector<int> accepted;
    long long allNs = 0;
    const long long deadline = bench::NowNs() + static_cast<long long>((kLimitSeconds + 30) * 1e9);
    pollfd entry{fd, POLLIN, 0};
    while (!shared.stop && bench::NowNs() < deadline) {
        if (poll(&entry, 1, 10) <= 0) continue;
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        accepted.push_back(client);
        shared.received = static_cast<long long>(accepted.size());
        if (static_cast<int>(accepted.size()) == count) allNs = bench::NowNs();
    }
    for (const int client : accepted) close(client);
    close(fd);
    return {{"accepted", static_cast<double>(accepted.size())},
            {"allNs", static_cast<double>(allNs)}};
}

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    std::string key;
    int round = 0;
    bool terminal = true;
    double connected = 0;
    double failures = 0;
    double slow = 0;
    double slowest = 0;
    double connectSeconds = 0;
    double listedSeconds = -1;  // -1: never all listed
    int listedAtLimit = 0;      // listed when the phase's time was up
    double emptySeconds = -1;
    int peak = 0;
    int rowsAtPeak = 0;
    double cpuSeconds = 0;
    double latencyMs = 0;
    int probes = 0;
};

bool Listed(CTerminalDlg& dlg, int count) {
    return dlg.m_nClientCount == count && dlg.m_ctlClientList.GetCount() == count;
}

Run ConnectAndLeave(CTerminalDlg& dlg, int round) {
    Run run;
    run.name = "terminal, round " + std::to_string(round);
    run.key = "terminal_" + std::to_string(round);
    run.round = round;
    const int window = 0;  // back to back
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const bench::Usage before = bench::ProcessUsage();
    bench::LatencyProbe probe;

    const int job = bench::Peers::Begin(
        "clients", {{"port", bench::kTerminalPort}, {"count", kClients}, {"window", window}});
    const auto watch = [&] {
        shared.received = dlg.m_nClientCount;
        if (dlg.m_nClientCount > run.peak) {
            run.peak = dlg.m_nClientCount;
            run.rowsAtPeak = dlg.m_ctlClientList.GetCount();
        }
    };
    if (bench::WaitUntil(
            [&] {
                watch();
                return Listed(dlg, kClients);
            },
            kLimitSeconds, 1))
        run.listedSeconds = bench::Seconds(shared.startNs, bench::NowNs());
    run.listedAtLimit = dlg.m_nClientCount;
    // Clients whose connect() returned are all listed in the end, if none is lost.
    bench::WaitUntil(
        [&] {
            watch();
            return shared.doneNs != 0;
        },
        10, 1);
    bench::WaitUntil(
        [&] {
            watch();
            return Listed(dlg, static_cast<int>(shared.sent));
        },
        10, 1);
    bench::WaitUntil(
        [&] {
            watch();
            return false;
        },
        0.2, 1);  // and no more than those

    const long long leaveNs = bench::NowNs();
    shared.stop = 1;
    if (bench::WaitUntil([&] { return Listed(dlg, 0); }, kLimitSeconds, 1))
        run.emptySeconds = bench::Seconds(leaveNs, bench::NowNs());

    run.cpuSeconds = bench::ProcessUsage().cpuSeconds - before.cpuSeconds;
    run.latencyMs = probe.WorstMs();
    run.probes = probe.Probes();
    std::optional<Args> result;
    bench::WaitUntil([&] { return (result = bench::Peers::Result(job)).has_value(); }, 10);
    if (result) {
        run.connected = Arg(*result, "connected", 0);
        run.failures = Arg(*result, "failures", 0);
        run.slow = Arg(*result, "slow", 0);
        run.slowest = Arg(*result, "slowest", 0);
        run.connectSeconds = Arg(*result, "connectSeconds", 0);
    }

    if (run.peak != static_cast<int>(run.connected) || run.rowsAtPeak != run.peak)
        bench::Problem(run.name + ": " + bench::Count(run.connected) + " clients connected, " +
                       "the terminal counted at most " + std::to_string(run.peak) + " in " +
                       std::to_string(run.rowsAtPeak) + " rows");
    if (run.emptySeconds < 0) bench::Problem(run.name + ": the client list did not empty");
    return run;
}

std::string Seconds(double seconds) {
    return seconds < 0 ? "not within limit" : bench::Fixed(seconds, 3);
}

Run ConnectToBaseline(int round) {
    Run run;
    run.name = "bare poll+accept, round " + std::to_string(round);
    run.key = "bare_" + std::to_string(round);
    run.round = round;
    run.terminal = false;
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int acceptor =
        bench::Peers::Begin("bare_acceptor", {{"port", kBaselinePort}, {"count", kClients}});
    if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
        bench::Problem("the baseline acceptor did not start");
        return run;
    }
    const int clients =
        bench::Peers::Begin("clients", {{"port", kBaselinePort}, {"count", kClients}});
    bench::WaitUntil([&] { return shared.received >= kClients || shared.doneNs != 0; },
                     kLimitSeconds + 5);
    bench::WaitUntil([&] { return shared.received >= shared.sent && shared.doneNs != 0; }, 10);
    shared.stop = 1;
    std::optional<Args> bare, result;
    bench::WaitUntil(
        [&] {
            if (!bare) bare = bench::Peers::Result(acceptor);
            if (!result) result = bench::Peers::Result(clients);
            return bare && result;
        },
        40);
    if (!bare || !result || Arg(*bare, "failed", 0) != 0) {
        bench::Problem(run.name + ": the baseline did not run");
        return run;
    }
    run.connected = Arg(*result, "connected", 0);
    run.failures = Arg(*result, "failures", 0);
    run.slow = Arg(*result, "slow", 0);
    run.slowest = Arg(*result, "slowest", 0);
    run.connectSeconds = Arg(*result, "connectSeconds", 0);
    run.peak = static_cast<int>(Arg(*bare, "accepted", 0));
    run.listedAtLimit = run.peak;
    const double allNs = Arg(*bare, "allNs", 0);
    if (allNs > 0)
        run.listedSeconds = bench::Seconds(shared.startNs, static_cast<long long>(allNs));
    return run;
}

void Report(const std::vector<Run>& runs) {
    bench::Table table({"clients connect back to back", "connect() all returned s",
                        "all 1,000 listed (bare: accepted) s", "listed at limit",
                        "SYNs dropped (connects >= 1 s)", "slowest connect s", "all left: empty s",
                        "terminal CPU s", "worst input latency ms"});
    for (const Run& run : runs) {
        table.Add({run.name, bench::Fixed(run.connectSeconds, 3), Seconds(run.listedSeconds),
                   bench::Count(run.listedAtLimit), bench::Count(run.slow),
                   bench::Fixed(run.slowest, 3), run.terminal ? Seconds(run.emptySeconds) : "-",
                   run.terminal ? bench::Fixed(run.cpuSeconds, 3) : "-",
                   run.terminal ? bench::Fixed(run.latencyMs, 1) + " (" +
                                      std::to_string(run.probes) + " probes)"
                                : "-"});
        const std::string key = "tcp_clients." + run.key;
        bench::Figure(key + ".listed_1000", run.listedSeconds, "s", 3);
        bench::Figure(key + ".syn_dropped_connects", run.slow, "clients", 0);
        bench::Figure(key + ".slowest_connect", run.slowest, "s", 3);
        if (run.terminal) {
            bench::Figure(key + ".emptied", run.emptySeconds, "s", 3);
            bench::Figure(key + ".cpu", run.cpuSeconds, "s", 3);
            bench::Figure(key + ".input_latency_worst", run.latencyMs, "ms", 1);
        }
    }
    table.Print(
        "TCP clients: 1,000 clients connect one after another (each as soon as its own "
        "connect() returned), the listener's backlog 5, then all close; a phase stops after " +
        bench::Fixed(kLimitSeconds, 0) + " s");

    bench::Table ratios({"round", "terminal listed s", "bare accepted s", "ratio",
                         "terminal slowest connect s", "bare slowest connect s"});
    for (const Run& run : runs) {
        if (!run.terminal) continue;
        const auto base = std::find_if(runs.begin(), runs.end(), [&](const Run& other) {
            return !other.terminal && other.round == run.round;
        });
        if (base == runs.end()) continue;
        const bool both = run.listedSeconds > 0 && base->listedSeconds > 0;
        const double ratio = both ? run.listedSeconds / base->listedSeconds : 0;
        ratios.Add({std::to_string(run.round), Seconds(run.listedSeconds),
                    Seconds(base->listedSeconds), both ? bench::Fixed(ratio, 2) : "-",
                    bench::Fixed(run.slowest, 3), bench::Fixed(base->slowest, 3)});
        bench::Figure("tcp_clients." + run.key + ".listed_vs_bare", ratio, "x", 2);
        bench::Target(
            run.name + ": 1,000 clients listed within 2 s (" + Seconds(run.listedSeconds) + ")",
            run.listedSeconds >= 0 && run.listedSeconds <= kTargetSeconds);
        bench::Target(run.name + ": no connect waits > 100 ms (slowest " +
                          bench::Fixed(run.slowest, 3) + " s)",
                      run.slowest <= kTargetConnectSeconds);
    }
    ratios.Print("TCP clients, terminal / bare loop of the same round");
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({{"clients", &Clients}, {"bare_acceptor", &BareAcceptor}});
    QApplication application(argc, argv);

    std::vector<Run> runs;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        for (int round = 1; round <= kRounds; ++round) {
            runs.push_back(ConnectAndLeave(dlg, round));
            runs.push_back(ConnectToBaseline(round));
        }
    });

    if (!runs.empty()) Report(runs);
    bench::PrintFigures();
    return bench::ExitStatus();
}
