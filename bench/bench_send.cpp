// The sending side: auto-send at the smallest period, and a 4095-character hex send text
// sent by pressing the send button as fast as possible; a UDP peer counts what arrives.
// Then a TCP client that never reads: auto-send to it for a minute, and presses of a long
// text past the connection's queue bound; the terminal's memory is what is measured.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "Bench.h"
#include "support/PlainSocket.h"

namespace {

using bench::Arg;
using bench::Args;
using bench::Shared;

// Counter binds this port, AimAtPeer sends to it, and PressHexSend looks up the socket's drop
// count by it, so all three must keep using the same value.
constexpr unsigned kPeerPort = 7907;
constexpr double kAutoSendSeconds = 5;
constexpr int kPresses = 20000;
// The press loop ends at kPresses or at this limit, whichever comes first, so a slow machine makes
// fewer presses and is not counted as failing for that.
constexpr double kPressLimitSeconds = 20;
constexpr double kStalledSeconds = 60;
// 40,000 presses of 4000 bytes offer 160,000,000 bytes, about 152.6 MiB, well past the 64 MiB that
// the report gives as the queue's bound. The run names in AutoSendToStalled and PressToStalled
// spell these numbers out and must be changed with them.
constexpr int kStalledPresses = 40000;
constexpr size_t kStalledTextSize = 4000;

// ---------------------------------------------------------------- the job

// Counts the datagrams that arrive at 127.0.0.1:port until the bench asks it to stop, on a
// core of its own (as a normal user its receive buffer is what the system allows at most).
Args Counter(const Args& args, Shared& shared) {
    bench::PinTo(bench::Role::Sender);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kPeerPort));
    support::PlainSocket counter(support::PlainSocket::Datagram);
    if (!counter.Bind("127.0.0.1", static_cast<int>(port))) return {{"failed", 1}};
    // From here on the bare descriptor is used, and it is closed below once its drop count has
    // been read.
    const int fd = static_cast<int>(counter.Release());
    const int size = 16 << 20;
    // The forced size may exceed the system's limit but needs a privilege; without it the plain
    // option is used, which the kernel caps at its limit.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Set only after the bind and the buffer size, because main starts the first run as soon as it
    // sees this.
    shared.ready = 1;

    // Ends the job even if nobody sets stop. The UDP runs come first and take about 41 s at most
    // (5 s idle, twice 5.3 s of auto-send, then up to 25.2 s of hex send), so they fit; the
    // stalled runs after them send nothing to this socket.
    const long long deadline = bench::NowNs() + 120LL * 1000000000LL;
    static char buffer[65536];
    long long count = 0;
    long long bytes = 0;
    long long lastSize = -1;
    pollfd entry{fd, POLLIN, 0};
    while (bench::NowNs() < deadline) {
        const int ready = poll(&entry, 1, 10);
        // Stop is obeyed only after 10 ms without a datagram, so whatever is still queued is
        // counted first.
        if (ready == 0 && shared.stop) break;
        if (ready <= 0) continue;
        ssize_t n;
        // Zero is a valid result here, an empty datagram; only a negative one, such as nothing
        // left to read, ends the burst.
        while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0) {
            ++count;
            bytes += n;
            lastSize = n;
        }
        // Published once per drained burst and not per datagram, so a reader may see a count that
        // lags a little.
        shared.received = count;
    }
    // Read before the close, since the kernel's row for the socket goes away with it.
    const auto row = bench::FindUdp(port);
    close(fd);
    return {{"count", static_cast<double>(count)},
            {"bytes", static_cast<double>(bytes)},
            {"lastSize", static_cast<double>(lastSize)},
            {"drops", row ? static_cast<double>(row->drops) : -1}};
}

// ---------------------------------------------------------------- the runs

struct Run {
    std::string name;
    // Report takes a run with 0 here for the idle one.
    double sends = 0;    // what the peer received
    double pressed = 0;  // button presses made (the hex run)
    double seconds = 0;
    double cpuSeconds = 0;
    double frameBytes = 0;
    double peerDrops = 0;  // datagrams the peer's socket had no room for
    int period = 0;        // the auto-send runs
};

// The condition is never true, so the wait always lasts the full time while the terminal's timers
// and events go on being served.
void Pump(double seconds) {
    bench::WaitUntil([] { return false; }, seconds, 100);
}

