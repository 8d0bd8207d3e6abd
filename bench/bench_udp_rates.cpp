// What the terminal costs at ordinary rates: a peer sends 64-byte datagrams at 1,000/s and
// 10,000/s for a few seconds; the terminal's CPU share of one core is set beside a bare
// poll-and-read loop's against the same sender, three runs each. Then the screen: during a
// flood, the work of bringing the receive box up to date and painting it, frame by frame.
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bench.h"
#include "platform/Testing.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr unsigned kBaselinePort = 7906;
constexpr double kPacedSeconds = 5;
constexpr double kFloodSeconds = 3;
constexpr int kFrameMs = 16;
// Datagrams per sendmmsg of a paced sender: a device's short burst (--burst=N to change).
int g_burst = 16;

struct RateTarget {
    double rate;
    double maxCoreShare;  // of the terminal's process
};
std::vector<RateTarget> g_rateTargets = {{1000, 0.02}, {10000, 0.05}};
int g_runs = 3;        // --runs=N
bool g_floods = true;  // --rate=N runs only that rate, and no floods
constexpr double kFrameBudgetMs = 2.0;
// Log lengths whose worst frames are set side by side.
constexpr size_t kShortLog = 1000;
constexpr size_t kLongLog = 3000;

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---------------------------------------------------------------- jobs

// Sends lines to 127.0.0.1:port for the given seconds, at rate per second (0: at once).
Args Sender(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const double rate = Arg(args, "rate", 0);
    const double seconds = Arg(args, "seconds", 1);
    const int burst = static_cast<int>(Arg(args, "burst", 16));
    prctl(PR_SET_TIMERSLACK, 1UL);

    const int fd = bench::UdpSocket(0);
    if (fd < 0 || !bench::ConnectLoopback(fd, port)) return {{"failed", 1}};
    const int batch = rate > 0 ? std::clamp(burst, 1, bench::kLineBatch) : bench::kLineBatch;

    const long long start = bench::NowNs();
    const long long end = start + static_cast<long long>(seconds * 1e9);
    shared.startNs = start;
    long long sent = 0;
    long long errors = 0;
    for (long long now = start; now < end && errors < 1000; now = bench::NowNs()) {
        if (rate > 0) {
            const long long due =
                start + static_cast<long long>(static_cast<double>(sent) / rate * 1e9);
            if (due >= end) break;
            if (due > now) {
                const timespec at{static_cast<time_t>(due / 1000000000LL),
                                  static_cast<long>(due % 1000000000LL)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
        }
        const int done = bench::SendLines(fd, static_cast<unsigned long long>(sent), batch);
        if (done < 0) {
            if (errno != EINTR) ++errors;
            continue;
        }
        sent += done;
        shared.sent = sent;
    }
    close(fd);
    return {{"sent", static_cast<double>(sent)},
            {"seconds", bench::Seconds(start, bench::NowNs())}};
}

// The baseline: poll() for readiness, one recvfrom into 1024 bytes per wake-up, until asked
// to stop and nothing is left.
Args BareReceiver(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBaselinePort));
    const int fd = bench::UdpSocket(port);
    if (fd < 0) return {{"failed", 1}};
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    shared.ready = 1;
    const long long deadline = bench::NowNs() + static_cast<long long>(60 * 1e9);
    char buffer[1024];
    long long received = 0;
    pollfd entry{fd, POLLIN, 0};
    while (bench::NowNs() < deadline) {
        const int ready = poll(&entry, 1, 10);
        if (ready > 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                         &length) >= 0)
                shared.received = ++received;
        } else if (ready == 0 && shared.stop) {
            break;
        }
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto row = bench::FindUdp(port);
    close(fd);
    return {{"received", static_cast<double>(received)},
            {"cpu", CpuSeconds(after) - CpuSeconds(before)},
            {"drops", row ? static_cast<double>(row->drops) : -1}};
}

// ---------------------------------------------------------------- screen work per frame

