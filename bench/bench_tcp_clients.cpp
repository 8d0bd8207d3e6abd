// 1,000 TCP clients connect to the terminal one after another, each as soon as the one
// before it is connected, then all leave; the terminal listens with its backlog of 5.
#include <netinet/in.h>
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
constexpr double kLimitSeconds = 20;  // a phase stops then, done or not
constexpr double kTargetSeconds = 2;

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

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    std::string key;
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

Run ConnectAndLeave(CTerminalDlg& dlg, int window) {
    Run run;
    run.name = window > 0 ? "at most " + std::to_string(window) + " waiting to be listed"
                          : "back to back (as soon as connect() returned)";
    run.key = window > 0 ? "windowed" : "back_to_back";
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

void Report(const std::vector<Run>& runs) {
    bench::Table table({"clients connect", "connect() all returned s", "listed 1,000 s",
                        "listed at 20 s", "peak (rows)", "SYNs dropped (connects >= 1 s)",
                        "slowest connect s", "all left: empty s", "terminal CPU s",
                        "worst input latency ms"});
    for (const Run& run : runs) {
        table.Add(
            {run.name, bench::Fixed(run.connectSeconds, 3), Seconds(run.listedSeconds),
             bench::Count(run.listedAtLimit),
             bench::Count(run.peak) + " (" + bench::Count(run.rowsAtPeak) + ")",
             bench::Count(run.slow), bench::Fixed(run.slowest, 3), Seconds(run.emptySeconds),
             bench::Fixed(run.cpuSeconds, 3),
             bench::Fixed(run.latencyMs, 1) + " (" + std::to_string(run.probes) + " probes)"});
        const std::string key = "tcp_clients." + run.key;
        bench::Figure(key + ".listed_1000", run.listedSeconds, "s", 3);
        bench::Figure(key + ".listed_within_limit", run.listedAtLimit, "clients", 0);
        bench::Figure(key + ".syn_dropped_connects", run.slow, "clients", 0);
        bench::Figure(key + ".emptied", run.emptySeconds, "s", 3);
        bench::Figure(key + ".peak_count", run.peak, "clients", 0);
        bench::Figure(key + ".cpu", run.cpuSeconds, "s", 3);
        bench::Figure(key + ".input_latency_worst", run.latencyMs, "ms", 1);
    }
    table.Print(
        "TCP clients: 1,000 clients connect one after another, the terminal listening "
        "with a backlog of 5, then all close; a phase stops after 20 s");
    const Run& asked = runs.front();
    bench::Target(
        "1,000 clients back to back listed within 2 s (" + Seconds(asked.listedSeconds) + ")",
        asked.listedSeconds >= 0 && asked.listedSeconds <= kTargetSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({{"clients", &Clients}});
    QApplication application(argc, argv);

    std::vector<Run> runs;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        for (const int window : {0, 5}) runs.push_back(ConnectAndLeave(dlg, window));
    });

    if (!runs.empty()) Report(runs);
    bench::PrintFigures();
    return bench::ExitStatus();
}
