// 1,000 TCP clients connect to the terminal one after another, each as soon as the one
// before it is connected, then all leave; the terminal listens with its backlog of 5. A
// bare loop (poll, then accept until none is left, the same backlog, user and priority)
// takes the same clients as the baseline. Three rounds of both on a quiet machine, and
// three beside a second flood of clients against a bare loop of its own on other cores.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Bench.h"
#include "support/PlainSocket.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;
using bench::Values;

// Both jobs fall back to this when no count is given, and no caller passes one, so clients and
// acceptor agree on the total. The titles and targets spell out "1,000" as text and have to change
// with it.
constexpr int kClients = 1000;
constexpr int kRounds = 3;
constexpr int kBacklog = 5;
constexpr int kLargeBacklog = 128;  // what a larger kernel queue gives the same loop
constexpr unsigned kBaselinePort = 7907;
constexpr unsigned kBesidePort = 7910;
// Bounds the connecting loop and the waits for a full and for an empty list. The bare acceptor
// lives 60 s longer, so it outlasts the clients it serves.
constexpr double kLimitSeconds = 10;  // a phase stops then, done or not
constexpr double kTargetSeconds = 2;
constexpr double kRetriedSynSeconds = 1;  // Linux resends a dropped SYN after a second

// ---------------------------------------------------------------- jobs

// Connects count clients in turn to port, each as soon as the one before is connected.
// Returns the connected sockets; counts connects that took a retried SYN.
struct Connected {
    // Raw descriptors that belong to the caller, who has to close them.
    std::vector<int> fds;
    int failures = 0;
    // Failed attempts count here and in slowest too: one that gives up after 3 s is a failure and
    // also slow.
    int slow = 0;
    double slowest = 0;
};
Connected ConnectBackToBack(unsigned port, int count, long long deadline,
                            const std::function<void(size_t)>& onConnected) {
    Connected result;
    result.fds.reserve(static_cast<size_t>(count));
    // A failed attempt adds no socket, so another takes its place: with 3 failures, 1,000 clients
    // need 1,003 attempts. The cap of 100 failures ends the loop early when nobody listens. The
    // deadline is only looked at between attempts, so the last connect may run past it.
    while (static_cast<int>(result.fds.size()) < count && result.failures < 100 &&
           bench::NowNs() < deadline) {
        support::PlainSocket client(support::PlainSocket::Stream);
        client.SetSendTimeout(3000);  // bounds the connect
        const long long before = bench::NowNs();
        if (client.IsOpen() && client.Connect("127.0.0.1", static_cast<int>(port))) {
            // Release gives up the descriptor, so the connection outlives client, which goes out
            // of scope at the end of each pass.
            result.fds.push_back(static_cast<int>(client.Release()));
            if (onConnected) onConnected(result.fds.size());
        } else {
            ++result.failures;
            client.Close();
        }
        const double took = bench::Seconds(before, bench::NowNs());
        result.slowest = std::max(result.slowest, took);
        if (took >= kRetriedSynSeconds) ++result.slow;
    }
    return result;
}

// The measured clients: connect, hold them until the bench asks, close them all.
Args Clients(const Args& args, Shared& shared) {
    bench::PinTo(bench::Role::Sender);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const long long start = bench::NowNs();
    // The zero point for listed_s in both contenders. It is taken inside the job, so the time
    // needed to start the job is not measured.
    shared.startNs = start;
    // The callback publishes the number of connected clients after each success, which lets the
    // bench compare its own count while connecting goes on.
    const Connected connected =
        ConnectBackToBack(port, static_cast<int>(Arg(args, "count", kClients)),
                          start + static_cast<long long>(kLimitSeconds * 1e9),
                          [&](size_t n) { shared.sent = static_cast<long long>(n); });
    const long long allConnected = bench::NowNs();
    // Set after the last update of sent: a nonzero doneNs tells the bench that sent is final.
    shared.doneNs = allConnected;
    while (!shared.stop && bench::NowNs() < allConnected + 40LL * 1000000000LL) usleep(100);
    // Reached once the bench sets stop, or 40 s after the last connect, so the job ends even if
    // nobody tells it to.
    for (const int fd : connected.fds) close(fd);
    return {{"connected", static_cast<double>(connected.fds.size())},
            {"failures", connected.failures},
            {"slow", connected.slow},
            {"slowest", connected.slowest},
            {"connect_s", bench::Seconds(start, allConnected)}};
}

