// What the terminal costs at a device's pace: a peer sends 64-byte datagrams one a call at
// 1,000/s and 10,000/s; the terminal's CPU share of one core beside the best bare loop's
// (poll + recvmmsg of 64), the plain one's (one recvfrom per wake-up) and socat's, three
// rounds each; on a real window also beside socat read in an xterm on the same display, with
// the X server's share counted on both sides. Then the screen: the work of bringing the receive box
// up to date and painting it, frame by frame, by the log's length, with line breaks (text) and
// without (hex display), at a slow pace and in a flood.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Baselines.h"
#include "Bench.h"
#include "platform/Testing.h"

namespace {

using bench::Values;

constexpr double kPacedSeconds = 4;
constexpr int kFrameMs = 16;
constexpr int kRounds = 3;
constexpr double kFrameBudgetMs = 2.0;
constexpr double kFlatRatio = 1.5;  // the frames of a full log against those of a short one
constexpr int kLengthBins = 4;      // of 1,000 characters each; the log drops at 4,000
constexpr double kSlowSeconds = 4;
constexpr double kFloodDatagrams = 600000;
const std::string kBest = "bare poll+recvmmsg 64";
const std::string kSocat = "socat UDP-RECV";
const std::string kXterm = "socat UDP-RECV in an xterm";

// The terminal's CPU against the same round's baselines; 0: no target.
struct RateTarget {
    double rate;
    double maxOfBest;   // the terminal's process ÷ the best bare loop
    double maxOfXterm;  // the terminal + the X server ÷ the xterm + socat + the X server
};
std::vector<RateTarget> g_rateTargets = {{1000, 2.0, 0.5}, {10000, 1.3, 0}};
int g_burst = 1;  // datagrams per system call of the paced sender (--burst=N)

// ---------------------------------------------------------------- screen work per frame

long long ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Once a frame: the pending control changes brought to their widgets, then what they made
// dirty painted (the window's pending update request). Their CPU time is the frame's screen
// work (wall time would count the other programs of a busy machine too). Only frames in
// which the log changed count, by the log's length then.
class FrameProbe {
public:
    explicit FrameProbe(CTerminalDlg& dlg)
        : m_dlg(dlg), m_window(platform::testing::WidgetOf(&dlg)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kFrameMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Frame(); });
        m_timer.start();
    }
    // Mean (or worst) ms of the frames whose log was in bin (-1: all).
    double MeanMs(int bin) const {
        double total = 0;
        int count = 0;
        for (const auto& [length, ns] : m_frames)
            if (bin < 0 || BinOf(length) == bin) {
                total += static_cast<double>(ns);
                ++count;
            }
        return count > 0 ? total / 1e6 / count : std::nan("");
    }
    double WorstMs() const {
        long long worst = 0;
        for (const auto& frame : m_frames) worst = std::max(worst, frame.second);
        return m_frames.empty() ? std::nan("") : static_cast<double>(worst) / 1e6;
    }
    int Frames() const { return static_cast<int>(m_frames.size()); }

private:
    static int BinOf(size_t length) {
        return std::min(kLengthBins - 1, static_cast<int>(length / 1000));
    }
    void Frame() {
        const std::string& log = m_dlg.m_strReceive.Bytes();
        if (log == m_last) return;
        m_last = log;
        const long long start = ThreadCpuNs();
        platform::testing::FlushScreen();
        if (m_window) QCoreApplication::sendPostedEvents(m_window, QEvent::UpdateRequest);
        m_frames.emplace_back(m_last.size(), ThreadCpuNs() - start);
    }

    CTerminalDlg& m_dlg;
    QWidget* m_window;
    QTimer m_timer;
    std::string m_last;
    std::vector<std::pair<size_t, long long>> m_frames;
};

