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
#include <cmath>
#include <string>
#include <vector>

#include "Bench.h"
#include "platform/Socket.h"
#include "support/PlainSocket.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr int kClients = 10000;
constexpr int kRounds = 3;
constexpr long long kDatagrams = 1000000;
constexpr rlim_t kStartLimit = 1024;
// The sender stops itself at this limit; the bench waits 10 s longer, so that a slow flood still
// delivers its result.
constexpr double kFloodLimitSeconds = 30;
constexpr double kConnectLimitSeconds = 90;
constexpr double kLateClientAfterMs = 300;  // into the flood
constexpr double kLateClientTargetMs = 100;

// ---------------------------------------------------------------- jobs

void RaiseOwnFileLimit() {
    // The helper's children inherit the soft limit of 1,024 that main sets, too few for 10,000
    // sockets. A process may raise its soft limit up to the hard one without privileges.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Sends count lines to 127.0.0.1:port in sendmmsg batches of 64, as fast as it can.
Args Flood(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const long long count = static_cast<long long>(Arg(args, "count", kDatagrams));
    support::PlainSocket sender(support::PlainSocket::Datagram);
    if (!sender.Bind("127.0.0.1", 0) || !sender.Connect("127.0.0.1", static_cast<int>(port)))
        return {{"failed", 1}};
    const int fd = static_cast<int>(sender.Release());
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
        support::PlainSocket client(support::PlainSocket::Stream);
        if (client.IsOpen() && client.Connect("127.0.0.1", bench::kTerminalPort)) {
            fds.push_back(static_cast<int>(client.Release()));
            shared.ready = static_cast<int>(fds.size());
        } else {
            ++failures;
        }
    }
    while (!shared.stop && bench::NowNs() < deadline + 300LL * 1000000000LL) usleep(1000);
    for (const int fd : fds) close(fd);
    return {{"connected", static_cast<double>(fds.size())}, {"failures", failures}};
}

// After a delay, connects one client, notes when its connect returned, holds it a while.
Args LateClient(const Args& args, Shared& shared) {
    usleep(static_cast<useconds_t>(Arg(args, "afterMs", kLateClientAfterMs) * 1000));
    support::PlainSocket client(support::PlainSocket::Stream);
    if (!client.IsOpen() || !client.Connect("127.0.0.1", bench::kTerminalPort))
        return {{"failed", 1}};
    shared.doneNs = bench::NowNs();
    usleep(static_cast<useconds_t>(Arg(args, "holdMs", 3000) * 1000));
    client.Close();
    return {{"connected", 1}};
}

// ---------------------------------------------------------------- the runs

const std::string kNoClients = "terminal";  // before the clients come
// Both names also serve as keys: the ratio, the loop over the samples and Highest find their rows
// by them.
const std::string kWithClients = "terminal, 10,000 clients";