// The flood beside: 1,000 clients back to back, all closed, again, while shared.beside.
Args BesideClients(const Args&, Shared& shared) {
    bench::PinTo(bench::Role::Busy);
    long long connects = 0;
    // The flag is read only between batches, so a batch under way is finished first. Beside allows
    // 20 s for that, twice the limit of one batch.
    while (shared.beside) {
        // No callback here: shared.sent belongs to the measured clients, and a second writer would
        // spoil the count the bench waits for.
        const Connected connected =
            ConnectBackToBack(kBesidePort, kClients,
                              bench::NowNs() + static_cast<long long>(kLimitSeconds * 1e9), {});
        connects += static_cast<long long>(connected.fds.size());
        for (const int fd : connected.fds) close(fd);
        // With no listener, connects are refused at once; the pause keeps this loop from spinning
        // through empty batches.
        if (connected.fds.empty()) usleep(1000);
    }
    return {{"connects", static_cast<double>(connects)}};
}

// poll, then accept until none is left, with the terminal's backlog. Keeps what it accepted
// (counted in shared.received) until asked; beside the measurement, closes each at once.
Args BareAcceptor(const Args& args, Shared& shared) {
    // Beside a measurement the same loop runs on another core role, obeys shared.beside instead of
    // shared.stop, and leaves ready and received alone, since those belong to the measured
    // acceptor.
    const bool beside = Arg(args, "beside", 0) != 0;
    bench::PinTo(beside ? bench::Role::SecondBusy : bench::Role::Receiver);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBaselinePort));
    const int count = static_cast<int>(Arg(args, "count", kClients));
    support::PlainSocket listener(support::PlainSocket::Stream);
    listener.ReuseAddress();
    if (!listener.Bind("127.0.0.1", static_cast<int>(port)) ||
        !listener.Listen(static_cast<int>(Arg(args, "backlog", kBacklog))))
        return {{"failed", 1}};
    const int fd = static_cast<int>(listener.Release());
    // Without O_NONBLOCK the accept loop below would block on an empty queue instead of getting
    // -1, and the stop flag would not be read until another client came.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Only set once the socket listens, because ConnectToBaseline starts its clients as soon as it
    // sees this. If bind or listen fails it stays 0 and that wait runs out.
    if (!beside) shared.ready = 1;
    std::vector<int> accepted;
    long long allNs = 0;
    long long total = 0;
    const long long deadline = bench::NowNs() + static_cast<long long>((kLimitSeconds + 60) * 1e9);
    pollfd entry{fd, POLLIN, 0};
    while ((beside ? shared.beside != 0 : !shared.stop) && bench::NowNs() < deadline) {
        // The 10 in poll is milliseconds, which bounds how long an idle acceptor takes to notice
        // that it should stop.
        if (poll(&entry, 1, 10) <= 0) continue;
        // Takes everything queued after one poll. Any error ends the inner loop, the usual one
        // being an empty queue, and control goes back to poll.
        for (int client; (client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ++total;
            if (beside) {
                close(client);
                continue;
            }
            accepted.push_back(client);
            shared.received = static_cast<long long>(accepted.size());
            // Stamped once, when the last expected client is accepted. If fewer arrive it stays 0,
            // which ConnectToBaseline reports as NaN.
            if (static_cast<int>(accepted.size()) == count) allNs = bench::NowNs();
        }
    }
    for (const int client : accepted) close(client);
    close(fd);
    return {{"accepted", static_cast<double>(total)}, {"allNs", static_cast<double>(allNs)}};
}

// ---------------------------------------------------------------- the rounds

bool Listed(CTerminalDlg& dlg, int count) {
    // Counter and rows must both match, so a list that lags behind the counter, or the reverse,
    // does not pass as done.
    return dlg.m_nClientCount == count && dlg.m_ctlClientList.GetCount() == count;
}

// Call this only after setting shared.stop, because the clients job holds its sockets, and so its
// result, until then. With no result within 10 s, values is left as it was.
void TakeClientsResult(int job, Values& values) {
    std::optional<Args> result;
    bench::WaitUntil([&] { return (result = bench::Peers::Result(job)).has_value(); }, 10);
    if (!result) return;
    for (const char* name : {"connected", "failures", "slow", "slowest", "connect_s"})
        values[name] = Arg(*result, name, 0);
}