// The address goes straight into its control, but the port is only a member: callers must call
// UpdateData(FALSE) afterwards to bring it to the window.
void AimAtPeer(CTerminalDlg& dlg) {
    dlg.m_ctlRemoteIp.SetAddress(0x7F000001);  // 127.0.0.1
    dlg.m_nRemotePort = static_cast<WORD>(kPeerPort);
}

// Measures by difference: the peer's count and the process's CPU time are read before the box is
// ticked and again before it is unticked, since both keep growing over all runs.
Run AutoSend(CTerminalDlg& dlg, int period) {
    Run run;
    run.name = "auto-send, period " + std::to_string(period) + " ms";
    run.period = period;
    Shared& shared = bench::Peers::State();
    AimAtPeer(dlg);
    dlg.m_bHexSend = FALSE;
    // The box must be shown unticked before the click below, because a click only toggles it.
    dlg.m_bAutoSend = FALSE;
    dlg.m_strSend = "auto-send";
    dlg.m_nSendPeriod = period;
    dlg.UpdateData(FALSE);

    QAbstractButton* autoSend = bench::Button(dlg, IDC_AUTO_SEND);
    const long long receivedBefore = shared.received;
    const bench::Usage before = bench::ProcessUsage();
    const long long start = bench::NowNs();
    autoSend->click();  // ticks it: the timer starts
    if (dlg.m_nTimer == 0) bench::Problem(run.name + ": the auto-send timer did not start");
    Pump(kAutoSendSeconds);
    // Time, CPU and count are taken before the untick, so that stopping the timer is not part of
    // the figures.
    const long long end = bench::NowNs();
    const bench::Usage after = bench::ProcessUsage();
    const long long receivedAfter = shared.received;
    autoSend->click();  // unticks it
    if (dlg.m_nTimer != 0) bench::Problem(run.name + ": the auto-send timer did not stop");
    // Lets late datagrams arrive now, so that they do not fall into the next run's difference.
    Pump(0.3);

    run.sends = static_cast<double>(receivedAfter - receivedBefore);
    run.seconds = bench::Seconds(start, end);
    run.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
    // The length of "auto-send"; change it together with the text.
    run.frameBytes = 9;
    return run;
}

// The terminal doing nothing for the same time: what the process spends anyway.
Run Idle(CTerminalDlg& dlg) {
    Run run;
    run.name = "idle (auto-send off), for comparison";
    dlg.m_bAutoSend = FALSE;
    dlg.UpdateData(FALSE);
    const bench::Usage before = bench::ProcessUsage();
    const long long start = bench::NowNs();
    Pump(kAutoSendSeconds);
    run.seconds = bench::Seconds(start, bench::NowNs());
    run.cpuSeconds = bench::ProcessUsage().cpuSeconds - before.cpuSeconds;
    return run;
}

// Presses the button in a tight loop, then checks that each press gave exactly one datagram,
// counting those the peer's socket dropped as sent.
Run PressHexSend(CTerminalDlg& dlg) {
    Run run;
    run.name = "hex send of 4095 characters, pressed in a loop";
    Shared& shared = bench::Peers::State();
    AimAtPeer(dlg);
    // Whole groups of three characters are added until the capacity is reached: 4095 characters
    // are 1365 groups, and each group is one byte of the frame.
    std::string text;
    while (text.size() < static_cast<size_t>(CTerminalDlg::kSendTextCapacity)) text += "5A ";
    dlg.m_bAutoSend = FALSE;
    dlg.m_bHexSend = TRUE;
    dlg.m_strSend = text.c_str();
    dlg.UpdateData(FALSE);
    Pump(0.2);

    QAbstractButton* send = bench::Button(dlg, IDC_SEND);
    const long long receivedBefore = shared.received;
    // What the peer's socket had no room for was sent all the same.
    const auto peerDrops = [] {
        const auto row = bench::FindUdp(kPeerPort);
        return row ? static_cast<long long>(row->drops) : 0LL;
    };
    const long long dropsBefore = peerDrops();
    // Received and dropped together, both since the start of this run: 19,000 received and 1000
    // dropped account for 20,000 presses.
    const auto arrived = [&] {
        return shared.received - receivedBefore + peerDrops() - dropsBefore;
    };
    const bench::Usage before = bench::ProcessUsage();
    const long long start = bench::NowNs();
    const long long deadline = start + static_cast<long long>(kPressLimitSeconds * 1e9);
    int pressed = 0;
    while (pressed < kPresses && bench::NowNs() < deadline) {
        send->click();
        ++pressed;
    }
    // Taken before the wait below, so that the peer's catching up counts neither as time nor as
    // CPU of the presses.
    const long long end = bench::NowNs();
    const bench::Usage after = bench::ProcessUsage();
    bench::WaitUntil([&] { return arrived() >= pressed; }, 5);

    run.pressed = pressed;
    run.sends = static_cast<double>(arrived());
    run.peerDrops = static_cast<double>(peerDrops() - dropsBefore);
    run.seconds = bench::Seconds(start, end);
    run.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
    run.frameBytes = static_cast<double>(text.size() / 3);
    if (run.sends != pressed)
        bench::Problem(run.name + ": " + bench::Count(pressed) + " presses but " +
                       bench::Count(run.sends) + " datagrams arrived or were dropped at the peer");
    return run;
}

