/*
 * Sets up the benchmark process, reads time, CPU use and socket state from the kernel, runs the
 * terminal's window around a benchmark body, and turns samples into tables and figures. Prepare
 * comes first, since it plans the cores that PinTo and HowRun rely on. RunTerminal then calls the
 * body inside the dialog's event loop, where WaitUntil waits without stopping the window.
 * RunRounds collects samples, PrintRounds prints them and records their ranges, and PrintFigures
 * writes out the figures, targets and problems gathered in the file's global lists. Missing values
 * travel as NaN and are shown as a dash.
 */
#include "Bench.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Testing.h"

namespace bench {
namespace {

// The value is kept as finished text because it may be a range such as 1.20..1.35.
struct FigureLine {
    std::string name;
    std::string value;
    std::string unit;
};
std::vector<FigureLine> g_figures;
std::vector<std::string> g_targets;
std::vector<std::string> g_problems;
// Filled by PlanCores; while it is empty, PinTo changes nothing and HowRun reports no pinning.
std::vector<int> g_cores;  // by role; -1: not pinned

// The cores this process may use, or those BENCH_CORES names, last ones first.
std::vector<int> CandidateCores() {
    std::vector<int> cores;
    // Named cores keep the order they are given in, so "5,3" gives the first role core 5 and the
    // second core 3.
    if (const char* named = std::getenv("BENCH_CORES")) {
        std::istringstream list(named);
        std::string core;
        while (std::getline(list, core, ','))
            if (!core.empty()) cores.push_back(std::atoi(core.c_str()));
        return cores;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cores;
    // Counts down, so the highest-numbered cores are given out first.
    for (int core = CPU_SETSIZE - 1; core >= 0; --core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    return cores;
}

// One core per role while there are cores; a single-core machine pins nothing.
void PlanCores() {
    const std::vector<int> cores = CandidateCores();
    // ReceiverThread has to stay the last role, as its value sets the size.
    g_cores.assign(static_cast<size_t>(Role::ReceiverThread) + 1, -1);
    if (cores.size() < 2) return;
    // With cores 0 to 3 allowed, the first four roles get 3, 2, 1 and 0, and later ones keep -1.
    for (size_t role = 0; role < g_cores.size() && role < cores.size(); ++role)
        g_cores[role] = cores[role];
}

// Tries to let this process open wanted files and settles for the most it can get. With a hard
// limit of 4,096 and 20,000 wanted, root gets 20,000 and an ordinary user 4,096.
void RaiseFileLimit(int wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t target = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur >= target) return;
    // Enough when the hard limit is high enough: the soft one may go up to it without privileges,
    // and the last line sets it.
    limit.rlim_cur = std::min(target, limit.rlim_max);
    if (limit.rlim_max < target) {
        limit.rlim_max = target;  // as root the hard limit can go up too
        limit.rlim_cur = target;
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
        // The refused attempt changed only the local copy, so the real hard limit is read again.
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
    }
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Returns the first row of a /proc/net table that matches the ports, or nothing. The file is read
// anew at each call, so a row is a snapshot.
std::optional<SocketRow> FindRow(const char* table, unsigned localPort, unsigned remotePort,
                                 bool anyRemote) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the heading
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode,
            refs, pointer, drops;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode >> refs >> pointer >> drops;
        // A line too short to hold the needed columns is passed over instead of failing in the
        // conversions below.
        if (local.empty() || remote.empty() || state.empty() || queues.empty()) continue;
        SocketRow row;
        // An address is written as hexadecimal address:port, so 1EE1 after the colon is port 7905.
        row.localPort =
            static_cast<unsigned>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
        row.remotePort =
            static_cast<unsigned>(std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16));
        if (row.localPort != localPort) continue;
        if (!anyRemote && row.remotePort != remotePort) continue;
        row.state = static_cast<int>(std::stoul(state, nullptr, 16));
        // One column holds both queues as tx:rx in hexadecimal: 00000000:00000A00 means nothing to
        // send and 2,560 bytes unread.
        row.txQueue = std::stoull(queues.substr(0, queues.find(':')), nullptr, 16);
        row.rxQueue = std::stoull(queues.substr(queues.find(':') + 1), nullptr, 16);
        // Decimal, unlike the fields before. Only in the UDP table is the 13th field the drop
        // count; in a TCP row it is something else, so drops is of use from FindUdp alone.
        row.drops = drops.empty() ? 0 : std::stoull(drops);
        return row;
    }
    return std::nullopt;
}


}  // namespace