long long ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Once a frame: the pending control changes brought to their widgets, then what they made
// dirty painted (the window's pending update request). Their CPU time is the frame's screen
// work (wall time would count the other programs of a busy machine too). Each frame is kept
// with the log's length then, to show whether the work grows with it.
class FrameProbe {
public:
    FrameProbe(QWidget* window, const CString& log) : m_window(window), m_log(log) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kFrameMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Frame(); });
        m_timer.start();
    }
    int Frames() const { return static_cast<int>(m_frameNs.size()); }
    double MeanMs() const {
        double total = 0;
        for (long long ns : m_frameNs) total += static_cast<double>(ns);
        return m_frameNs.empty() ? 0 : total / 1e6 / static_cast<double>(m_frameNs.size());
    }
    // The worst frame while the log held at least from and fewer than to characters.
    double WorstMs(size_t from, size_t to) const {
        long long worst = 0;
        for (size_t i = 0; i < m_frameNs.size(); ++i)
            if (m_logLengths[i] >= from && m_logLengths[i] < to)
                worst = std::max(worst, m_frameNs[i]);
        return static_cast<double>(worst) / 1e6;
    }
    // The share-th fraction of frames took at most this (1: the worst).
    double QuantileMs(double share) const {
        if (m_frameNs.empty()) return 0;
        std::vector<long long> sorted = m_frameNs;
        std::sort(sorted.begin(), sorted.end());
        const size_t index = std::min(
            sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())));
        return static_cast<double>(sorted[index]) / 1e6;
    }

private:
    void Frame() {
        m_logLengths.push_back(m_log.Bytes().size());
        const long long start = ThreadCpuNs();
        platform::testing::FlushScreen();
        if (m_window) QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
        m_frameNs.push_back(ThreadCpuNs() - start);
    }

    QWidget* m_window;
    const CString& m_log;
    QTimer m_timer;
    std::vector<long long> m_frameNs;
    std::vector<size_t> m_logLengths;
};

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    double rate = 0;
    double sent = 0;
    double shown = 0;
    double lost = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double frameMeanMs = -1;
    double frameP99Ms = -1;
    double frameWorstMs = -1;
    double frameWorstShortLogMs = -1;
    double frameWorstLongLogMs = -1;
    int frames = 0;
};

std::string RateName(double rate) { return rate > 0 ? bench::Count(rate) + "/s" : "flood"; }

// Checked seldom: the bench's own wake-ups count in the terminal's CPU time.
std::optional<Args> AwaitJob(int job, double timeoutSeconds) {
    std::optional<Args> result;
    bench::WaitUntil([&] { return (result = bench::Peers::Result(job)).has_value(); },
                     timeoutSeconds, 100);
    return result;
}

Run SendToTerminal(CTerminalDlg& dlg, BOOL hex, double rate, double seconds, bool probeFrames) {
    Run run;
    run.name = std::string("terminal, ") + (hex ? "hex" : "text") + ", " + RateName(rate);
    run.rate = rate;
    dlg.m_bHexDisplay = hex;
    dlg.UpdateData(FALSE);
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const auto before = bench::FindUdp(bench::kTerminalPort);
    if (!before) {
        bench::Problem("the terminal has no UDP socket on port 7905");
        return run;
    }

    std::optional<FrameProbe> probe;
    if (probeFrames) probe.emplace(platform::testing::WidgetOf(&dlg), dlg.m_strReceive);
    const double cpuBefore = bench::ProcessUsage().cpuSeconds;
    const int job = bench::Peers::Begin(
        "sender",
        {{"port", bench::kTerminalPort}, {"rate", rate}, {"seconds", seconds}, {"burst", g_burst}});
    const auto result = AwaitJob(job, seconds + 10);
    if (!result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(run.name + ": the sender did not run");
        return run;
    }
    std::optional<bench::SocketRow> after;
    bench::WaitUntil(
        [&] {
            after = bench::FindUdp(bench::kTerminalPort);
            return after && after->rxQueue == 0;
        },
        10, 1);
    const long long endNs = bench::NowNs();
    run.cpuSeconds = bench::ProcessUsage().cpuSeconds - cpuBefore;
    if (probe) {
        run.frameMeanMs = probe->MeanMs();
        run.frameP99Ms = probe->QuantileMs(0.99);
        run.frameWorstMs = probe->QuantileMs(1);
        run.frameWorstShortLogMs = probe->WorstMs(0, kShortLog);
        run.frameWorstLongLogMs = probe->WorstMs(kLongLog, SIZE_MAX);
        run.frames = probe->Frames();
    }
    run.sent = Arg(*result, "sent", 0);
    run.lost = after ? static_cast<double>(after->drops - before->drops) : 0;
    if (after && after->rxQueue > 0) bench::Problem(run.name + ": datagrams still queued");
    run.shown = run.sent - run.lost;
    run.seconds = bench::Seconds(shared.startNs, endNs);

    const std::string& log = dlg.m_strReceive.Bytes();
    const std::string tail =
        bench::RenderedLine(static_cast<unsigned long long>(run.sent) - 1, hex);
    if (run.lost == 0 &&
        (log.size() < tail.size() || log.compare(log.size() - tail.size(), tail.size(), tail) != 0))
        bench::Problem(run.name + ": the receive log does not end with the last datagram");
    return run;
}

