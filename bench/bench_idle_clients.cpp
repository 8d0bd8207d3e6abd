// The terminal starts with a soft limit of 1,024 descriptors (its socket start-up raises
// it), then 10,000 TCP clients connect and stay idle. A peer floods the UDP port as fast as
// it can, three rounds before the clients come and three with them there; during each
// flood with clients one more client connects, and the time until it is listed is taken.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "Bench.h"
#include "platform/Socket.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr int kClients = 10000;
constexpr int kRounds = 3;
constexpr long long kDatagrams = 1000000;
constexpr rlim_t kStartLimit = 1024;
constexpr double kFloodLimitSeconds = 30;
constexpr double kConnectLimitSeconds = 90;
constexpr double kLateClientAfterMs = 300;  // into the flood

// ---------------------------------------------------------------- jobs

void RaiseOwnFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Sends count lines to 127.0.0.1:port in sendmmsg batches of 64, as fast as it can.
Args Flood(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const long long count = static_cast<long long>(Arg(args, "count", kDatagrams));
    const int fd = bench::UdpSocket(0);
    if (fd < 0 || !bench::ConnectLoopback(fd, port)) return {{"failed", 1}};
    const long long start = bench::NowNs();
    const long long deadline = start + static_cast<long long>(kFloodLimitSeconds * 1e9);
    shared.startNs = start;
    long long sent = 0;
    int errors = 0;
    while (sent < count && errors < 1000 && bench::NowNs() < deadline) {
        const int n = static_cast<int>(std::min<long long>(bench::kLineBatch, count - sent));
        const int done = bench::SendLines(fd, static_cast<unsigned long long>(sent), n);
        if (done < 0) {
            if (errno != EINTR) ++errors;
            continue;
        }
        sent += done;
        shared.sent = sent;
    }
    close(fd);
    return {{"sent", static_cast<double>(sent)}};
}

// Connects count clients, at most a few ahead of the terminal's list (shared.received,
// kept by the bench), counts them in shared.ready and holds them until the bench asks.
Args IdleClients(const Args& args, Shared& shared) {
    RaiseOwnFileLimit();
    const int count = static_cast<int>(Arg(args, "count", kClients));
    std::vector<int> fds;
    fds.reserve(static_cast<size_t>(count));
    int failures = 0;
    const long long deadline = bench::NowNs() + static_cast<long long>(kConnectLimitSeconds * 1e9);
    while (static_cast<int>(fds.size()) < count && failures < 100 && bench::NowNs() < deadline) {
        if (static_cast<long long>(fds.size()) - shared.received >= 4) {
            usleep(20);
            continue;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bench::ConnectLoopback(fd, bench::kTerminalPort)) {
            fds.push_back(fd);
            shared.ready = static_cast<int>(fds.size());
        } else {
            ++failures;
            if (fd >= 0) close(fd);
        }
    }
    while (!shared.stop && bench::NowNs() < deadline + 300LL * 1000000000LL) usleep(1000);
    for (const int fd : fds) close(fd);
    return {{"connected", static_cast<double>(fds.size())}, {"failures", failures}};
}

// After a delay, connects one client, notes when its connect returned, holds it a while.
Args LateClient(const Args& args, Shared& shared) {
    usleep(static_cast<useconds_t>(Arg(args, "afterMs", kLateClientAfterMs) * 1000));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !bench::ConnectLoopback(fd, bench::kTerminalPort)) return {{"failed", 1}};
    shared.doneNs = bench::NowNs();
    usleep(static_cast<useconds_t>(Arg(args, "holdMs", 3000) * 1000));
    close(fd);
    return {{"connected", 1}};
}

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    int round = 0;
    int clients = 0;
    double sent = 0;
    double shown = 0;
    double lost = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double listedMs = -1;  // the late client; -1: none
};

double Rate(const Run& run) { return run.seconds > 0 ? run.shown / run.seconds : 0; }