// One flood of the terminal's UDP port, with a late client during it or not. Values:
// clients (listed before), sent, shown, lost, shown_rate, cpu_us (per datagram shown),
// listed_ms (the late client; NaN without one).
bench::Values FloodTerminal(CTerminalDlg& dlg, const std::string& name, bool lateClient) {
    bench::Values values = {{"clients", dlg.m_nClientCount}, {"listed_ms", std::nan("")}};
    Shared& shared = bench::Peers::State();
    // Cleared singly instead of with Reset, because the idle clients' job may still be running and
    // uses the other fields.
    shared.sent = 0;
    shared.startNs = 0;
    shared.doneNs = 0;
    // The kernel's drop counter runs on for the life of the socket, so a round's loss is the
    // difference between two readings.
    const auto before = bench::FindUdp(bench::kTerminalPort);
    if (!before) {
        bench::Problem("the terminal has no UDP socket on port 7905");
        return values;
    }
    const bench::Usage usageBefore = bench::ProcessUsage();
    const int flood =
        bench::Peers::Begin("flood", {{"port", bench::kTerminalPort}, {"count", kDatagrams}});
    // The idle clients stay connected, so during the flood a count above this one means the late
    // client.
    const short listedBefore = dlg.m_nClientCount;
    int late = 0;
    if (lateClient) late = bench::Peers::Begin("late_client", {{"afterMs", kLateClientAfterMs}});
    double listedMs = -1;
    std::optional<Args> result;
    bench::WaitUntil(
        [&] {
            // Checked about every millisecond on the terminal's own event loop, so the figure
            // includes any time that loop was held up by the flood. The first hit is kept.
            if (listedMs < 0 && shared.doneNs != 0 && dlg.m_nClientCount > listedBefore)
                listedMs = static_cast<double>(bench::NowNs() - shared.doneNs) / 1e6;
            // Result hands each reply out once, so it is kept here and not asked for again. With a
            // late client the wait goes on after the flood until that client is listed, or until 5
            // s past doneNs.
            if (!result) result = bench::Peers::Result(flood);
            return result.has_value() && (!lateClient || listedMs >= 0 ||
                                          bench::NowNs() - shared.doneNs > 5000000000LL);
        },
        kFloodLimitSeconds + 10, 1);
    std::optional<bench::SocketRow> after;
    bench::WaitUntil(
        [&] {
            // When the sender is done, datagrams can still sit in the receive buffer. They count
            // as shown below, so the terminal gets up to 10 s to empty it.
            after = bench::FindUdp(bench::kTerminalPort);
            return after && after->rxQueue == 0;
        },
        10, 1);
    // Taken after the drain, so that the rate and the CPU time include reading what was still
    // queued when the sender finished.
    const long long endNs = bench::NowNs();
    const double cpuSeconds = bench::ProcessUsage().cpuSeconds - usageBefore.cpuSeconds;
    if (!result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(name + ": the flood did not run");
        return values;
    }
    const double sent = Arg(*result, "sent", 0);
    const double lost = after ? static_cast<double>(after->drops - before->drops) : 0;
    // Worked out, not counted by the terminal. With 1,000,000 sent and 50,000 dropped, 950,000
    // were shown; over 2 s that is 475,000 per second, and 1.9 s of CPU time makes 2 us each.
    const double shown = sent - lost;
    const double seconds = bench::Seconds(shared.startNs, endNs);
    values["sent"] = sent;
    values["lost"] = lost;
    values["shown"] = shown;
    values["shown_rate"] = seconds > 0 ? shown / seconds : 0;
    values["cpu_us"] = shown > 0 ? cpuSeconds / shown * 1e6 : 0;
    if (lateClient) {
        if (listedMs >= 0)
            values["listed_ms"] = listedMs;
        else
            bench::Problem(name + ": the late client was not listed");
        std::optional<Args> done;
        // The job replies only after closing its socket, so the client count is not expected to
        // fall back before this.
        bench::WaitUntil([&] { return (done = bench::Peers::Result(late)).has_value(); }, 10);
        // Its leaving is listed too before the next round.
        bench::WaitUntil([&] { return dlg.m_nClientCount == listedBefore; }, 10);
    }
    return values;
}

// Rounds of floods with the clients the terminal lists now.
std::vector<bench::Sample> FloodRounds(CTerminalDlg& dlg, const std::string& name,
                                       bool lateClient) {
    // One contender per call: the clients arrive once and stay, so rounds with and without them
    // cannot alternate.
    return bench::RunRounds(kRounds, {{name, [&dlg, name, lateClient](int round) {
                                           return FloodTerminal(
                                               dlg, name + ", round " + std::to_string(round),
                                               lateClient);
                                       }}});
}

}  // namespace