Run SendToBaseline(double rate, double seconds) {
    Run run;
    run.name = "bare poll+recvfrom, " + RateName(rate);
    run.rate = rate;
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int receiver = bench::Peers::Begin("bare_receiver", {{"port", kBaselinePort}});
    if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
        bench::Problem("the baseline receiver did not start");
        return run;
    }
    const int job = bench::Peers::Begin(
        "sender",
        {{"port", kBaselinePort}, {"rate", rate}, {"seconds", seconds}, {"burst", g_burst}});
    const auto sender = AwaitJob(job, seconds + 10);
    bench::WaitUntil([&] { return sender && shared.received >= Arg(*sender, "sent", 0); }, 5, 1);
    const long long endNs = bench::NowNs();
    shared.stop = 1;
    const auto result = AwaitJob(receiver, 30);
    if (!sender || !result || Arg(*result, "failed", 0) != 0) {
        bench::Problem(run.name + ": the baseline did not run");
        return run;
    }
    run.sent = Arg(*sender, "sent", 0);
    run.shown = Arg(*result, "received", 0);
    run.lost = Arg(*result, "drops", 0);
    run.seconds = bench::Seconds(shared.startNs, endNs);
    run.cpuSeconds = Arg(*result, "cpu", 0);
    return run;
}

double CoreShare(const Run& run) { return run.seconds > 0 ? run.cpuSeconds / run.seconds : 0; }
double CpuPerDatagramUs(const Run& run) {
    return run.shown > 0 ? run.cpuSeconds / run.shown * 1e6 : 0;
}

std::string Key(const std::string& text) {
    std::string key;
    for (char ch : text) {
        if (ch == ',' || ch == '/') continue;
        key += ch == ' ' || ch == '+' ? '_' : ch;
    }
    return key;
}

struct PacedRow {
    int run;
    Run terminal;
    Run bare;
};

void ReportPaced(const std::vector<PacedRow>& rows) {
    bench::Table table({"run", "rate", "sent", "lost", "terminal CPU % core",
                        "terminal us/datagram", "bare CPU % core", "bare us/datagram",
                        "ratio terminal/bare"});
    for (const PacedRow& row : rows) {
        const double ratio = CpuPerDatagramUs(row.bare) > 0
                                 ? CpuPerDatagramUs(row.terminal) / CpuPerDatagramUs(row.bare)
                                 : 0;
        table.Add({row.terminal.name + " #" + std::to_string(row.run), RateName(row.terminal.rate),
                   bench::Count(row.terminal.sent), bench::Count(row.terminal.lost),
                   bench::Fixed(CoreShare(row.terminal) * 100, 1),
                   bench::Fixed(CpuPerDatagramUs(row.terminal), 2),
                   bench::Fixed(CoreShare(row.bare) * 100, 1),
                   bench::Fixed(CpuPerDatagramUs(row.bare), 2), bench::Fixed(ratio, 1)});
        const std::string key =
            "udp_rates." + Key(RateName(row.terminal.rate)) + ".run" + std::to_string(row.run);
        bench::Figure(key + ".terminal_core_share", CoreShare(row.terminal) * 100, "%", 1);
        bench::Figure(key + ".bare_core_share", CoreShare(row.bare) * 100, "%", 1);
        bench::Figure(key + ".ratio", ratio, "x", 1);
    }
    table.Print("Paced UDP, 64-byte datagrams in bursts of " + std::to_string(g_burst) + " for " +
                bench::Fixed(kPacedSeconds, 0) +
                " s: CPU of the receiving process over the run (send start to queue empty), "
                "as a share of one core and per datagram shown; ratio = terminal / bare per "
                "datagram");

    for (const RateTarget& target : g_rateTargets) {
        if (target.maxCoreShare <= 0) continue;
        double worst = 0;
        for (const PacedRow& row : rows)
            if (row.terminal.rate == target.rate) worst = std::max(worst, CoreShare(row.terminal));
        bench::Target("terminal at " + RateName(target.rate) + ": <= " +
                          bench::Fixed(target.maxCoreShare * 100, 0) + "% of a core (worst of " +
                          std::to_string(g_runs) + " runs " + bench::Fixed(worst * 100, 1) + "%)",
                      worst <= target.maxCoreShare);
    }
}