// The box cleared, then lines at a pace that fills the log about once a second, then a
// flood: the frames of each.
bench::Contender Screen(CTerminalDlg& dlg, BOOL hex) {
    const std::string name = hex ? "hex display (no line breaks)" : "text (line breaks)";
    return {name, [&dlg, hex](int) {
                dlg.m_bHexDisplay = hex;
                dlg.UpdateData(FALSE);
                bench::Button(dlg, IDC_CLEAR)->click();
                const double pace = static_cast<double>(CTerminalDlg::kLogDropLength) /
                                    static_cast<double>(bench::RenderedLine(0, hex).size());
                Values values;
                {
                    FrameProbe slow(dlg);
                    const Values sent = bench::MeasureUdp(bench::TerminalReceiver("screen", dlg),
                                                          {1, pace * kSlowSeconds, pace, 1}, 100);
                    for (int bin = 0; bin < kLengthBins; ++bin)
                        values["bin" + std::to_string(bin)] = slow.MeanMs(bin);
                    values["slow_worst"] = slow.WorstMs();
                    values["slow_frames"] = slow.Frames();
                    values["lost"] = sent.count("lost") ? sent.at("lost") : std::nan("");
                }
                values["flat"] =
                    values["bin0"] > 0 ? values["bin3"] / values["bin0"] : std::nan("");
                FrameProbe flood(dlg);
                const Values flooded = bench::MeasureUdp(
                    bench::TerminalReceiver("screen flood", dlg), {1, kFloodDatagrams, 0, 64}, 100);
                values["flood_mean"] = flood.MeanMs(-1);
                values["flood_worst"] = flood.WorstMs();
                values["flood_frames"] = flood.Frames();
                return values;
            }};
}

void ReportScreen(const std::vector<bench::Sample>& samples) {
    std::vector<bench::Column> columns;
    for (int bin = 0; bin < kLengthBins; ++bin)
        columns.push_back({"bin" + std::to_string(bin),
                           "ms/frame, log " + std::to_string(bin) + "k.." +
                               (bin + 1 < kLengthBins ? std::to_string(bin + 1) + "k" : "") +
                               " chars",
                           3});
    columns.push_back({"flat", "full / short log", 2});
    columns.push_back({"slow_worst", "worst ms", 3});
    columns.push_back({"slow_frames", "frames", 0, false});
    columns.push_back({"flood_mean", "flood ms/frame", 3});
    columns.push_back({"flood_worst", "flood worst ms", 3});
    columns.push_back({"flood_frames", "flood frames", 0, false});
    bench::PrintRounds("screen",
                       "Screen work per frame: every " + std::to_string(kFrameMs) +
                           " ms in which the log changed, the pending control changes are flushed "
                           "to their widgets and painted; CPU time of that work, by the log's "
                           "length; lines paced to fill the log about once a second for " +
                           bench::Fixed(kSlowSeconds, 0) + " s, then a flood of " +
                           bench::Count(kFloodDatagrams) + " datagrams",
                       samples, columns, {});
    for (const std::string name : {"text (line breaks)", "hex display (no line breaks)"}) {
        const double worst = std::max(bench::Highest(samples, name, "slow_worst"),
                                      bench::Highest(samples, name, "flood_worst"));
        bench::Target("screen, " + name + ": < " + bench::Fixed(kFrameBudgetMs, 0) +
                          " ms a frame at worst (" + bench::Fixed(worst, 3) + " ms)",
                      worst < kFrameBudgetMs);
        const double flat = bench::Highest(samples, name, "flat");
        bench::Target("screen, " + name + ": flat in the log's length, a full log's frames <= " +
                          bench::Fixed(kFlatRatio, 1) + "x a short log's (worst " +
                          bench::Fixed(flat, 2) + "x)",
                      flat <= kFlatRatio);
    }
}

// ---------------------------------------------------------------- paced rates

std::vector<bench::Contender> Paced(CTerminalDlg& dlg, double rate) {
    const bench::UdpLoad load{1, rate * kPacedSeconds, rate, g_burst};
    std::vector<bench::Contender> contenders = {
        {"terminal, text", [&dlg, load](int) {
             dlg.m_bHexDisplay = FALSE;
             dlg.UpdateData(FALSE);
             // Looked at seldom: the bench's own wake-ups count in the terminal's CPU time.
             return bench::MeasureUdp(bench::TerminalReceiver("terminal, text", dlg), load, 100);
         }}};
    std::vector<bench::Receiver> baselines = {bench::BareUdpReceiver(64), bench::BareUdpReceiver(1),
                                              bench::SocatUdpReceiver()};
    if (bench::XServer() != 0) baselines.push_back(bench::SocatInXtermReceiver());
    for (const bench::Receiver& receiver : baselines)
        contenders.push_back({receiver.name, [receiver, load](int) {
                                  return bench::MeasureUdp(receiver, load, 100);
                              }});
    return contenders;
}