Values ConnectAndLeave(CTerminalDlg& dlg) {
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const bench::Usage before = bench::ProcessUsage();
    bench::LatencyProbe probe;
    Values values;
    int peak = 0;
    int rowsAtPeak = 0;
    // Keeps the highest client count seen and the number of rows at that same moment. It runs
    // inside the wait conditions, so it samples as often as they are tested.
    const auto watch = [&] {
        if (dlg.m_nClientCount > peak) {
            peak = dlg.m_nClientCount;
            rowsAtPeak = dlg.m_ctlClientList.GetCount();
        }
    };
    const int job = bench::Peers::Begin("clients", {{"port", bench::kTerminalPort}});
    // The time runs from the clients' own start to the moment the full list is seen; NaN means the
    // limit passed first.
    values["listed_s"] = bench::WaitUntil(
                             [&] {
                                 watch();
                                 return Listed(dlg, kClients);
                             },
                             kLimitSeconds, 1)
                             ? bench::Seconds(shared.startNs, bench::NowNs())
                             : std::nan("");
    // Read before the next wait, which may let more clients in: 1,000 after a success, otherwise
    // what had been counted when time ran out.
    values["listed_at_limit"] = dlg.m_nClientCount;
    // Clients whose connect() returned are all listed in the end, if none is lost, and no
    // more than those.
    bench::WaitUntil(
        [&] {
            watch();
            // doneNs is tested first because sent still grows until it is set. If the deadline cut
            // connecting off at 640 clients, 640 rows are expected here, not 1,000.
            return shared.doneNs != 0 && Listed(dlg, static_cast<int>(shared.sent));
        },
        20, 1);
    // The condition is never true, so this lasts the full 0.2 s and lets watch catch a count that
    // rises beyond the connected clients.
    bench::WaitUntil(
        [&] {
            watch();
            return false;
        },
        0.2, 1);

    const long long leaveNs = bench::NowNs();
    // Makes the clients job close all its sockets. The clock was read just before, so emptied_s
    // includes the job noticing the flag, which it checks about every 100 microseconds.
    shared.stop = 1;
    values["emptied_s"] = bench::WaitUntil([&] { return Listed(dlg, 0); }, kLimitSeconds, 1)
                              ? bench::Seconds(leaveNs, bench::NowNs())
                              : std::nan("");
    // Covers connecting, the 0.2 s pause and leaving, but not the wait for the job's result below.
    values["cpu"] = bench::ProcessUsage().cpuSeconds - before.cpuSeconds;
    values["latency_ms"] = probe.WorstMs();
    TakeClientsResult(job, values);
    // Compared with the clients that really connected, not with kClients, so a run cut short by
    // the limit is not taken for lost clients. With 1,000 connected, a peak of 998 is a problem,
    // and so is a peak of 1,000 with 999 rows.
    if (peak != static_cast<int>(values["connected"]) || rowsAtPeak != peak)
        bench::Problem(bench::Count(values["connected"]) +
                       " clients connected, the terminal "
                       "counted at most " +
                       std::to_string(peak) + " in " + std::to_string(rowsAtPeak) + " rows");
    if (std::isnan(values["emptied_s"])) bench::Problem("the client list did not empty");
    return values;
}

Values ConnectToBaseline(int backlog) {
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int acceptor =
        bench::Peers::Begin("bare_acceptor", {{"port", kBaselinePort}, {"backlog", backlog}});
    if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
        bench::Problem("the baseline acceptor did not start");
        return {};
    }
    const int clients = bench::Peers::Begin("clients", {{"port", kBaselinePort}});
    // connect() returns once the kernel has completed the handshake, possibly before the acceptor
    // has taken the client, so received may trail sent for a while after doneNs is set.
    bench::WaitUntil([&] { return shared.doneNs != 0 && shared.received >= shared.sent; },
                     kLimitSeconds + 10);
    // One flag ends both jobs: the acceptor leaves its loop and the clients close their sockets.
    // Both results are collected only after this.
    shared.stop = 1;
    Values values;
    std::optional<Args> bare;
    bench::WaitUntil([&] { return (bare = bench::Peers::Result(acceptor)).has_value(); }, 40);
    TakeClientsResult(clients, values);
    if (!bare || Arg(*bare, "failed", 0) != 0) {
        bench::Problem("the baseline acceptor did not run");
        return {};
    }
    const double allNs = Arg(*bare, "allNs", 0);
    values["listed_s"] =
        allNs > 0 ? bench::Seconds(shared.startNs, static_cast<long long>(allNs)) : std::nan("");
    values["listed_at_limit"] = Arg(*bare, "accepted", 0);
    return values;
}

// Runs measure with the second flood of clients going on beside it.
Values Beside(const std::function<Values()>& measure) {
    Shared& shared = bench::Peers::State();
    // Must be set before either job begins, since both loop on it and would otherwise finish at
    // once.
    shared.beside = 1;
    const int acceptor =
        bench::Peers::Begin("bare_acceptor", {{"port", kBesidePort}, {"beside", 1}});
    // This acceptor does not set shared.ready, so the wait looks for its listening socket in the
    // TCP table instead.
    bench::WaitUntil(
        [] {
            const auto row = bench::FindTcp(kBesidePort, 0);
            return row && row->state == 0x0A;  // LISTEN
        },
        5);
    const int clients = bench::Peers::Begin("beside_clients", {});
    bench::WaitUntil([] { return false; }, 0.3);  // under way
    Values values = measure();
    // Ends the flood and its acceptor. Both results are awaited before returning, so that the next
    // measurement does not start while this flood still runs on the same port.
    shared.beside = 0;
    std::optional<Args> done;
    bench::WaitUntil([&] { return (done = bench::Peers::Result(clients)).has_value(); }, 20);
    values["beside_connects"] = done ? Arg(*done, "connects", 0) : std::nan("");
    bench::WaitUntil([&] { return bench::Peers::Result(acceptor).has_value(); }, 10);
    return values;
}