// Prints the table, records the figures and checks the targets. It needs the idle run among runs;
// without one, the cost above idle equals the plain cost per send.
void Report(const std::vector<Run>& runs, const Args& peer) {
    double idleCpuPerSecond = 0;
    // A pass of its own, so that the idle cost is known before any row is worked out, wherever the
    // idle run stands.
    for (const Run& run : runs)
        if (run.sends == 0 && run.seconds > 0) idleCpuPerSecond = run.cpuSeconds / run.seconds;
    bench::Table table({"run", "datagrams", "bytes each", "seconds", "sends/s", "CPU us/send",
                        "CPU us/send above idle", "CPU ms/s"});
    for (const Run& run : runs) {
        const double rate = run.seconds > 0 ? run.sends / run.seconds : 0;
        const double cpuPer = run.sends > 0 ? run.cpuSeconds / run.sends * 1e6 : 0;
        // Takes off what the process would have spent anyway: 150 ms of CPU in 5 s with 500 sends
        // is 300 us per send, but with 20 ms/s when idle, 100 ms go off and 100 us remain.
        const double abovePer =
            run.sends > 0 ? (run.cpuSeconds - idleCpuPerSecond * run.seconds) / run.sends * 1e6 : 0;
        const bool idle = run.sends == 0;
        table.Add({run.name, bench::Count(run.sends), idle ? "-" : bench::Count(run.frameBytes),
                   bench::Fixed(run.seconds, 2), bench::Fixed(rate, 1),
                   idle ? "-" : bench::Fixed(cpuPer, 1), idle ? "-" : bench::Fixed(abovePer, 1),
                   bench::Fixed(run.seconds > 0 ? run.cpuSeconds / run.seconds * 1e3 : 0, 2)});
        if (idle) {
            bench::Figure("send.idle.cpu", run.cpuSeconds / run.seconds * 1e3, "ms/s", 2);
            continue;
        }
        // Only the hex run sets pressed; the auto-send runs are told apart by their period.
        const bool hex = run.pressed > 0;
        const std::string key = hex ? std::string("send.hex_4095_pressed")
                                    : "send.auto_period_" + std::to_string(run.period);
        bench::Figure(key + ".rate", rate, "sends/s", 1);
        bench::Figure(key + ".cpu_per_send", cpuPer, "us", 1);
        bench::Figure(key + ".cpu_per_send_above_idle", abovePer, "us", 1);
        // Periods 1 and 0 are both held to the 10 ms floor, so one range serves both: 5 s should
        // give about 500 sends. The hex run has no target for its rate.
        if (!hex)
            bench::Target(
                run.name + ": about 100 sends/s, the 10 ms floor (" + bench::Fixed(rate, 1) + ")",
                rate >= 90 && rate <= 101);
    }
    table.Print(
        "Sending over UDP to a peer on 127.0.0.1; auto-send periods below 10 ms are "
        "clamped to 10 ms by the platform; the hex text \"5A \" x 1365 is a 1365-byte "
        "frame; CPU is the whole terminal process");
    // Holds only while the hex run is the last to send over UDP. A peer that gave no result reads
    // as 0 and is reported here too.
    if (Arg(peer, "lastSize", 0) != 1365)
        bench::Problem("the hex send's datagrams were not 1365 bytes");
    for (const Run& run : runs)
        if (run.peerDrops > 0)
            std::printf("The counting peer's socket had no room for %s of the %s datagrams of "
                        "\"%s\" (counted as sent).\n",
                        bench::Count(run.peerDrops).c_str(), bench::Count(run.sends).c_str(),
                        run.name.c_str());
    // The peer's total covers all runs. Drops that a run already accounts for were printed above;
    // otherwise they are a problem, and so is the -1 of a row that was not found.
    if (Arg(peer, "drops", 0) != 0 && std::none_of(runs.begin(), runs.end(), [](const Run& run) {
            return run.peerDrops > 0;
        }))
        bench::Problem("the counting peer dropped datagrams");
}