void ReportFrames(const std::vector<Run>& runs) {
    bench::Table table(
        {"run", "sent", "lost", "shown/s", "frames", "screen ms/frame mean", "99%", "worst",
         "worst, log < " + bench::Count(kShortLog), "worst, log >= " + bench::Count(kLongLog)});
    for (const Run& run : runs) {
        table.Add({run.name, bench::Count(run.sent), bench::Count(run.lost),
                   bench::Count(run.seconds > 0 ? run.shown / run.seconds : 0),
                   std::to_string(run.frames), bench::Fixed(run.frameMeanMs, 3),
                   bench::Fixed(run.frameP99Ms, 3), bench::Fixed(run.frameWorstMs, 3),
                   bench::Fixed(run.frameWorstShortLogMs, 3),
                   bench::Fixed(run.frameWorstLongLogMs, 3)});
        const std::string key = "udp_rates.screen." + Key(run.name.substr(run.name.find(", ") + 2));
        bench::Figure(key + ".frame_mean", run.frameMeanMs, "ms", 3);
        bench::Figure(key + ".frame_p99", run.frameP99Ms, "ms", 3);
        bench::Figure(key + ".frame_worst", run.frameWorstMs, "ms", 3);
        bench::Figure(key + ".frame_worst_short_log", run.frameWorstShortLogMs, "ms", 3);
        bench::Figure(key + ".frame_worst_long_log", run.frameWorstLongLogMs, "ms", 3);
        bench::Target(run.name + ": screen work < " + bench::Fixed(kFrameBudgetMs, 0) +
                          " ms a frame (worst " + bench::Fixed(run.frameWorstMs, 3) + " ms)",
                      run.frameWorstMs < kFrameBudgetMs);
    }
    table.Print("Screen work during a " + bench::Fixed(kFloodSeconds, 0) + " s flood: every " +
                std::to_string(kFrameMs) +
                " ms the pending control changes are flushed to their widgets and what they "
                "made dirty is painted; CPU time of that work");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--burst=", 8) == 0)
            g_burst = std::max(1, std::atoi(argv[i] + 8));
        if (std::strncmp(argv[i], "--runs=", 7) == 0) g_runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strncmp(argv[i], "--rate=", 7) == 0) {
            const double rate = std::atof(argv[i] + 7);
            std::vector<RateTarget> only = {{rate, 0}};  // 0: no target
            for (const RateTarget& target : g_rateTargets)
                if (target.rate == rate) only = {target};
            g_rateTargets = only;
            g_floods = false;
        }
    }
    bench::Prepare({{"sender", &Sender}, {"bare_receiver", &BareReceiver}});
    QApplication application(argc, argv);

    std::vector<PacedRow> paced;
    std::vector<Run> floods;
    for (int run = 1; run <= g_runs; ++run) {
        std::vector<Run> terminal;
        bench::RunTerminal([&](CTerminalDlg& dlg) {
            for (const RateTarget& target : g_rateTargets)
                terminal.push_back(SendToTerminal(dlg, FALSE, target.rate, kPacedSeconds, false));
            if (run == 1 && g_floods)
                for (const BOOL hex : {FALSE, TRUE})
                    floods.push_back(SendToTerminal(dlg, hex, 0, kFloodSeconds, true));
        });
        for (size_t i = 0; i < terminal.size(); ++i)
            paced.push_back({run, terminal[i], SendToBaseline(terminal[i].rate, kPacedSeconds)});
    }

    ReportPaced(paced);
    if (!floods.empty()) ReportFrames(floods);
    bench::PrintFigures();
    return bench::ExitStatus();
}
