// A peer floods the terminal's UDP port with 64-byte datagrams, as fast as it can (three
// rounds) and at fixed rates, with the receive box in text and in hex; a bare loop on
// another port (poll, then one recvfrom per wake-up, the same receive buffer as the
// terminal's socket) takes the same floods as the baseline.
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bench.h"
#include "Recv.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr long long kDatagrams = 1000000;
constexpr int kRounds = 3;  // of the full-speed flood, each terminal and baseline in turn
// Datagrams per second of the paced runs (0: as fast as the peer can); --rate=N runs N only.
std::vector<double> g_rates = {0, 100000, 150000};
// What the terminal's socket layer asks for its datagram sockets; the baseline asks the same.
constexpr int kReceiveBuffer = 4 << 20;
constexpr unsigned kBaselinePort = 7906;
constexpr double kFloodLimitSeconds = 30;  // a flood stops then, sent or not
constexpr double kTargetRate = 100000;

// ---------------------------------------------------------------- jobs

// The receive buffer the kernel granted (it counts its bookkeeping too).
double ReceiveBufferOf(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    return size;
}

// Sends count lines to 127.0.0.1:port in sendmmsg batches; at rate per second if given.
Args Flood(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const long long count = static_cast<long long>(Arg(args, "count", kDatagrams));
    const double rate = Arg(args, "rate", 0);
    prctl(PR_SET_TIMERSLACK, 1UL);

    const int fd = bench::UdpSocket(0);
    if (fd < 0 || !bench::ConnectLoopback(fd, port)) return {{"failed", 1}};
    const int batch = rate > 0 ? 16 : bench::kLineBatch;  // a paced batch is a short burst

    const long long start = bench::NowNs();
    const long long deadline = start + static_cast<long long>(kFloodLimitSeconds * 1e9);
    shared.startNs = start;
    long long sent = 0;
    long long errors = 0;
    long long anchorNs = start;  // the pace's time origin, and what was sent by then
    long long anchorSent = 0;
    while (sent < count && errors < 1000) {
        const long long now = bench::NowNs();
        if (now >= deadline) break;
        if (rate > 0) {
            const auto dueAfter = [&](long long n) {
                return anchorNs + static_cast<long long>(static_cast<double>(n) / rate * 1e9);
            };
            // Fallen behind (not given the CPU): the pace starts anew instead of catching up
            // in one long burst.
            if (now - dueAfter(sent - anchorSent) >
                static_cast<long long>(2 * batch / rate * 1e9)) {
                anchorNs = now;
                anchorSent = sent;
            }
            const long long due = dueAfter(sent - anchorSent);
            if (due > now) {
                const timespec at{static_cast<time_t>(due / 1000000000LL),
                                  static_cast<long>(due % 1000000000LL)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
        }
        const int n = static_cast<int>(std::min<long long>(batch, count - sent));
        const int done = bench::SendLines(fd, static_cast<unsigned long long>(sent), n);
        if (done < 0) {
            if (errno != EINTR) ++errors;
            continue;
        }
        sent += done;
        shared.sent = sent;
    }
    const long long end = bench::NowNs();
    close(fd);
    return {{"sent", static_cast<double>(sent)},
            {"errors", static_cast<double>(errors)},
            {"seconds", bench::Seconds(start, end)}};
}

// The baseline: poll() for readiness, one recvfrom into 1024 bytes per wake-up.
Args BareReceiver(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBaselinePort));
    const long long count = static_cast<long long>(Arg(args, "count", kDatagrams));
    const int fd = bench::UdpSocket(port);
    if (fd < 0) return {{"failed", 1}};
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    shared.ready = 1;

    const rusage before = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage;
    }();
    const long long deadline =
        bench::NowNs() + static_cast<long long>((kFloodLimitSeconds + 20) * 1e9);
    char buffer[1024];
    long long received = 0;
    long long lastNs = 0;
    double rssAtTenth = -1;
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, 10);
        if (ready > 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                         &length) >= 0) {
                ++received;
                lastNs = bench::NowNs();
            }
        } else if (ready == 0 && shared.stop) {
            break;  // the flood is over and nothing is left
        }
        if (rssAtTenth < 0 && shared.sent >= count / 10) rssAtTenth = bench::RssMiB();
        if (bench::NowNs() >= deadline) break;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto row = bench::FindUdp(port);
    const double cpu = static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec +
                                           after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec +
                                           after.ru_stime.tv_usec - before.ru_stime.tv_usec) /
                           1e6;
    Args result = {{"received", static_cast<double>(received)},
                   {"lastNs", static_cast<double>(lastNs)},
                   {"cpu", cpu},
                   {"maxRss", static_cast<double>(after.ru_maxrss) / 1024.0},
                   {"rssTenth", rssAtTenth},
                   {"rssEnd", bench::RssMiB()},
                   {"drops", row ? static_cast<double>(row->drops) : -1},
                   {"buffer", ReceiveBufferOf(fd)},
                   {"queued", row ? static_cast<double>(row->rxQueue) : -1}};
    close(fd);
    return result;
}

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    int round = 0;  // of the full-speed flood; 0 for a paced run
    bool terminal = false;
    BOOL hex = FALSE;
    double receiveBuffer = 0;
    double rate = 0;  // asked; 0: as fast as the peer can
    double sent = 0;
    double sendSeconds = 0;  // how long the peer took to send them
    double shown = 0;
    double lost = 0;
    double queuedBytes = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double rssTenth = 0;
    double rssEnd = 0;
    double peak = 0;
    double latencyMs = -1;  // the terminal only
    int probes = 0;
};

