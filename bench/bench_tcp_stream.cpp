// One TCP client streams 300 MB to the terminal's TCP server, with the receive box in text
// and in hex. Beside it in the same rounds: the best bare loop (poll, then one recv of
// 64 KiB per wake-up), the plain one (1 KiB, the terminal's piece) and socat TCP-LISTEN
// into /dev/null. Each has read everything once the client's data is all acknowledged and
// nothing is left unread on its connection.
#include <QApplication>

#include "Baselines.h"
#include "Bench.h"

namespace {

using bench::Values;

constexpr double kStreamBytes = 300e6;
constexpr int kRounds = 3;
constexpr double kLatencyTargetMs = 50;
const std::string kSocat = "socat TCP-LISTEN";
const std::string kBest = "bare poll+recv 64 KiB";

bench::Contender Terminal(CTerminalDlg& dlg, BOOL hex) {
    const std::string name = std::string("terminal, ") + (hex ? "hex" : "text");
    return {name, [&dlg, hex, name](int) {
                dlg.m_bHexDisplay = hex;
                dlg.UpdateData(FALSE);
                bench::LatencyProbe probe;
                Values values =
                    bench::MeasureTcpStream(bench::TerminalReceiver(name, dlg), kStreamBytes, [&] {
                        if (dlg.m_nClientCount != 1)
                            bench::Problem(name + ": the terminal does not list the client");
                    });
                values["latency_ms"] = probe.WorstMs();
                if (!bench::WaitUntil([&] { return dlg.m_nClientCount == 0; }, 10))
                    bench::Problem(name + ": the terminal kept the closed client");
                return values;
            }};
}

bench::Contender Baseline(const bench::Receiver& receiver) {
    return {receiver.name,
            [receiver](int) { return bench::MeasureTcpStream(receiver, kStreamBytes); }};
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare(bench::SharedJobs({}));
    QApplication application(argc, argv);

    std::vector<bench::Sample> samples;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        samples = bench::RunRounds(
            kRounds, {Terminal(dlg, FALSE), Terminal(dlg, TRUE), Baseline(bench::SocatTcpReader()),
                      Baseline(bench::BareTcpReader(65536)), Baseline(bench::BareTcpReader(1024))});
    });

    const bench::Ratio versusSocat{"mb_s", kSocat, "MB/s / socat"};
    bench::PrintRounds("tcp_stream",
                       "TCP stream: one client sends 300 MB (10^6 bytes each) in 64 KiB writes; "
                       "the terminal shows it in pieces of at most 1,024 bytes (its design); time "
                       "from the first byte sent until the last is read; CPU of the reading "
                       "process",
                       samples,
                       {{"bytes", "bytes", 0, false},
                        {"seconds", "seconds", 3, false},
                        {"mb_s", "MB/s", 1},
                        {"cpu_s_gb", "CPU s/GB", 2},
                        {"latency_ms", "worst input latency ms", 1}},
                       {versusSocat,
                        {"mb_s", kBest, "MB/s / 64 KiB loop"},
                        {"cpu_s_gb", kSocat, "CPU/GB / socat"}});
    for (const std::string name : {"terminal, text", "terminal, hex"}) {
        const double ratio = bench::LowestRatio(samples, versusSocat, name);
        bench::Target("tcp_stream, " + name + ": >= socat's MB/s in every run (lowest " +
                          bench::Fixed(ratio, 2) + "x)",
                      ratio >= 1.0);
        const double latency = bench::Highest(samples, name, "latency_ms");
        bench::Target("tcp_stream, " + name + ": input answered < 50 ms (worst " +
                          bench::Fixed(latency, 1) + ")",
                      latency < kLatencyTargetMs);
    }
    bench::PrintFigures();
    return bench::ExitStatus();
}
