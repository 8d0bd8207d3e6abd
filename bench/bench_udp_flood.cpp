// Peers flood the terminal's UDP port with 64-byte datagrams: one sender as fast as it can,
// two senders at once, and one at fixed rates, with the receive box in text and in hex.
// Beside it in the same rounds: the best bare loop (poll, then recvmmsg of 64 with the same
// receive buffer), the plain one (one recvfrom per wake-up), and socat UDP-RECV.
#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Baselines.h"
#include "Bench.h"

namespace {

using bench::Values;

constexpr double kDatagrams = 1e6;  // per sender
constexpr int kRounds = 3;
constexpr double kPacedSeconds = 5;
// Datagrams per second of the paced rounds; --rate=N runs N only.
std::vector<double> g_rates = {100000, 150000};
constexpr double kTargetRate = 100000;
constexpr double kCpuRatioTarget = 1.3;
constexpr double kLatencyTargetMs = 50;
constexpr double kBatchDatagrams = 64;
// Has to equal the name the batched bare receiver gives its contender, letter for letter: the loss
// comparison and the ratios pick their rows by this string.
const std::string kBest = "bare poll+recvmmsg 64";
const std::string kSocat = "socat UDP-RECV";

// The terminal as a contender: its input latency and its memory from a tenth of the load to
// the end.
bench::Contender Terminal(CTerminalDlg& dlg, BOOL hex, const bench::UdpLoad& load) {
    const std::string name = std::string("terminal, ") + (hex ? "hex" : "text");
    // The closure outlives this call, so load and name are copied into it. dlg stays a reference
    // and must live until the rounds are over, which holds because they run inside the RunTerminal
    // callback.
    return {name, [&dlg, hex, load, name](int) {
                dlg.m_bHexDisplay = hex;
                dlg.UpdateData(FALSE);
                // Negative means the mark has not been reached yet.
                double rssTenth = -1;
                // load.count is per sender, so two senders of 1,000,000 put the mark at 200,000
                // datagrams sent in total. Memory taken before the mark, while buffers and the log
                // first fill, stays out of the growth figure.
                const double tenth = load.count * load.senders / 10;
                bench::LatencyProbe probe;
                Values values = bench::MeasureUdp(bench::TerminalReceiver(name, dlg), load, 5, [&] {
                    // The first test makes this a single reading: once rssTenth holds a size,
                    // later calls leave it alone.
                    if (rssTenth < 0 && bench::Peers::State().sent >= tenth)
                        rssTenth = bench::RssMiB();
                });
                // An empty result is passed on untouched; adding latency and memory to it would
                // make a failed measurement look like a row with data.
                if (values.empty()) return values;
                values["latency_ms"] = probe.WorstMs();
                // NaN when the callback never saw the mark, so that a missing reading is not taken
                // for zero growth.
                values["rss_growth"] = rssTenth >= 0 ? bench::RssMiB() - rssTenth : std::nan("");
                return values;
            }};
}

bench::Contender Baseline(const bench::Receiver& receiver, const bench::UdpLoad& load) {
    return {receiver.name, [receiver, load](int) { return bench::MeasureUdp(receiver, load, 5); }};
}

std::vector<bench::Contender> Contenders(CTerminalDlg& dlg, const bench::UdpLoad& load,
                                         bool allBaselines) {
    // These three run for every figure: the targets judge both terminal rows, and the batched loop
    // is the yardstick for loss and CPU.
    std::vector<bench::Contender> contenders = {Terminal(dlg, FALSE, load),
                                                Terminal(dlg, TRUE, load),
                                                Baseline(bench::BareUdpReceiver(64), load)};
    if (allBaselines) {
        contenders.push_back(Baseline(bench::BareUdpReceiver(1), load));
        contenders.push_back(Baseline(bench::SocatUdpReceiver(), load));
    }
    return contenders;
}

// The first field is the key looked up in a run's values. Terminal adds rss_growth and latency_ms
// itself; Baseline returns what MeasureUdp gives and adds nothing.
const std::vector<bench::Column> kColumns = {{"sent", "sent", 0, false},
                                             {"send_rate", "sent/s", 0, false},
                                             {"lost", "lost (drops)", 0},
                                             {"lost_pct", "lost %", 2, false},
                                             {"shown_rate", "shown/s", 0},
                                             {"cpu_us", "CPU us/datagram", 3},
                                             {"core_pct", "CPU % core", 1},
                                             {"rss_growth", "RSS growth 10%..100% MiB", 1},
                                             {"latency_ms", "worst input latency ms", 1}};
// The order matters: TerminalTargets takes entry 0 for its CPU target, so CPU against the batched
// loop has to stay first.
const std::vector<bench::Ratio> kRatios = {{"cpu_us", kBest, "CPU/datagram / recvmmsg"},
                                           {"shown_rate", kBest, "shown/s / recvmmsg"},
                                           {"cpu_us", kSocat, "CPU/datagram / socat"}};

// The targets every terminal row of a figure meets or misses: at full speed no more loss
// than the batched bare loop, paced none at all; cpuTarget: CPU per datagram near its.
void TerminalTargets(const std::vector<bench::Sample>& samples, const std::string& what,
                     const bench::UdpLoad& load, bool cpuTarget) {
    // A rate of 0 stands for unpaced sending.
    const bool fullSpeed = load.rate == 0;
    for (const std::string display : {"text", "hex"}) {
        const std::string terminal = "terminal, " + display;
        const std::string label = what + ", " + terminal;
        if (fullSpeed) {
            // Starting at 0 means a terminal that loses less than the loop reports 0, not a
            // negative excess. Losing 1,200 against 1,000 in one round gives 200 and misses the
            // target; 800 against 1,000 leaves 0.
            double worstExcess = 0;
            for (const bench::Sample& s : samples) {
                if (s.contender != terminal) continue;
                // Rows are compared within one round, so both sides ran under similar conditions
                // on the machine.
                for (const bench::Sample& b : samples)
                    if (b.contender == kBest && b.round == s.round)
                        worstExcess =
                            std::max(worstExcess, s.values.at("lost") - b.values.at("lost"));
            }
            bench::Target(label +
                              ": loses no more than the batched bare loop in every run "
                              "(worst excess " +
                              bench::Count(worstExcess) + ")",
                          worstExcess <= 0);
        }
        if (cpuTarget) {
            const double ratio = bench::HighestRatio(samples, kRatios[0], terminal);
            bench::Target(label + ": CPU per datagram <= " + bench::Fixed(kCpuRatioTarget, 1) +
                              "x the batched bare loop's (worst " + bench::Fixed(ratio, 2) + "x)",
                          ratio <= kCpuRatioTarget);
        }
        if (!fullSpeed) {
            const double lost = bench::Highest(samples, terminal, "lost");
            bench::Target(label + ": nothing lost (worst " + bench::Count(lost) + ")", lost == 0);
        }
        const double slowest = bench::Lowest(samples, terminal, "shown_rate");
        // A sender paced at exactly 100,000/s cannot show more than it sends, so the check is left
        // to full speed and faster paces such as 150,000/s. One percent of slack puts the actual
        // limit at 99,000/s.
        if (fullSpeed || load.rate > kTargetRate)
            bench::Target(
                label + ": >= 100,000 datagrams/s shown (slowest " + bench::Count(slowest) + ")",
                slowest >= kTargetRate * 0.99);
        const double growth = bench::Highest(samples, terminal, "rss_growth");
        bench::Target(
            label + ": memory flat, RSS growth < 1 MiB (worst " + bench::Fixed(growth, 1) + ")",
            growth < 1.0);
        const double latency = bench::Highest(samples, terminal, "latency_ms");
        bench::Target(label + ": input answered < 50 ms (worst " + bench::Fixed(latency, 1) + ")",
                      latency < kLatencyTargetMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rate=", 7) == 0) g_rates = {std::atof(argv[i] + 7)};
    bench::Prepare(bench::SharedJobs({}));
    QApplication application(argc, argv);

    struct Figure {
        std::string key;
        std::string title;
        bench::UdpLoad load;
        bool allBaselines;
        bool cpuTarget;  // CPU per datagram near the batched bare loop's
        std::vector<bench::Sample> samples;
    };
    std::vector<Figure> figures = {
        {"udp_one_sender",
         "UDP, one sender as fast as it can: 1,000,000 datagrams of 64 bytes",
         {1, kDatagrams, 0, 64},
         true,
         true,
         {}},
        {"udp_two_senders",
         "UDP, two senders at once as fast as they can: 1,000,000 datagrams of 64 bytes each",
         {2, kDatagrams, 0, 64},
         true,
         true,
         {}}};
    for (const double rate : g_rates)
        figures.push_back(
            {"udp_paced_" + std::to_string(static_cast<long long>(rate / 1000)) + "k",
             "UDP, one sender paced at " + bench::Count(rate) + "/s in bursts of 16 for 5 s",
             {1, rate * kPacedSeconds, rate, 16},
             false,
             false,
             {}});

    bench::RunTerminal([&](CTerminalDlg& dlg) {
        for (Figure& figure : figures)
            figure.samples =
                bench::RunRounds(kRounds, Contenders(dlg, figure.load, figure.allBaselines));
    });

    for (const Figure& figure : figures) {
        bench::PrintRounds(figure.key,
                           figure.title +
                               "; lost = the kernel's drops for want of room; CPU "
                               "of the receiving process, first datagram sent "
                               "to its queue empty",
                           figure.samples, kColumns, kRatios);
        TerminalTargets(figure.samples, figure.key, figure.load, figure.cpuTarget);
    }
    bench::PrintFigures();
    return bench::ExitStatus();
}