int main(int argc, char** argv) {
    // As started from a shell with `ulimit -Sn 1024`; the helper's jobs raise their own.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit goes down; the hard one stays, which leaves room to raise it again. The
    // minimum covers a hard limit already below 1,024, since a soft limit above it would be
    // refused.
    limit.rlim_cur = std::min(kStartLimit, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    // These names must match the ones passed to Begin. The explicit limit replaces Prepare's
    // default of 4,096, which would ask for more room than this start is meant to have.
    bench::Prepare(
        {{"flood", &Flood}, {"idle_clients", &IdleClients}, {"late_client", &LateClient}},
        static_cast<int>(kStartLimit));
    QApplication application(argc, argv);
    AfxSocketInit();  // as the program's start-up
    rlimit raised{};
    // Read again after AfxSocketInit to see what the socket start-up made of the limit.
    getrlimit(RLIMIT_NOFILE, &raised);
    bench::Figure("idle_clients.file_limit_at_start", static_cast<double>(limit.rlim_cur), "files",
                  0);
    bench::Figure("idle_clients.file_limit_after_socket_startup",
                  static_cast<double>(raised.rlim_cur), "files", 0);

    std::vector<bench::Sample> samples;
    // Stays negative unless all the clients were listed; the table's title then shows "-".
    double connectSeconds = -1;
    int connected = 0;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        bench::Peers::Reset();
        samples = FloodRounds(dlg, kNoClients, false);

        Shared& shared = bench::Peers::State();
        const long long start = bench::NowNs();
        bench::Peers::Begin("idle_clients", {{"count", kClients}});
        const bool all = bench::WaitUntil(
            [&] {
                // This is what lets the connecting job go on: if it stayed at the 0 set by Reset,
                // the job would stop at four clients.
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
        const std::vector<bench::Sample> with = FloodRounds(dlg, kWithClients, true);
        samples.insert(samples.end(), with.begin(), with.end());
        // Ending the window closes every client at once.
    });
    // Set after the window has ended, whichever way the body returned, so the idle clients' job
    // lets go of its sockets without waiting for its own time limit.
    bench::Peers::State().stop = 1;

    // Rounds are paired by number: the second flood with clients is divided by the second without.
    const bench::Ratio versusNone{"shown_rate", kNoClients, "shown/s / no clients"};
    // Only shown_rate and listed_ms are also kept as figures; the columns marked false appear in
    // the table alone.
    bench::PrintRounds(
        "idle_clients",
        "UDP flood of 1,000,000 datagrams of 64 bytes, without and with 10,000 idle "
        "TCP clients (listed in " +
            (connectSeconds >= 0 ? bench::Fixed(connectSeconds, 1) + " s" : "-") +
            "); with them, one more client connects 300 ms into each flood",
        samples,
        {{"clients", "clients", 0, false},
         {"sent", "sent", 0, false},
         {"shown", "shown", 0, false},
         {"lost", "lost", 0, false},
         {"shown_rate", "shown/s", 0},
         {"cpu_us", "CPU us/datagram", 2, false},
         {"listed_ms", "late client listed ms", 1}},
        {versusNone});
    // The worst round decides: 450,000 against 475,000 per second gives 0.947, printed as 95%,
    // which meets the target.
    const double ratio = bench::LowestRatio(samples, versusNone, kWithClients);
    bench::Target("flood read at >= 90% of the rate without clients in every round (lowest " +
                      bench::Fixed(ratio * 100, 0) + "%)",
                  ratio >= 0.9);
    bool listedInTime = !samples.empty();
    for (const bench::Sample& sample : samples)
        if (sample.contender == kWithClients) {
            const auto listed = sample.values.find("listed_ms");
            listedInTime = listedInTime && listed != sample.values.end() &&
                           listed->second <= kLateClientTargetMs;  // false for NaN
        }
    bench::Target("a new client listed within 100 ms during the flood in every round (worst " +
                      bench::Fixed(bench::Highest(samples, kWithClients, "listed_ms"), 1) +
                      " ms)",
                  listedInTime);
    bench::Figure("idle_clients.listed_10000", connectSeconds, "s", 1);
    // Also met when the soft limit already equals the hard one, since there is then nothing left
    // to raise.
    bench::Target("soft file limit raised at socket start-up (" +
                      bench::Count(static_cast<double>(limit.rlim_cur)) + " -> " +
                      bench::Count(static_cast<double>(raised.rlim_cur)) + ")",
                  raised.rlim_cur > limit.rlim_cur || limit.rlim_cur == limit.rlim_max);
    bench::PrintFigures();
    return bench::ExitStatus();
}
