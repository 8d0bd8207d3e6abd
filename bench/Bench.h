// What every benchmark shares: the terminal run modally (offscreen, or on the display the
// environment names), clocks and process figures, the cores, the kernel's socket tables,
// loopback sockets, the rounds and their tables.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Peer.h"
#include "ZarvioDlg.h"

class QAbstractButton;

namespace bench {

constexpr int kTerminalPort = 7905;  // the terminal's fixed local port

// ---- the process

// Before QApplication: offscreen platform unless one is set, room for fileLimit
// descriptors, the peer helper with its jobs.
void Prepare(const std::map<std::string, Job>& jobs, int fileLimit = 4096);

long long NowNs();  // CLOCK_MONOTONIC, the same clock in every process
double Seconds(long long fromNs, long long toNs);

struct Usage {
    double cpuSeconds = 0;  // user + system, of the whole process
    double maxRssMiB = 0;   // peak resident size of the process so far
};
Usage ProcessUsage();
double CpuSecondsOf(const rusage& usage);  // user + system
double RssMiB();                           // resident size now
// User + system seconds of another process and all its descendants so far, from the
// kernel's account of them (0 once it is gone).
double TreeCpuSeconds(pid_t pid);
// Milliseconds of CPU time of every thread of another process so far, from the scheduler's
// account in nanoseconds (0 once it is gone).
double ThreadsCpuMs(pid_t pid);
// The X server of the real window (bench/on-display.sh names it); 0 offscreen.
pid_t XServer();

// ---- cores

// Who sits on which core: the receiver (the terminal, or the baseline in its place), the
// peers that send to it (or count what it sends), and the load that keeps the machine busy
// beside them. Each role has a core of
// its own while the machine has one left (BENCH_CORES=3,4,5 names them; otherwise the last
// cores of the allowed set); the rest share what is left unpinned.
// ReceiverThread: a second core for the receiving process, whose socket layer reads the
// wire on a thread of its own.
enum class Role { Receiver = 0, Sender = 1, SecondSender = 2, Busy = 3, SecondBusy = 4, ReceiverThread = 5 };
void PinTo(Role role);
void PinTo(std::initializer_list<Role> roles);  // to their cores at once
// The user, the display and the cores of this run, for the tables' titles.
std::string HowRun();

// ---- the kernel's socket tables (of this network namespace)

struct SocketRow {
    unsigned localPort = 0;
    unsigned remotePort = 0;
    int state = 0;
    unsigned long long txQueue = 0;  // bytes
    unsigned long long rxQueue = 0;  // bytes
    unsigned long long drops = 0;    // UDP only: datagrams the receive buffer had no room for
};
// The UDP socket bound to localPort.
std::optional<SocketRow> FindUdp(unsigned localPort);
// The TCP connection from localPort to remotePort (not a listener).
std::optional<SocketRow> FindTcp(unsigned localPort, unsigned remotePort);

// A 64-byte line: the sequence number as 10 digits, a space, letters, CR LF.
constexpr int kLineSize = 64;
void FillLine(char* line, unsigned long long sequence);
// Sends count (at most kLineBatch) lines numbered from first with one sendmmsg: how many the
// kernel took, or -1 with errno set.
constexpr int kLineBatch = 64;
int SendLines(int fd, unsigned long long first, int count);
// The line of that sequence number as the terminal's receive box shows it.
std::string RenderedLine(unsigned long long sequence, BOOL hex);

// ---- the terminal

// Runs the real terminal window modally; body runs inside its modal loop, after which the
// window is ended with IDCANCEL. The host lookup gives "bench" at 127.0.0.1.
void RunTerminal(const std::function<void(CTerminalDlg& dlg)>& body);
// Runs the event loop until done() holds (checked every checkMs) or timeoutSeconds pass.
bool WaitUntil(const std::function<bool()>& done, double timeoutSeconds, int checkMs = 5);
// The button control id of dlg as its Qt widget (exits when it is missing).
QAbstractButton* Button(CTerminalDlg& dlg, int id);
// Clicks "TCP" and waits until the terminal listens on its port; false (a problem
// reported) if it does not.
bool StartTcpServer(CTerminalDlg& dlg);

// Posts a zero-timer every 50 ms and keeps the worst delay until it ran.
class LatencyProbe {
public:
    LatencyProbe();
    ~LatencyProbe();
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;
    double WorstMs() const { return m_worstNs / 1e6; }
    int Probes() const { return m_probes; }

private:
    struct Impl;
    Impl* m_impl;
    long long m_worstNs = 0;
    int m_probes = 0;
};

// ---- output

class Table {
public:
    explicit Table(std::vector<std::string> columns) : m_columns(std::move(columns)) {}
    void Add(std::vector<std::string> row) { m_rows.push_back(std::move(row)); }
    void Print(const std::string& title) const;

private:
    std::vector<std::string> m_columns;
    std::vector<std::vector<std::string>> m_rows;
};

// ---- rounds

// What one contender did in one round, by name (rate, lost, cpu, ...).
using Values = std::map<std::string, double>;
// Who takes the traffic of a figure: the terminal in one of its settings, or a baseline.
struct Contender {
    std::string name;
    std::function<Values(int round)> measure;
};
struct Sample {
    std::string contender;
    int round = 0;
    Values values;
};
// Each round runs every contender once, in order, so that a busy moment of the machine
// falls on all of them alike.
std::vector<Sample> RunRounds(int rounds, const std::vector<Contender>& contenders);

struct Column {
    std::string value;  // a key of the samples' values
    std::string heading;
    int decimals = 1;
    bool figure = true;  // also kept as a figure
};
// A value divided by the reference contender's value of the same round.
struct Ratio {
    std::string value;
    std::string reference;
    std::string heading;
};
// One table for a figure: a row per contender and round, then the ratios. The columns meant
// as figures, and the terminal's ratios, are also kept as "figure.contender.value" (the
// range over the rounds).
void PrintRounds(const std::string& figure, const std::string& title,
                 const std::vector<Sample>& samples, const std::vector<Column>& columns,
                 const std::vector<Ratio>& ratios);
// The largest (or smallest) of a value over a contender's rounds; NaN without samples.
double Highest(const std::vector<Sample>& samples, const std::string& contender,
               const std::string& value);
double Lowest(const std::vector<Sample>& samples, const std::string& contender,
              const std::string& value);
// value / reference's value in the same round, over the rounds: the largest (or smallest).
double HighestRatio(const std::vector<Sample>& samples, const Ratio& ratio,
                    const std::string& contender);
double LowestRatio(const std::vector<Sample>& samples, const Ratio& ratio,
                   const std::string& contender);
// A name as a figure's key: lower case, words joined by "_".
std::string Key(const std::string& name);

std::string Fixed(double value, int decimals);
std::string Count(double value);  // thousands separated

// Kept and printed at the end as "name: value unit".
void Figure(const std::string& name, double value, const std::string& unit, int decimals = 1);
// The same for a range (printed "low..high", or one value when they are equal).
void FigureRange(const std::string& name, double low, double high, const std::string& unit,
                 int decimals = 1);
void PrintFigures();
// A target and whether the run met it: printed before the figures.
void Target(const std::string& text, bool met);
// A measurement that could not be made as it should: printed, and the exit status is 1.
void Problem(const std::string& text);
int ExitStatus();

}  // namespace bench
