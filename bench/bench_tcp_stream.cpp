// One TCP client streams 300 MB to the terminal's TCP server, with the receive box in
// text and in hex. The terminal has read everything once the client's send queue is
// empty (all acknowledged) and the terminal's connection has nothing left unread. A bare
// loop (poll, then one recv of 1,024 bytes per wake-up) takes the same stream as the
// baseline, and socat (TCP-LISTEN into /dev/null) as the peer an operator would pick.
// Three rounds of all four.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <utility>
#include <vector>

#include "Bench.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

constexpr double kStreamBytes = 300e6;
constexpr int kRounds = 3;
constexpr unsigned kBaselinePort = 7908;
constexpr unsigned kSocatPort = 7909;
constexpr double kLimitSeconds = 60;  // a stream stops then, sent or not
constexpr double kTargetMBps = 100;

// ---------------------------------------------------------------- the job

// Connects, sends bytes of 64-byte lines in 64 KiB writes, waits until its send queue is
// empty, then holds the connection until the bench asks it to close.
Args Stream(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", bench::kTerminalPort));
    const long long bytes = static_cast<long long>(Arg(args, "bytes", kStreamBytes));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !bench::ConnectLoopback(fd, port)) return {{"failed", 1}};
    const timeval sendLimit{5, 0};  // the terminal taking nothing for 5 s ends the stream
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    shared.ready = static_cast<int>(bench::LocalPort(fd));

    std::vector<char> chunk(64 * 1024);
    for (size_t line = 0; line < chunk.size() / bench::kLineSize; ++line)
        bench::FillLine(chunk.data() + line * bench::kLineSize, line);

    const long long start = bench::NowNs();
    const long long deadline = start + static_cast<long long>(kLimitSeconds * 1e9);
    shared.startNs = start;
    long long sent = 0;
    while (sent < bytes && bench::NowNs() < deadline) {
        const size_t size = static_cast<size_t>(
            std::min<long long>(static_cast<long long>(chunk.size()), bytes - sent));
        const ssize_t n = send(fd, chunk.data(), size, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
        shared.sent = sent;
    }
    const long long sendDone = bench::NowNs();
    int unacknowledged = 1;
    while (bench::NowNs() < deadline && ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 &&
           unacknowledged > 0)
        usleep(50);
    shared.doneNs = bench::NowNs();

    while (!shared.stop && bench::NowNs() < deadline) usleep(200);
    close(fd);
    return {{"sent", static_cast<double>(sent)},
            {"sendSeconds", bench::Seconds(start, sendDone)},
            {"unacknowledged", static_cast<double>(unacknowledged)}};
}

// The baseline: accepts one client, then poll() and one recv of 1,024 bytes per wake-up
// until the client has sent all and closed.
Args BareReader(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBaselinePort));
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 5) != 0)
        return {{"failed", 1}};
    shared.ready = -1;  // listening (the stream job puts its port here)
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (fd < 0) return {{"failed", 1}};
    const bench::Usage before = bench::ProcessUsage();
    char buffer[1024];
    long long received = 0;
    long long lastNs = 0;
    const long long deadline = bench::NowNs() + static_cast<long long>((kLimitSeconds + 10) * 1e9);
    pollfd entry{fd, POLLIN, 0};
    while (bench::NowNs() < deadline) {
        if (poll(&entry, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received += n;
        lastNs = bench::NowNs();
        shared.received = received;
    }
    const bench::Usage after = bench::ProcessUsage();
    close(fd);
    return {{"received", static_cast<double>(received)},
            {"lastNs", static_cast<double>(lastNs)},
            {"cpu", after.cpuSeconds - before.cpuSeconds}};
}

// socat listening on 127.0.0.1:port, writing what one client sends into /dev/null; its CPU
// time once it has ended (when the client closes).
Args SocatReader(const Args& args, Shared& /*shared*/) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kSocatPort));
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const char* argv[] = {"socat", "-u", listen.c_str(), "OPEN:/dev/null", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return {{"failed", 1}};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{"failed", 1}};
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {{"cpu", seconds(usage.ru_utime) + seconds(usage.ru_stime)}};
}

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    int round = 0;
    bool terminal = true;
    bool socat = false;
    double bytes = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double rssTenth = -1;
    double rssEnd = 0;
    double peak = 0;
    double latencyMs = 0;
    int probes = 0;
};