// Waits for the flood job's result; samples the RSS at a tenth of the datagrams sent.
std::optional<Args> AwaitFlood(int job, double& rssTenth, const std::function<double()>& rss) {
    Shared& shared = bench::Peers::State();
    std::optional<Args> result;
    bench::WaitUntil(
        [&] {
            if (rssTenth < 0 && shared.sent >= kDatagrams / 10) rssTenth = rss();
            if (!result) result = bench::Peers::Result(job);
            return result.has_value();
        },
        kFloodLimitSeconds + 10);
    return result;
}

std::string RateName(double rate, int round) {
    return rate > 0 ? "paced " + std::to_string(static_cast<long long>(rate / 1000)) + "k"
                    : "flood " + std::to_string(round);
}

Run FloodTerminal(CTerminalDlg& dlg, BOOL hex, double rate, int round) {
    Run run;
    run.name = std::string("terminal, ") + (hex ? "hex" : "text") + ", " + RateName(rate, round);
    run.round = round;
    run.terminal = true;
    run.hex = hex;
    run.rate = rate;
    if (dlg.m_pUdpSocket != nullptr)
        run.receiveBuffer = ReceiveBufferOf(static_cast<int>(dlg.m_pUdpSocket->m_hSocket));
    dlg.m_bHexDisplay = hex;
    dlg.UpdateData(FALSE);
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();

    const auto before = bench::FindUdp(bench::kTerminalPort);
    if (!before) {
        bench::Problem("the terminal has no UDP socket on port 7905");
        return run;
    }
    run.rssTenth = -1;
    const bench::Usage usageBefore = bench::ProcessUsage();
    bench::LatencyProbe probe;
    const int job = bench::Peers::Begin(
        "flood", {{"port", bench::kTerminalPort}, {"count", kDatagrams}, {"rate", rate}});
    const auto result = AwaitFlood(job, run.rssTenth, [] { return bench::RssMiB(); });
    if (!result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(run.name + ": the flood did not run");
        return run;
    }
    // Everything sent is either shown or dropped once the terminal's queue is empty.
    std::optional<bench::SocketRow> after;
    bench::WaitUntil(
        [&] {
            after = bench::FindUdp(bench::kTerminalPort);
            return after && after->rxQueue == 0;
        },
        10, 1);
    const long long endNs = bench::NowNs();
    const bench::Usage usageAfter = bench::ProcessUsage();
    run.rssEnd = bench::RssMiB();
    run.peak = usageAfter.maxRssMiB;
    run.latencyMs = probe.WorstMs();
    run.probes = probe.Probes();

    run.sent = Arg(*result, "sent", 0);
    run.sendSeconds = Arg(*result, "seconds", 0);
    run.lost = after ? static_cast<double>(after->drops - before->drops) : 0;
    run.queuedBytes = after ? static_cast<double>(after->rxQueue) : 0;
    if (run.queuedBytes > 0) bench::Problem(run.name + ": datagrams still queued after 10 s");
    run.shown = run.sent - run.lost;  // the queue is empty here
    run.seconds = bench::Seconds(shared.startNs, endNs);
    run.cpuSeconds = usageAfter.cpuSeconds - usageBefore.cpuSeconds;

    // With nothing lost, the log ends with the last datagram, rendered as the box shows it.
    const std::string& log = dlg.m_strReceive.Bytes();
    const std::string tail =
        bench::RenderedLine(static_cast<unsigned long long>(run.sent) - 1, hex);
    if (run.lost == 0 &&
        (log.size() < tail.size() || log.compare(log.size() - tail.size(), tail.size(), tail) != 0))
        bench::Problem(run.name + ": the receive log does not end with the last datagram");
    return run;
}