Run FloodTerminal(CTerminalDlg& dlg, int round, bool lateClient) {
    Run run;
    run.round = round;
    run.clients = dlg.m_nClientCount;
    run.name = (run.clients > 0 ? "with " + bench::Count(run.clients) + " clients"
                                : std::string("no clients")) +
               ", round " + std::to_string(round);
    Shared& shared = bench::Peers::State();
    shared.sent = 0;
    shared.startNs = 0;
    shared.doneNs = 0;
    const auto before = bench::FindUdp(bench::kTerminalPort);
    if (!before) {
        bench::Problem("the terminal has no UDP socket on port 7905");
        return run;
    }
    const bench::Usage usageBefore = bench::ProcessUsage();
    const int flood =
        bench::Peers::Begin("flood", {{"port", bench::kTerminalPort}, {"count", kDatagrams}});
    const short listedBefore = dlg.m_nClientCount;
    int late = 0;
    if (lateClient) late = bench::Peers::Begin("late_client", {{"afterMs", kLateClientAfterMs}});
    std::optional<Args> result;
    bench::WaitUntil(
        [&] {
            if (run.listedMs < 0 && shared.doneNs != 0 && dlg.m_nClientCount > listedBefore)
                run.listedMs = static_cast<double>(bench::NowNs() - shared.doneNs) / 1e6;
            if (!result) result = bench::Peers::Result(flood);
            return result.has_value() && (!lateClient || run.listedMs >= 0 ||
                                          bench::NowNs() - shared.doneNs > 5000000000LL);
        },
        kFloodLimitSeconds + 10, 1);
    std::optional<bench::SocketRow> after;
    bench::WaitUntil(
        [&] {
            after = bench::FindUdp(bench::kTerminalPort);
            return after && after->rxQueue == 0;
        },
        10, 1);
    const long long endNs = bench::NowNs();
    run.cpuSeconds = bench::ProcessUsage().cpuSeconds - usageBefore.cpuSeconds;
    if (!result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(run.name + ": the flood did not run");
        return run;
    }
    run.sent = Arg(*result, "sent", 0);
    run.lost = after ? static_cast<double>(after->drops - before->drops) : 0;
    run.shown = run.sent - run.lost;
    run.seconds = bench::Seconds(shared.startNs, endNs);
    if (lateClient) {
        if (run.listedMs < 0) bench::Problem(run.name + ": the late client was not listed");
        std::optional<Args> done;
        bench::WaitUntil([&] { return (done = bench::Peers::Result(late)).has_value(); }, 10);
        // Its leaving is listed too before the next round.
        bench::WaitUntil([&] { return dlg.m_nClientCount == listedBefore; }, 10);
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    // As started from a shell with `ulimit -Sn 1024`; the helper's jobs raise their own.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(kStartLimit, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    bench::Prepare(
        {{"flood", &Flood}, {"idle_clients", &IdleClients}, {"late_client", &LateClient}},
        static_cast<int>(kStartLimit));
    QApplication application(argc, argv);
    AfxSocketInit();  // as the program's start-up
    rlimit raised{};
    getrlimit(RLIMIT_NOFILE, &raised);
    bench::Figure("idle_clients.file_limit_at_start", static_cast<double>(limit.rlim_cur), "files",
                  0);
    bench::Figure("idle_clients.file_limit_after_socket_startup",
                  static_cast<double>(raised.rlim_cur), "files", 0);

    std::vector<Run> runs;
    double connectSeconds = -1;
    int connected = 0;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        bench::Peers::Reset();
        for (int round = 1; round <= kRounds; ++round)
            runs.push_back(FloodTerminal(dlg, round, false));

        Shared& shared = bench::Peers::State();
        const long long start = bench::NowNs();
        bench::Peers::Begin("idle_clients", {{"count", kClients}});
        const bool all = bench::WaitUntil(
            [&] {
                shared.received = dlg.m_nClientCount;
                return dlg.m_nClientCount == kClients;
            },
            kConnectLimitSeconds, 1);
        connected = dlg.m_nClientCount;
        if (!all) {
            bench::Problem("only " + bench::Count(connected) + " of 10,000 clients were listed");
            return;
        }
        connectSeconds = bench::Seconds(start, bench::NowNs());
        for (int round = 1; round <= kRounds; ++round)
            runs.push_back(FloodTerminal(dlg, round, true));
        // Ending the window closes every client at once.
    });
    bench::Peers::State().stop = 1;

    bench::Table table({"flood", "clients", "sent", "shown", "lost", "shown/s", "CPU us/datagram",
                        "late client listed ms"});
    for (const Run& run : runs) {
        table.Add({run.name, bench::Count(run.clients), bench::Count(run.sent),
                   bench::Count(run.shown), bench::Count(run.lost), bench::Count(Rate(run)),
                   bench::Fixed(run.shown > 0 ? run.cpuSeconds / run.shown * 1e6 : 0, 2),
                   run.listedMs >= 0 ? bench::Fixed(run.listedMs, 1) : "-"});
    }
    table.Print(
        "UDP flood of 1,000,000 datagrams of 64 bytes, without and with 10,000 idle "
        "TCP clients (listed in " +
        (connectSeconds >= 0 ? bench::Fixed(connectSeconds, 1) + " s" : "-") +
        "); with them, one more client connects 300 ms into each flood");

    bench::Table ratios({"round", "shown/s, no clients", "shown/s, 10,000 clients", "ratio",
                         "late client listed ms"});
    for (const Run& with : runs) {
        if (with.clients == 0) continue;
        const auto without = std::find_if(runs.begin(), runs.end(), [&](const Run& other) {
            return other.clients == 0 && other.round == with.round;
        });
        if (without == runs.end()) continue;
        const double ratio = Rate(*without) > 0 ? Rate(with) / Rate(*without) : 0;
        ratios.Add({std::to_string(with.round), bench::Count(Rate(*without)),
                    bench::Count(Rate(with)), bench::Fixed(ratio, 2),
                    with.listedMs >= 0 ? bench::Fixed(with.listedMs, 1) : "-"});
        const std::string key = "idle_clients.round_" + std::to_string(with.round);
        bench::Figure(key + ".shown_rate_no_clients", Rate(*without), "datagrams/s", 0);
        bench::Figure(key + ".shown_rate_10000_clients", Rate(with), "datagrams/s", 0);
        bench::Figure(key + ".rate_ratio", ratio, "x", 2);
        bench::Figure(key + ".late_client_listed", with.listedMs, "ms", 1);
        bench::Target("round " + std::to_string(with.round) +
                          ": flood read at >= 90% of the rate without clients (" +
                          bench::Fixed(ratio * 100, 0) + "%)",
                      ratio >= 0.9);
        bench::Target("round " + std::to_string(with.round) +
                          ": a new client listed within 100 ms during the flood (" +
                          (with.listedMs >= 0 ? bench::Fixed(with.listedMs, 1) : "-") + " ms)",
                      with.listedMs >= 0 && with.listedMs <= 100);
    }
    ratios.Print("UDP flood with 10,000 idle clients / without, same round");
    bench::Figure("idle_clients.listed_10000", connectSeconds, "s", 1);
    bench::Target("soft file limit raised at socket start-up (" +
                      bench::Count(static_cast<double>(limit.rlim_cur)) + " -> " +
                      bench::Count(static_cast<double>(raised.rlim_cur)) + ")",
                  raised.rlim_cur > limit.rlim_cur || limit.rlim_cur == limit.rlim_max);
    bench::PrintFigures();
    return bench::ExitStatus();
}