Run StreamToTerminal(CTerminalDlg& dlg, BOOL hex, int round) {
    Run run;
    run.name = std::string(hex ? "hex" : "text") + "_" + std::to_string(round);
    run.round = round;
    dlg.m_bHexDisplay = hex;
    dlg.UpdateData(FALSE);
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();

    const bench::Usage before = bench::ProcessUsage();
    bench::LatencyProbe probe;
    const int job =
        bench::Peers::Begin("stream", {{"port", bench::kTerminalPort}, {"bytes", kStreamBytes}});
    std::optional<Args> result;
    const bool acknowledged = bench::WaitUntil(
        [&] {
            if (run.rssTenth < 0 && shared.sent >= kStreamBytes / 10)
                run.rssTenth = bench::RssMiB();
            if (!result) result = bench::Peers::Result(job);
            return shared.doneNs != 0 || result.has_value();
        },
        kLimitSeconds + 5);
    if (!acknowledged || result) {
        bench::Problem(run.name + ": the stream did not finish");
        return run;
    }
    // Acknowledged means in the terminal's receive buffer; read means nothing left there.
    const bool read = bench::WaitUntil(
        [&] {
            const auto row =
                bench::FindTcp(bench::kTerminalPort, static_cast<unsigned>(shared.ready));
            return row && row->rxQueue == 0;
        },
        30, 1);
    const long long endNs = bench::NowNs();
    const bench::Usage after = bench::ProcessUsage();
    run.rssEnd = bench::RssMiB();
    run.peak = after.maxRssMiB;
    run.latencyMs = probe.WorstMs();
    run.probes = probe.Probes();
    run.seconds = bench::Seconds(shared.startNs, endNs);
    run.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
    if (!read) bench::Problem(run.name + ": the terminal left data unread");
    if (dlg.m_nClientCount != 1)
        bench::Problem(run.name + ": the terminal does not list the client");

    shared.stop = 1;
    bench::WaitUntil([&] { return (result = bench::Peers::Result(job)).has_value(); }, 10);
    if (result) run.bytes = Arg(*result, "sent", 0);
    if (run.bytes != kStreamBytes) bench::Problem(run.name + ": the client could not send it all");
    if (!bench::WaitUntil([&] { return dlg.m_nClientCount == 0; }, 10))
        bench::Problem(run.name + ": the terminal kept the closed client");
    return run;
}

// The results of two jobs, once both have finished (waiting 20 s at most).
std::pair<std::optional<Args>, std::optional<Args>> ResultsOf(int first, int second) {
    std::optional<Args> firstResult, secondResult;
    bench::WaitUntil(
        [&] {
            if (!firstResult) firstResult = bench::Peers::Result(first);
            if (!secondResult) secondResult = bench::Peers::Result(second);
            return firstResult && secondResult;
        },
        20);
    return {firstResult, secondResult};
}

Run StreamToBaseline(int round) {
    Run run;
    run.name = "bare_" + std::to_string(round);
    run.round = round;
    run.terminal = false;
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int reader = bench::Peers::Begin("bare_reader", {{"port", kBaselinePort}});
    if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
        bench::Problem("the baseline reader did not start");
        return run;
    }
    const int stream =
        bench::Peers::Begin("stream", {{"port", kBaselinePort}, {"bytes", kStreamBytes}});
    bench::WaitUntil([&] { return shared.doneNs != 0 && shared.received >= kStreamBytes; },
                     kLimitSeconds + 5);
    shared.stop = 1;
    const auto [bare, sender] = ResultsOf(reader, stream);
    if (!bare || !sender || Arg(*bare, "failed", 0) != 0) {
        bench::Problem(run.name + ": the baseline did not run");
        return run;
    }
    run.bytes = Arg(*bare, "received", 0);
    run.seconds = bench::Seconds(shared.startNs, static_cast<long long>(Arg(*bare, "lastNs", 0)));
    run.cpuSeconds = Arg(*bare, "cpu", 0);
    if (run.bytes != kStreamBytes) bench::Problem(run.name + ": the baseline did not read it all");
    return run;
}

// Measured as the terminal is: until the stream is acknowledged and nothing is left unread.
Run StreamToSocat(int round) {
    Run run;
    run.name = "socat_" + std::to_string(round);
    run.round = round;
    run.terminal = false;
    run.socat = true;
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int reader = bench::Peers::Begin("socat_reader", {{"port", kSocatPort}});
    const bool listening = bench::WaitUntil(
        [&] {
            const auto row = bench::FindTcp(kSocatPort, 0);
            return row && row->state == 0x0A;  // LISTEN
        },
        5);
    if (!listening) {
        bench::Problem("socat did not listen (is it installed?)");
        return run;
    }
    const int stream =
        bench::Peers::Begin("stream", {{"port", kSocatPort}, {"bytes", kStreamBytes}});
    bench::WaitUntil([&] { return shared.doneNs != 0; }, kLimitSeconds + 5);
    const bool read = bench::WaitUntil(
        [&] {
            const auto row = bench::FindTcp(kSocatPort, static_cast<unsigned>(shared.ready));
            return row && row->rxQueue == 0;
        },
        30, 1);
    run.seconds = bench::Seconds(shared.startNs, bench::NowNs());
    shared.stop = 1;
    const auto [socat, sender] = ResultsOf(reader, stream);
    if (!read || !socat || !sender || Arg(*socat, "failed", 0) != 0) {
        bench::Problem(run.name + ": socat did not take the stream");
        return run;
    }
    run.bytes = Arg(*sender, "sent", 0);
    run.cpuSeconds = Arg(*socat, "cpu", 0);
    if (run.bytes != kStreamBytes) bench::Problem(run.name + ": the client could not send it all");
    return run;
}