void Report(const std::string& figure, const std::string& title,
            const std::vector<bench::Sample>& samples, bool beside) {
    std::vector<bench::Column> columns = {{"connect_s", "connect() all returned s", 3, false},
                                          {"listed_s", "all 1,000 listed (bare: accepted) s", 3},
                                          {"listed_at_limit", "listed at limit", 0, false},
                                          {"slow", "waited for a retried SYN", 0},
                                          {"slowest", "slowest connect s", 3},
                                          {"emptied_s", "all left: empty s", 3, false},
                                          {"cpu", "terminal CPU s", 3},
                                          {"latency_ms", "worst input latency ms", 1}};
    if (beside) columns.push_back({"beside_connects", "connects of the flood beside", 0});
    // The contender names here have to match those given in main, including the one built from
    // kLargeBacklog, for the ratios to find their baselines.
    bench::PrintRounds(figure, title, samples, columns,
                       {{"listed_s", "bare poll+accept", "listed / bare"},
                        {"listed_s", "bare poll+accept, backlog " + std::to_string(kLargeBacklog),
                         "listed / bare, backlog " + std::to_string(kLargeBacklog)}});
    // The slowest round decides. With 1.2, 1.4 and 1.9 s the target is met at 1.9; one round that
    // had only 640 listed at the limit misses it, whatever the others took. A NaN fails the
    // comparison as well.
    const double worst = bench::Highest(samples, "terminal", "listed_s");
    const double listed = bench::Lowest(samples, "terminal", "listed_at_limit");
    bench::Target(figure + ": 1,000 clients listed within 2 s in every run (worst " +
                      (listed < kClients || std::isnan(worst) ? "not within the limit"
                                                              : bench::Fixed(worst, 3) + " s") +
                      ")",
                  listed >= kClients && worst <= kTargetSeconds);
    const double slow = bench::Highest(samples, "terminal", "slow");
    bench::Target(figure + ": no client waited for a retried SYN (worst " + bench::Count(slow) +
                      ", slowest connect " +
                      bench::Fixed(bench::Highest(samples, "terminal", "slowest"), 3) + " s)",
                  slow == 0);
}

}  // namespace

int main(int argc, char** argv) {
    // These names are the ones passed to Peers::Begin, so a renamed job has to change in both
    // places.
    bench::Prepare({{"clients", &Clients},
                    {"beside_clients", &BesideClients},
                    {"bare_acceptor", &BareAcceptor}});
    QApplication application(argc, argv);

    // Filled inside the RunTerminal callback but reported after it, so they live out here. If the
    // server does not start, both stay empty.
    std::vector<bench::Sample> quiet, busy;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        // Each contender alone, and beside the second flood.
        const auto contenders = [&](bool beside) {
            // Captures beside by value, and the contenders copy measure in turn, because they are
            // run after the contenders lambda has returned.
            const auto measure = [beside](const std::function<Values()>& what) {
                return beside ? Beside(what) : what();
            };
            return std::vector<bench::Contender>{
                {"terminal",
                 [&dlg, measure](int) { return measure([&] { return ConnectAndLeave(dlg); }); }},
                {"bare poll+accept",
                 [measure](int) { return measure([] { return ConnectToBaseline(kBacklog); }); }},
                {"bare poll+accept, backlog " + std::to_string(kLargeBacklog), [measure](int) {
                     return measure([] { return ConnectToBaseline(kLargeBacklog); });
                 }}};
        };
        quiet = bench::RunRounds(kRounds, contenders(false));
        busy = bench::RunRounds(kRounds, contenders(true));
    });

    const std::string what =
        "TCP clients: 1,000 clients connect one after another (each as "
        "soon as its own connect() returned), the listener's backlog 5, "
        "then all close; a phase stops after " +
        bench::Fixed(kLimitSeconds, 0) + " s";
    Report("tcp_clients", what, quiet, false);
    Report("tcp_clients_beside_a_flood",
           what +
               "; beside them a second flood of 1,000 clients at a time against a bare loop "
               "of its own, on other cores",
           busy, true);
    bench::PrintFigures();
    return bench::ExitStatus();
}