// ---------------------------------------------------------------- the process

void Prepare(const std::map<std::string, Job>& jobs, int fileLimit) {
    // Qt reads this variable when the application object is created, so Prepare must run before
    // that. A platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    RaiseFileLimit(fileLimit);
    // Line by line even into a pipe or file, so finished lines are not held back; it has to be set
    // before anything is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Must precede Peers::Start, since the jobs look up their cores in this plan.
    PlanCores();
    Peers::Start(jobs);  // the helper stays unpinned; each job pins itself
    PinTo({Role::Receiver, Role::ReceiverThread});  // the terminal's threads
}

// Restricts the calling thread to the cores of the given roles. Threads it creates later inherit
// this, threads that already run do not, so Prepare pins before the terminal exists.
void PinTo(std::initializer_list<Role> roles) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (const Role role : roles) {
        const size_t index = static_cast<size_t>(role);
        // One role without a core leaves the whole affinity as it was, even if the other roles
        // have one.
        if (index >= g_cores.size() || g_cores[index] < 0) return;
        CPU_SET(g_cores[index], &cores);
    }
    if (sched_setaffinity(0, sizeof cores, &cores) != 0) std::perror("bench: sched_setaffinity");
}

void PinTo(Role role) { PinTo({role}); }

std::string HowRun() {
    std::string text = "uid " + std::to_string(getuid()) + ", ";
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    text += platform == "offscreen" ? std::string("offscreen")
                                    : "real window on " + qgetenv("DISPLAY").toStdString() + " (" +
                                          platform.toStdString() + ")";
    if (g_cores.empty() || g_cores[0] < 0) return text + ", cores not pinned";
    // In the order of Role, with one name for each, since it is indexed by role.
    static const char* const names[] = {"receiver", "sender", "2nd sender",
                                        "busy",     "2nd busy", "receiver's reader"};
    text += ", cores:";
    for (size_t role = 0; role < g_cores.size(); ++role)
        text += std::string(" ") + names[role] + " " +
                (g_cores[role] < 0 ? std::string("unpinned") : std::to_string(g_cores[role]));
    return text;
}

long long NowNs() {
    timespec now{};
    // A monotonic clock does not jump when the time of day is set, and it is the same for all
    // processes, so times that jobs leave in Shared can be compared with those taken here.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Seconds(long long fromNs, long long toNs) {
    return static_cast<double>(toNs - fromNs) / 1e9;
}

Usage ProcessUsage() {
    rusage usage{};
    // Covers all threads of this process but not its children.
    getrusage(RUSAGE_SELF, &usage);
    Usage result;
    result.cpuSeconds = CpuSecondsOf(usage);
    // Linux gives ru_maxrss in KiB: 204,800 become 200 MiB. It is the peak so far and never goes
    // down.
    result.maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return result;
}

// User and system time together. 1.7 s and 0.6 s are added as 1 + 0 whole seconds and 1,300,000
// microseconds, which makes 2.3.
double CpuSecondsOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sums the time on a core of the threads that exist now. schedstat counts nanoseconds, much finer
// than the ticks TreeCpuSeconds reads, but a thread that has ended is no longer listed.
double ThreadsCpuMs(pid_t pid) {
    long long total = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error argument, a pid that does not exist gives an empty listing and so 0, not an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream file(task.path() / "schedstat");
        long long running = 0;  // the first field: time on a core
        if (file >> running) total += running;
    }
    return static_cast<double>(total) / 1e6;
}

