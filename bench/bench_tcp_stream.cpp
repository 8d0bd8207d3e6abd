// One TCP client streams 100 MB to the terminal's TCP server, with the receive box in
// text and in hex. The terminal has read everything once the client's send queue is
// empty (all acknowledged) and the terminal's connection has nothing left unread.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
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

constexpr double kStreamBytes = 100e6;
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

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    double bytes = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double rssTenth = -1;
    double rssEnd = 0;
    double peak = 0;
    double latencyMs = 0;
    int probes = 0;
};

Run StreamToTerminal(CTerminalDlg& dlg, BOOL hex) {
    Run run;
    run.name = hex ? "hex" : "text";
    dlg.m_bHexDisplay = hex;
    dlg.UpdateData(FALSE);
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();

    const bench::Usage before = bench::ProcessUsage();
    bench::LatencyProbe probe;
    const int job = bench::Peers::Begin("stream", {{"port", bench::kTerminalPort}});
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

void Report(const std::vector<Run>& runs) {
    bench::Table table({"receive box", "bytes", "seconds", "MB/s shown", "CPU s",
                        "CPU us per 1 KiB piece", "RSS 10% MiB", "RSS 100% MiB", "peak MiB",
                        "worst input latency ms"});
    for (const Run& run : runs) {
        const double rate = run.seconds > 0 ? run.bytes / run.seconds / 1e6 : 0;
        const double perPiece = run.bytes > 0 ? run.cpuSeconds / (run.bytes / 1024) * 1e6 : 0;
        table.Add(
            {run.name, bench::Count(run.bytes), bench::Fixed(run.seconds, 2), bench::Fixed(rate, 1),
             bench::Fixed(run.cpuSeconds, 2), bench::Fixed(perPiece, 2),
             bench::Fixed(run.rssTenth, 1), bench::Fixed(run.rssEnd, 1), bench::Fixed(run.peak, 1),
             bench::Fixed(run.latencyMs, 1) + " (" + std::to_string(run.probes) + " probes)"});
        const std::string key = "tcp_stream." + run.name;
        bench::Figure(key + ".rate", rate, "MB/s", 1);
        bench::Figure(key + ".cpu_per_piece", perPiece, "us", 2);
        bench::Figure(key + ".rss_growth", run.rssEnd - run.rssTenth, "MiB", 1);
        bench::Figure(key + ".input_latency_worst", run.latencyMs, "ms", 1);
        bench::Target(run.name + ": >= 100 MB/s shown (" + bench::Fixed(rate, 1) + ")",
                      rate >= kTargetMBps);
    }
    table.Print(
        "TCP stream: one client sends 100 MB (10^6 bytes each) to the terminal; the "
        "terminal reads and shows it in pieces of at most 1024 bytes (its design); "
        "time from the first byte sent until the terminal has read the last");
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({{"stream", &Stream}});
    QApplication application(argc, argv);

    std::vector<Run> runs;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        for (const BOOL hex : {FALSE, TRUE}) runs.push_back(StreamToTerminal(dlg, hex));
    });

    Report(runs);
    bench::PrintFigures();
    return bench::ExitStatus();
}