// ---------------------------------------------------------------- a client that never reads

struct StalledRun {
    std::string name;
    double seconds = 0;
    double offered = 0;  // bytes the terminal was asked to send
    double rssStart = 0;
    double rssMax = 0;
    double rssEnd = 0;
    // -1 if the connection was not found in the kernel's table.
    double kernelQueue = 0;  // bytes in the kernel's send queue at the end
};

// A client with a 4 KiB window that never reads. It lives in this process: a socket that
// is never read spends neither CPU nor user memory.
int ConnectStalledClient(CTerminalDlg& dlg) {
    // Returns a bare descriptor that the caller must keep open during the stalled runs and then
    // close, or -1 on failure.
    if (!bench::StartTcpServer(dlg)) return -1;
    support::PlainSocket client(support::PlainSocket::Stream);
    // Set before connecting, because the window offered in the handshake depends on it.
    client.SetReceiveBuffer(4096);
    // The kernel completes a connection before the program accepts it, so a successful connect is
    // not enough: the terminal must also have made the client its current one.
    if (!client.IsOpen() || !client.Connect("127.0.0.1", bench::kTerminalPort) ||
        !bench::WaitUntil([&] { return dlg.m_pCurClient != nullptr; }, 5)) {
        bench::Problem("the stalled client was not accepted");
        return -1;
    }
    return static_cast<int>(client.Release());
}

// Call it while the client is still open, since its local port is needed to find the connection.
void FinishStalled(StalledRun& run, int client, long long start) {
    run.seconds = bench::Seconds(start, bench::NowNs());
    run.rssEnd = bench::RssMiB();
    // This is the terminal's end of the connection, so its send queue holds what the client has
    // not taken.
    const auto row = bench::FindTcp(bench::kTerminalPort, static_cast<unsigned>(support::LocalPort(client)));
    run.kernelQueue = row ? static_cast<double>(row->txQueue) : -1;
}

// The auto-send box must be unticked on entry, as PressHexSend leaves it; the click below only
// toggles it.
StalledRun AutoSendToStalled(CTerminalDlg& dlg, int client) {
    StalledRun run;
    run.name = "auto-send of 9 bytes every 10 ms for 60 s";
    dlg.m_bHexSend = FALSE;
    dlg.m_strSend = "auto-send";
    dlg.m_nSendPeriod = 10;
    dlg.UpdateData(FALSE);
    QAbstractButton* autoSend = bench::Button(dlg, IDC_AUTO_SEND);
    Pump(0.2);
    // Read after the pump, so that showing the new text is not counted as growth.
    run.rssStart = run.rssMax = bench::RssMiB();
    const long long start = bench::NowNs();
    autoSend->click();
    // Twelve steps of 5 s; memory is sampled after each one.
    for (double waited = 0; waited < kStalledSeconds; waited += 5) {
        Pump(5);
        run.rssMax = std::max(run.rssMax, bench::RssMiB());
    }
    // Worked out from the time, not counted: 60 s at one send per 10 ms is 6000 sends of 9 bytes,
    // 54,000 bytes.
    run.offered = bench::Seconds(start, bench::NowNs()) / 0.010 * 9;
    autoSend->click();
    FinishStalled(run, client, start);
    return run;
}

StalledRun PressToStalled(CTerminalDlg& dlg, int client) {
    StalledRun run;
    run.name = "send of 4000 bytes pressed 40,000 times";
    dlg.m_bHexSend = FALSE;
    dlg.m_bAutoSend = FALSE;
    dlg.m_strSend = std::string(kStalledTextSize, 'q').c_str();
    dlg.UpdateData(FALSE);
    QAbstractButton* send = bench::Button(dlg, IDC_SEND);
    Pump(0.2);
    run.rssStart = run.rssMax = bench::RssMiB();
    const long long start = bench::NowNs();
    for (int pressed = 1; pressed <= kStalledPresses; ++pressed) {
        send->click();
        // One sample for every 4,000,000 bytes offered, 40 in all; sampling at each press would
        // weigh on the loop.
        if (pressed % 1000 == 0) run.rssMax = std::max(run.rssMax, bench::RssMiB());
    }
    // Counts every press, including those whose message the terminal refused.
    run.offered = static_cast<double>(kStalledPresses) * kStalledTextSize;
    FinishStalled(run, client, start);
    return run;
}