Run FloodBaseline(double rate, int round) {
    Run run;
    run.name = std::string("bare poll+recvfrom, ") + RateName(rate, round);
    run.round = round;
    run.rate = rate;
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int receiver =
        bench::Peers::Begin("bare_receiver", {{"port", kBaselinePort}, {"count", kDatagrams}});
    if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
        bench::Problem("the baseline receiver did not start");
        return run;
    }
    const int flood = bench::Peers::Begin(
        "flood", {{"port", kBaselinePort}, {"count", kDatagrams}, {"rate", rate}});
    double unused = 0;
    const auto sender = AwaitFlood(flood, unused, [] { return 0.0; });
    shared.stop = 1;
    std::optional<Args> result;
    bench::WaitUntil([&] { return (result = bench::Peers::Result(receiver)).has_value(); }, 30);
    if (!sender || !result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(run.name + ": the baseline did not run");
        return run;
    }
    run.sent = Arg(*sender, "sent", 0);
    run.sendSeconds = Arg(*sender, "seconds", 0);
    run.shown = Arg(*result, "received", 0);
    run.lost = Arg(*result, "drops", 0);
    run.queuedBytes = Arg(*result, "queued", 0);
    run.seconds = bench::Seconds(shared.startNs, static_cast<long long>(Arg(*result, "lastNs", 0)));
    run.cpuSeconds = Arg(*result, "cpu", 0);
    run.rssTenth = Arg(*result, "rssTenth", 0);
    run.rssEnd = Arg(*result, "rssEnd", 0);
    run.peak = Arg(*result, "maxRss", 0);
    run.receiveBuffer = Arg(*result, "buffer", 0);
    if (run.shown + run.lost != run.sent)
        bench::Problem(run.name + ": received + dropped is not what was sent");
    return run;
}

std::string Key(const Run& run) {
    std::string key;
    for (char ch : run.name) {
        if (ch == ',') continue;
        key += ch == ' ' || ch == '+' ? '_' : ch;
    }
    return key;
}

double ShownRate(const Run& run) { return run.seconds > 0 ? run.shown / run.seconds : 0; }
double CpuPerDatagram(const Run& run) {
    return run.shown > 0 ? run.cpuSeconds / run.shown * 1e6 : 0;
}