// CPU time of pid and its living descendants. It first reads every process once, then follows the
// parent links in that list. Processes that have ended are missing, so callers read it while the
// tree still runs.
double TreeCpuSeconds(pid_t pid) {
    struct Entry {
        pid_t pid;
        pid_t parent;
        double cpu;
    };
    std::vector<Entry> entries;
    for (const auto& folder : std::filesystem::directory_iterator("/proc")) {
        const std::string name = folder.path().filename().string();
        // Only the folders named by a number are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(folder.path() / "stat");
        std::string line;
        // A process may end between the listing and the reading; it is then left out. The
        // program's name can itself contain spaces and brackets, so parsing starts after the last
        // closing one.
        if (!std::getline(file, line) || line.rfind(')') == std::string::npos) continue;
        // After the name: state, parent, ... utime and stime as the 12th and 13th fields.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string state;
        long long parent = 0, skip = 0, user = 0, system = 0;
        fields >> state >> parent;
        // After state and parent, nine fields lie before the user time.
        for (int i = 0; i < 9; ++i) fields >> skip;
        fields >> user >> system;
        if (!fields) continue;
        entries.push_back(
            {static_cast<pid_t>(std::atoll(name.c_str())), static_cast<pid_t>(parent),
             static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK))});
    }
    double total = 0;
    std::vector<pid_t> tree = {pid};
    // The tree grows while it is walked, so it goes by index; iterators would not survive the
    // push_back.
    for (size_t i = 0; i < tree.size(); ++i)
        for (const Entry& entry : entries) {
            if (entry.pid == tree[i]) total += entry.cpu;
            if (entry.parent == tree[i]) tree.push_back(entry.pid);
        }
    return total;
}

// The server's pid comes from BENCH_X_SERVER. Without it, or on the offscreen platform, the result
// is 0, which callers take as nothing to measure.
pid_t XServer() {
    const char* named = std::getenv("BENCH_X_SERVER");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return named != nullptr && platform != "offscreen" ? static_cast<pid_t>(std::atoll(named)) : 0;
}

double RssMiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    // Both are in pages: 25,600 resident pages of 4,096 bytes are 100 MiB.
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// ---------------------------------------------------------------- socket tables

std::optional<SocketRow> FindUdp(unsigned localPort) {
    // An unconnected UDP socket has no remote port worth comparing, so the local one decides. This
    // table and the one below list IPv4 sockets only.
    return FindRow("/proc/net/udp", localPort, 0, true);
}

std::optional<SocketRow> FindTcp(unsigned localPort, unsigned remotePort) {
    // A remote port of 0 finds the listening socket; a client's port finds the connection with
    // that client.
    return FindRow("/proc/net/tcp", localPort, remotePort, false);
}

// Writes exactly kLineSize bytes and no terminating zero: ten digits, a space, letters running
// from a to z again and again, then CR LF. Sequence 7 starts with "0000000007 abc".
void FillLine(char* line, unsigned long long sequence) {
    char digits[16];
    // The remainder keeps the number at ten digits, so the layout never shifts; 10,000,000,001 is
    // written as 1.
    std::snprintf(digits, sizeof digits, "%010llu", sequence % 10000000000ULL);
    std::copy(digits, digits + 10, line);
    line[10] = ' ';
    for (int i = 11; i < kLineSize - 2; ++i) line[i] = static_cast<char>('a' + (i - 11) % 26);
    line[kLineSize - 2] = '\r';
    line[kLineSize - 1] = '\n';
}