void ReportStalled(const std::vector<StalledRun>& runs, double rssDropped) {
    bench::Table table({"run", "seconds", "MiB offered", "RSS before MiB", "RSS max MiB",
                        "RSS after MiB", "growth MiB", "kernel send queue KiB"});
    for (const StalledRun& run : runs) {
        table.Add({run.name, bench::Fixed(run.seconds, 1), bench::Fixed(run.offered / 1048576, 1),
                   bench::Fixed(run.rssStart, 1), bench::Fixed(run.rssMax, 1),
                   bench::Fixed(run.rssEnd, 1), bench::Fixed(run.rssMax - run.rssStart, 1),
                   bench::Fixed(run.kernelQueue / 1024, 1)});
    }
    table.Print("TCP client with a 4 KiB window that never reads; the terminal queues what the "
                "kernel cannot take, at most 64 MiB per connection, and refuses messages past "
                "that whole");
    // Without a stalled client there are no runs to judge. Below, the first must be the auto-send
    // run and the second the presses.
    if (runs.size() != 2) return;
    const double autoGrowth = runs[0].rssMax - runs[0].rssStart;
    // Measured from this run's own start, so memory that the auto-send run left behind is not
    // counted again.
    const double pressGrowth = runs[1].rssMax - runs[1].rssStart;
    bench::Figure("send.stalled_auto_60s.rss_growth", autoGrowth, "MiB", 1);
    bench::Figure("send.stalled_pressed.rss_growth", pressGrowth, "MiB", 1);
    bench::Figure("send.stalled_dropped.rss", rssDropped, "MiB", 1);
    // The 54,000 bytes offered are only about 0.05 MiB, so even if all of them are queued the
    // growth stays far below 2 MiB.
    bench::Target("auto-send to a client that never reads: memory flat (growth " +
                      bench::Fixed(autoGrowth, 1) + " MiB, under 2 MiB)",
                  autoGrowth < 2);
    bench::Target("presses past the queue bound: growth " + bench::Fixed(pressGrowth, 1) +
                      " MiB, at most the 64 MiB bound and 8 MiB more",
                  pressGrowth <= 72);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({{"counter", &Counter}});
    QApplication application(argc, argv);

    // The reset comes before the peer starts, since the peer then reports through this same state.
    bench::Peers::Reset();
    Shared& shared = bench::Peers::State();
    const int counter = bench::Peers::Begin("counter", {{"port", kPeerPort}});
    std::vector<Run> runs;
    std::vector<StalledRun> stalled;
    double rssDropped = 0;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::WaitUntil([&] { return shared.ready != 0; }, 5)) {
            bench::Problem("the counting peer did not start");
            return;
        }
        // The order matters: the hex send is the last UDP run because Report checks the last
        // datagram's size, and the stalled client comes after it because it turns the terminal
        // into a TCP server.
        runs.push_back(Idle(dlg));
        for (const int period : {1, 0}) runs.push_back(AutoSend(dlg, period));
        runs.push_back(PressHexSend(dlg));

        const int client = ConnectStalledClient(dlg);
        // Leaves only the terminal's part; the UDP runs made so far are still reported below.
        if (client < 0) return;
        stalled.push_back(AutoSendToStalled(dlg, client));
        stalled.push_back(PressToStalled(dlg, client));
        bench::Button(dlg, IDC_RADIO_TCP)->click();  // listens anew: the client is dropped
        Pump(0.5);
        // Read before the client's descriptor is closed: it shows what the terminal keeps after
        // dropping the connection and its queue.
        rssDropped = bench::RssMiB();
        close(client);
    });
    // Reached also when the runs were cut short, so the counter ends in each case.
    shared.stop = 1;
    Args peer;
    bench::WaitUntil(
        [&] {
            const auto result = bench::Peers::Result(counter);
            // If no result comes within 10 s, peer stays empty and Report falls back on its
            // defaults.
            if (result) peer = *result;
            return result.has_value();
        },
        10);

    Report(runs, peer);
    ReportStalled(stalled, rssDropped);
    bench::PrintFigures();
    return bench::ExitStatus();
}