double Rate(const Run& run) { return run.seconds > 0 ? run.bytes / run.seconds / 1e6 : 0; }
double PerPiece(const Run& run) {
    return run.bytes > 0 ? run.cpuSeconds / (run.bytes / 1024) * 1e6 : 0;
}

void Report(const std::vector<Run>& runs) {
    bench::Table table({"receive box", "bytes", "seconds", "MB/s shown", "CPU s",
                        "CPU us per 1 KiB piece", "RSS 10% MiB", "RSS 100% MiB", "peak MiB",
                        "worst input latency ms"});
    for (const Run& run : runs) {
        const bool t = run.terminal;
        table.Add(
            {run.name, bench::Count(run.bytes), bench::Fixed(run.seconds, 2),
             bench::Fixed(Rate(run), 1), bench::Fixed(run.cpuSeconds, 2),
             bench::Fixed(PerPiece(run), 2), t ? bench::Fixed(run.rssTenth, 1) : "-",
             t ? bench::Fixed(run.rssEnd, 1) : "-", t ? bench::Fixed(run.peak, 1) : "-",
             t ? bench::Fixed(run.latencyMs, 1) + " (" + std::to_string(run.probes) + " probes)"
               : "-"});
        const std::string key = "tcp_stream." + run.name;
        bench::Figure(key + ".rate", Rate(run), "MB/s", 1);
        bench::Figure(key + ".cpu_per_piece", PerPiece(run), "us", 2);
        if (t) {
            bench::Figure(key + ".rss_growth", run.rssEnd - run.rssTenth, "MiB", 1);
            bench::Figure(key + ".input_latency_worst", run.latencyMs, "ms", 1);
        }
    }
    table.Print(
        "TCP stream: one client sends 300 MB (10^6 bytes each) in 64 KiB writes; the "
        "terminal reads and shows it in pieces of at most 1024 bytes (its design), the bare "
        "loop reads 1024 bytes per wake-up, socat writes into /dev/null; time from the first "
        "byte sent until the last is read");

    bench::Table ratios({"run", "MB/s", "bare MB/s", "rate ratio", "CPU/piece ratio",
                         "socat MB/s", "rate / socat's"});
    for (const Run& run : runs) {
        if (!run.terminal) continue;
        const auto find = [&](bool socat) {
            return std::find_if(runs.begin(), runs.end(), [&](const Run& other) {
                return !other.terminal && other.socat == socat && other.round == run.round;
            });
        };
        const auto base = find(false);
        const auto socat = find(true);
        if (base == runs.end() || socat == runs.end()) continue;
        const double ratio = Rate(*base) > 0 ? Rate(run) / Rate(*base) : 0;
        const double cpuRatio = PerPiece(*base) > 0 ? PerPiece(run) / PerPiece(*base) : 0;
        const double socatRatio = Rate(*socat) > 0 ? Rate(run) / Rate(*socat) : 0;
        ratios.Add({run.name, bench::Fixed(Rate(run), 1), bench::Fixed(Rate(*base), 1),
                    bench::Fixed(ratio, 2), bench::Fixed(cpuRatio, 2),
                    bench::Fixed(Rate(*socat), 1), bench::Fixed(socatRatio, 2)});
        bench::Figure("tcp_stream." + run.name + ".rate_vs_socat", socatRatio, "x", 2);
        bench::Target(run.name + ": at least socat's rate (" + bench::Fixed(Rate(run), 1) +
                          " vs " + bench::Fixed(Rate(*socat), 1) + " MB/s)",
                      socatRatio >= 1.0);
        bench::Figure("tcp_stream." + run.name + ".rate_vs_bare", ratio, "x", 2);
        bench::Target(run.name + ": at least as fast as the bare loop (" +
                          bench::Fixed(Rate(run), 1) + " vs " + bench::Fixed(Rate(*base), 1) +
                          " MB/s)",
                      ratio >= 1.0);
        bench::Target(run.name + ": >= 100 MB/s shown (" + bench::Fixed(Rate(run), 1) + ")",
                      Rate(run) >= kTargetMBps);
    }
    ratios.Print("TCP stream, terminal / bare loop and socat of the same round");
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare(
        {{"stream", &Stream}, {"bare_reader", &BareReader}, {"socat_reader", &SocatReader}});
    QApplication application(argc, argv);

    std::vector<Run> runs;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        for (int round = 1; round <= kRounds; ++round) {
            for (const BOOL hex : {FALSE, TRUE}) runs.push_back(StreamToTerminal(dlg, hex, round));
            runs.push_back(StreamToBaseline(round));
            runs.push_back(StreamToSocat(round));
        }
    });

    Report(runs);
    bench::PrintFigures();
    return bench::ExitStatus();
}