void ReportPaced(const RateTarget& target, const std::vector<bench::Sample>& samples) {
    const std::string rate = bench::Count(target.rate);
    const std::string figure = "udp_rate_" + std::to_string(static_cast<long long>(target.rate));
    const bench::Ratio ofBest{"core_pct", kBest, "CPU / recvmmsg"};
    const bench::Ratio ofXterm{"core_pct_x", kXterm, "CPU+X / xterm+socat+X"};
    const bool display = bench::XServer() != 0;
    std::vector<bench::Column> columns = {
        {"sent", "sent", 0, false}, {"lost", "lost", 0}, {"core_pct", "CPU % core", 2}};
    std::vector<bench::Ratio> ratios = {ofBest,
                                        {"core_pct", "bare poll+recvfrom", "CPU / recvfrom"},
                                        {"core_pct", kSocat, "CPU / socat"}};
    if (display) {
        columns.push_back({"core_pct_x", "CPU+X % core", 2});
        ratios.push_back(ofXterm);
    }
    columns.push_back({"cpu_us", "CPU us/datagram", 2, false});
    bench::PrintRounds(figure,
                       "UDP at a device's pace: 64-byte datagrams at " + rate + "/s, " +
                           std::to_string(g_burst) + " a system call, for " +
                           bench::Fixed(kPacedSeconds, 0) +
                           " s; CPU of the receiving process, first sent to its queue empty" +
                           (display ? " (the xterm's: it and socat); +X: and the X server's" : ""),
                       samples, columns, ratios);
    const std::string terminal = "terminal, text";
    const std::string runs = std::to_string(kRounds) + " runs";
    if (target.maxOfBest > 0) {
        const double worst = bench::HighestRatio(samples, ofBest, terminal);
        bench::Target("terminal at " + rate + "/s: CPU <= " + bench::Fixed(target.maxOfBest, 1) +
                          "x the bare recvmmsg loop's (worst of " + runs + " " +
                          bench::Fixed(worst, 2) + "x)",
                      worst <= target.maxOfBest);
    }
    if (target.maxOfXterm > 0 && display) {
        const double worst = bench::HighestRatio(samples, ofXterm, terminal);
        bench::Target("terminal at " + rate +
                          "/s, with the X server: CPU <= " + bench::Fixed(target.maxOfXterm, 1) +
                          "x socat read in an xterm on the same display (worst of " + runs + " " +
                          bench::Fixed(worst, 2) + "x)",
                      worst <= target.maxOfXterm);
    }
    if (target.maxOfBest <= 0) return;
    const double lost = bench::Highest(samples, terminal, "lost");
    bench::Target("terminal at " + rate + "/s: nothing lost (worst " + bench::Count(lost) + ")",
                  lost == 0);
}

}  // namespace

int main(int argc, char** argv) {
    bool screen = true;  // --rate=N runs only that rate, and not the screen
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--burst=", 8) == 0)
            g_burst = std::clamp(std::atoi(argv[i] + 8), 1, bench::kLineBatch);
        if (std::strncmp(argv[i], "--rate=", 7) == 0) {
            const double rate = std::atof(argv[i] + 7);
            std::vector<RateTarget> only = {{rate, 0, 0}};
            for (const RateTarget& target : g_rateTargets)
                if (target.rate == rate) only = {target};
            g_rateTargets = only;
            screen = false;
        }
    }
    bench::Prepare(bench::SharedJobs({}));
    QApplication application(argc, argv);

    std::vector<std::vector<bench::Sample>> paced;
    std::vector<bench::Sample> frames;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        for (const RateTarget& target : g_rateTargets)
            paced.push_back(bench::RunRounds(kRounds, Paced(dlg, target.rate)));
        if (screen) frames = bench::RunRounds(kRounds, {Screen(dlg, FALSE), Screen(dlg, TRUE)});
    });

    for (size_t i = 0; i < paced.size(); ++i) ReportPaced(g_rateTargets[i], paced[i]);
    if (!frames.empty()) ReportScreen(frames);
    bench::PrintFigures();
    return bench::ExitStatus();
}