// Sends count numbered lines as one datagram each in a single system call. Returns how many went
// out, which may be fewer than asked, or -1 with errno set, so the caller must advance by the
// result.
int SendLines(int fd, unsigned long long first, int count) {
    // Static to keep them off the stack; two threads must not call this at the same time.
    static char lines[kLineBatch][kLineSize];
    static iovec parts[kLineBatch];
    static mmsghdr messages[kLineBatch];
    count = std::clamp(count, 0, kLineBatch);
    for (int i = 0; i < count; ++i) {
        FillLine(lines[i], first + static_cast<unsigned long long>(i));
        parts[i] = {lines[i], kLineSize};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    return sendmmsg(fd, messages, static_cast<unsigned>(count), 0);
}

// Goes through the terminal's own RenderChunk, so the text to compare with its log follows the
// same rules, in hexadecimal display too.
std::string RenderedLine(unsigned long long sequence, BOOL hex) {
    char line[kLineSize];
    FillLine(line, sequence);
    // Up to three characters for each byte, and one to spare.
    char rendered[3 * kLineSize + 1];
    const int length =
        CTerminalDlg::RenderChunk(reinterpret_cast<unsigned char*>(line), kLineSize, hex, rendered);
    return std::string(rendered, static_cast<size_t>(length));
}

// ---------------------------------------------------------------- the terminal

void RunTerminal(const std::function<void(CTerminalDlg& dlg)>& body) {
    platform::testing::HostLookup lookup;
    lookup.hostName = "bench";
    lookup.addresses = {"127.0.0.1"};
    platform::testing::SetHostLookup(lookup);
    platform::testing::CaptureTrace(true);  // the terminal's trace lines stay off the table

    CTerminalDlg dlg;
    bool ran = false;
    // DoModal blocks, so the body is queued beforehand and runs once the dialog's event loop
    // turns.
    QTimer::singleShot(0, [&] {
        ran = true;
        // The body should find a window that is already on the screen; after 5 s it runs all the
        // same.
        WaitUntil(
            [&] {
                QWidget* widget = platform::testing::WidgetOf(&dlg);
                return widget != nullptr && widget->isVisible();
            },
            5);
        body(dlg);
        platform::testing::TakeTrace();
        // Ends the modal loop, which lets DoModal below return.
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    if (!ran) Problem("the terminal window ended before the benchmark could run in it");
    platform::testing::CaptureTrace(false);
    platform::testing::ResetHostLookup();
}

// Tests done at once and then every checkMs in an event loop of its own, so the window and its
// timers keep working meanwhile. done therefore runs between other events, and handlers may change
// state while the caller waits.
bool WaitUntil(const std::function<bool()>& done, double timeoutSeconds, int checkMs) {
    if (done()) return true;
    const long long deadline = NowNs() + static_cast<long long>(timeoutSeconds * 1e9);
    bool held = false;
    QEventLoop loop;
    QTimer check;
    // Qt's default coarse timer may be off by several percent, too much for checks a millisecond
    // apart.
    check.setTimerType(Qt::PreciseTimer);
    check.setInterval(checkMs);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        } else if (NowNs() >= deadline) {
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return held;
}

QAbstractButton* Button(CTerminalDlg& dlg, int id) {
    auto* button = qobject_cast<QAbstractButton*>(platform::testing::WidgetOf(dlg.GetDlgItem(id)));
    if (button == nullptr) {
        std::fprintf(stderr, "bench: the terminal has no button %d\n", id);
        // Without the button no benchmark can go on, so the process ends here, with a status other
        // than the 1 that problems give.
        std::exit(2);
    }
    return button;
}

bool StartTcpServer(CTerminalDlg& dlg) {
    Button(dlg, IDC_RADIO_TCP)->click();
    // Asks the kernel's table, not the terminal, so true means a client can connect.
    const bool listening = WaitUntil(
        [] {
            const auto row = FindTcp(kTerminalPort, 0);
            return row && row->state == 0x0A;  // LISTEN
        },
        5);
    if (!listening) Problem("the terminal does not listen on TCP port 7905");
    return listening;
}

// context owns the connections: deleting it drops the zero timers still waiting, so none of them
// touches a probe that is gone.
struct LatencyProbe::Impl {
    QTimer timer;
    QObject context;
};

LatencyProbe::LatencyProbe() : m_impl(new Impl) {
    m_impl->timer.setTimerType(Qt::PreciseTimer);
    m_impl->timer.setInterval(50);
    // Every 50 ms this notes the time and queues a second call. How long that call has to wait is
    // how long the event loop was busy with other things: a handler that takes 12 ms in between
    // makes the worst at least 12 ms.
    QObject::connect(&m_impl->timer, &QTimer::timeout, &m_impl->context, [this] {
        const long long posted = NowNs();
        QTimer::singleShot(0, &m_impl->context, [this, posted] {
            m_worstNs = std::max(m_worstNs, NowNs() - posted);
            ++m_probes;
        });
    });
    m_impl->timer.start();
}

LatencyProbe::~LatencyProbe() { delete m_impl; }

// ---------------------------------------------------------------- rounds

std::vector<Sample> RunRounds(int rounds, const std::vector<Contender>& contenders) {
    std::vector<Sample> samples;
    // The contenders take turns within a round, A B A B and not A A B B, so a machine that slows
    // down over time affects them alike and ratios within a round stay fair.
    for (int round = 1; round <= rounds; ++round)
        for (const Contender& contender : contenders)
            samples.push_back({contender.name, round, contender.measure(round)});
    return samples;
}

namespace {

double ValueOf(const Sample& sample, const std::string& value) {
    const auto found = sample.values.find(value);
    return found == sample.values.end() ? std::nan("") : found->second;
}

// value / the reference's value of the same round; NaN where there is none.
double RatioOf(const std::vector<Sample>& samples, const Sample& sample, const Ratio& ratio) {
    for (const Sample& other : samples)
        if (other.contender == ratio.reference && other.round == sample.round) {
            const double base = ValueOf(other, ratio.value);
            // A base of 0, below 0 or NaN fails the comparison and gives NaN. With 3.0 against a
            // reference of 2.0 the ratio is 1.5.
            return base > 0 ? ValueOf(sample, ratio.value) / base : std::nan("");
        }
    return std::nan("");
}

std::string Cell(double value, int decimals) {
    // A missing value reads as a dash instead of "nan".
    if (std::isnan(value)) return "-";
    return decimals == 0 ? Count(value) : Fixed(value, decimals);
}

// Calls of once per contender name, in the order in which the names first appear, so figures
// follow the table.
template <class Of>
void ForEachContender(const std::vector<Sample>& samples, Of of) {
    std::vector<std::string> seen;
    for (const Sample& sample : samples)
        if (std::find(seen.begin(), seen.end(), sample.contender) == seen.end()) {
            seen.push_back(sample.contender);
            of(sample.contender);
        }
}

// The extreme of what of() gives over a contender's samples, ignoring NaN.
template <class Of>
double Extreme(const std::vector<Sample>& samples, const std::string& contender, bool highest,
               Of of) {
    double result = std::nan("");
    for (const Sample& sample : samples) {
        if (sample.contender != contender) continue;
        const double value = of(sample);
        if (std::isnan(value)) continue;
        // result starts as NaN, which no comparison would replace, so the first real value is
        // taken without one. If there is none, NaN is returned.
        if (std::isnan(result) || (highest ? value > result : value < result)) result = value;
    }
    return result;
}

}  // namespace

// Prints one row per sample, then records for each contender the lowest and highest value over its
// rounds. Ratio figures are recorded only for contenders whose name starts with "terminal", while
// the table shows ratios for all.
void PrintRounds(const std::string& figure, const std::string& title,
                 const std::vector<Sample>& samples, const std::vector<Column>& columns,
                 const std::vector<Ratio>& ratios) {
    std::vector<std::string> headings = {"contender", "run"};
    for (const Column& column : columns) headings.push_back(column.heading);
    for (const Ratio& ratio : ratios) headings.push_back(ratio.heading);
    Table table(headings);
    for (const Sample& sample : samples) {
        std::vector<std::string> row = {sample.contender, std::to_string(sample.round)};
        for (const Column& column : columns)
            row.push_back(Cell(ValueOf(sample, column.value), column.decimals));
        for (const Ratio& ratio : ratios) row.push_back(Cell(RatioOf(samples, sample, ratio), 2));
        table.Add(row);
    }
    table.Print(title + " [" + HowRun() + "]");

    ForEachContender(samples, [&](const std::string& contender) {
        // With the figure "udp", the contender "socat UDP-RECV" gives names that start with
        // "udp.socat_udp_recv.".
        const std::string key = figure + "." + Key(contender) + ".";
        for (const Column& column : columns)
            if (column.figure)
                FigureRange(key + column.value, Lowest(samples, contender, column.value),
                            Highest(samples, contender, column.value), column.heading,
                            column.decimals);
        for (const Ratio& ratio : ratios) {
            if (contender == ratio.reference || contender.rfind("terminal", 0) != 0) continue;
            FigureRange(key + ratio.value + "_vs_" + Key(ratio.reference),
                        LowestRatio(samples, ratio, contender),
                        HighestRatio(samples, ratio, contender), "x", 2);
        }
    });
}

double Highest(const std::vector<Sample>& samples, const std::string& contender,
               const std::string& value) {
    return Extreme(samples, contender, true, [&](const Sample& s) { return ValueOf(s, value); });
}

double Lowest(const std::vector<Sample>& samples, const std::string& contender,
              const std::string& value) {
    return Extreme(samples, contender, false, [&](const Sample& s) { return ValueOf(s, value); });
}

double HighestRatio(const std::vector<Sample>& samples, const Ratio& ratio,
                    const std::string& contender) {
    return Extreme(samples, contender, true,
                   [&](const Sample& s) { return RatioOf(samples, s, ratio); });
}

double LowestRatio(const std::vector<Sample>& samples, const Ratio& ratio,
                   const std::string& contender) {
    return Extreme(samples, contender, false,
                   [&](const Sample& s) { return RatioOf(samples, s, ratio); });
}

// Lower-cases letters, keeps digits and turns each run of other characters into one underscore,
// with none at the start or end: "bare poll+recvmmsg 64" becomes "bare_poll_recvmmsg_64".
std::string Key(const std::string& name) {
    std::string key;
    for (const char ch : name) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        else if (!key.empty() && key.back() != '_')
            key += '_';
    }
    while (!key.empty() && key.back() == '_') key.pop_back();
    return key;
}

// ---------------------------------------------------------------- output

void Table::Print(const std::string& title) const {
    // Each column becomes as wide as its longest heading or cell, so all widths must be known
    // before the first line is printed.
    std::vector<size_t> widths(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) widths[c] = m_columns[c].size();
    for (const auto& row : m_rows)
        for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    auto printRow = [&](const std::vector<std::string>& row) {
        std::string line = "|";
        for (size_t c = 0; c < widths.size(); ++c) {
            // A short row is filled up with empty cells; cells beyond the headings are not
            // printed.
            const std::string cell = c < row.size() ? row[c] : "";
            const std::string pad(widths[c] - cell.size(), ' ');
            line += " " + (c == 0 ? cell + pad : pad + cell) + " |";
        }
        std::printf("%s\n", line.c_str());
    };
    std::printf("\n%s\n\n", title.c_str());
    printRow(m_columns);
    std::string rule = "|";
    for (size_t c = 0; c < widths.size(); ++c)
        rule += (c == 0 ? " :" : " ") + std::string(widths[c] - 1, '-') + (c == 0 ? " |" : ": |");
    std::printf("%s\n", rule.c_str());
    for (const auto& row : m_rows) printRow(row);
    std::printf("\n");
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Count(double value) {
    // The cast cuts towards zero, so half is added away from it first: 2.5 becomes 3 and -2.5
    // becomes -3.
    const long long whole = static_cast<long long>(value + (value < 0 ? -0.5 : 0.5));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    // Works from the right, so a comma put in does not move the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. The sign is kept out of this and put back at the end.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return whole < 0 ? "-" + digits : digits;
}

void Figure(const std::string& name, double value, const std::string& unit, int decimals) {
    g_figures.push_back({name, Fixed(value, decimals), unit});
}

void FigureRange(const std::string& name, double low, double high, const std::string& unit,
                 int decimals) {
    // NaN means that no sample had the value, so no figure is recorded.
    if (std::isnan(low) || std::isnan(high)) return;
    // Compares the rounded texts, not the numbers: 1.501 and 1.504 with two decimals give the
    // single value 1.50.
    const std::string value = Cell(low, decimals) == Cell(high, decimals)
                                  ? Cell(low, decimals)
                                  : Cell(low, decimals) + ".." + Cell(high, decimals);
    g_figures.push_back({name, value, unit});
}

void Target(const std::string& text, bool met) {
    // A missed target is only printed; it does not change ExitStatus.
    g_targets.push_back((met ? "target met: " : "target MISSED: ") + text);
}

// Collected, not printed at once, so it does not break up a table; any problem makes ExitStatus 1.
void Problem(const std::string& text) { g_problems.push_back(text); }

// Comes after all rounds, since it prints what the lists hold at that moment and does not empty
// them.
void PrintFigures() {
    for (const auto& line : g_targets) std::printf("%s\n", line.c_str());
    for (const auto& problem : g_problems) std::printf("PROBLEM: %s\n", problem.c_str());
    if (!g_targets.empty() || !g_problems.empty()) std::printf("\n");
    for (const auto& figure : g_figures)
        std::printf("%s: %s %s\n", figure.name.c_str(), figure.value.c_str(), figure.unit.c_str());
}

int ExitStatus() { return g_problems.empty() ? 0 : 1; }

}  // namespace bench