void Report(const std::vector<Run>& runs) {
    bench::Table table({"run", "asked/s", "sent/s", "sent", "shown", "lost (drops)", "shown/s",
                        "CPU us/datagram", "CPU cores", "receive buffer KiB", "RSS 10% MiB",
                        "RSS 100% MiB", "peak MiB", "worst input latency ms"});
    for (const Run& run : runs) {
        table.Add({run.name, run.rate > 0 ? bench::Count(run.rate) : "max",
                   bench::Count(run.sendSeconds > 0 ? run.sent / run.sendSeconds : 0),
                   bench::Count(run.sent), bench::Count(run.shown), bench::Count(run.lost),
                   bench::Count(ShownRate(run)), bench::Fixed(CpuPerDatagram(run), 2),
                   bench::Fixed(run.seconds > 0 ? run.cpuSeconds / run.seconds : 0, 2),
                   bench::Count(run.receiveBuffer / 1024), bench::Fixed(run.rssTenth, 1),
                   bench::Fixed(run.rssEnd, 1), bench::Fixed(run.peak, 1),
                   run.latencyMs >= 0 ? bench::Fixed(run.latencyMs, 1) + " (" +
                                            std::to_string(run.probes) + " probes)"
                                      : "-"});
        const std::string key = "udp_flood." + Key(run);
        bench::Figure(key + ".shown_rate", ShownRate(run), "datagrams/s", 0);
        bench::Figure(key + ".lost", run.lost, "datagrams", 0);
        bench::Figure(key + ".cpu_per_datagram", CpuPerDatagram(run), "us", 2);
        bench::Figure(key + ".rss_growth", run.rssEnd - run.rssTenth, "MiB", 1);
        if (run.latencyMs >= 0) bench::Figure(key + ".input_latency_worst", run.latencyMs, "ms", 1);
    }
    table.Print(
        "UDP flood: 1,000,000 datagrams of 64 bytes to one socket, the terminal's and the "
        "baseline's with the same receive buffer; shown = sent - kernel drops - left queued; "
        "CPU of the receiving process only; peak = ru_maxrss of that process so far; input "
        "latency = worst delay of a zero-timer posted every 50 ms");

    // Each terminal run against the baseline of its round (or of its pace).
    bench::Table ratios({"run", "lost", "baseline lost", "shown/s ratio", "CPU/datagram ratio"});
    for (const Run& run : runs) {
        if (!run.terminal) continue;
        const auto base = std::find_if(runs.begin(), runs.end(), [&](const Run& other) {
            return !other.terminal && other.round == run.round && other.rate == run.rate;
        });
        if (base == runs.end()) continue;
        const double shownRatio = ShownRate(*base) > 0 ? ShownRate(run) / ShownRate(*base) : 0;
        const double cpuRatio =
            CpuPerDatagram(*base) > 0 ? CpuPerDatagram(run) / CpuPerDatagram(*base) : 0;
        ratios.Add({run.name, bench::Count(run.lost), bench::Count(base->lost),
                    bench::Fixed(shownRatio, 2), bench::Fixed(cpuRatio, 2)});
        const std::string key = "udp_flood." + Key(run);
        bench::Figure(key + ".shown_rate_vs_bare", shownRatio, "x", 2);
        bench::Figure(key + ".cpu_per_datagram_vs_bare", cpuRatio, "x", 2);
        if (run.rate == 0)
            bench::Target(run.name + ": loses no more than the bare loop (" +
                              bench::Count(run.lost) + " vs " + bench::Count(base->lost) + ")",
                          run.lost <= base->lost);
        if (run.rate == 0 || run.rate > kTargetRate)
            bench::Target(
                run.name + ": >= 100,000 datagrams/s shown (" + bench::Count(ShownRate(run)) + ")",
                ShownRate(run) >= kTargetRate);
        bench::Target(run.name + ": no RSS growth from 10% to 100% (" +
                          bench::Fixed(run.rssEnd - run.rssTenth, 1) + " MiB)",
                      run.rssEnd - run.rssTenth < 1.0);
        if (run.rate > 0)
            bench::Target(run.name + ": no drops at " + bench::Count(run.rate) + "/s (" +
                              bench::Count(run.lost) + " lost)",
                          run.lost == 0);
    }
    ratios.Print(
        "UDP flood, terminal / bare loop of the same round (ratio < 1 for CPU: the "
        "terminal spends less per datagram)");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rate=", 7) == 0) g_rates = {std::atof(argv[i] + 7)};
    bench::Prepare({{"flood", &Flood}, {"bare_receiver", &BareReceiver}});
    QApplication application(argc, argv);

    std::vector<Run> runs;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        for (const double rate : g_rates)
            for (int round = 1; round <= (rate == 0 ? kRounds : 1); ++round) {
                const int tag = rate == 0 ? round : 0;
                for (const BOOL hex : {FALSE, TRUE})
                    runs.push_back(FloodTerminal(dlg, hex, rate, tag));
                runs.push_back(FloodBaseline(rate, tag));
            }
    });

    Report(runs);
    bench::PrintFigures();
    return bench::ExitStatus();
}
