// Start-up as the operator sees it: the built program is started as a child of this bench
// (so as the same user, on the same display), and the display tells when its main window
// is mapped and when the program has painted all of it (the damage the X server records on
// the window covers it whole). Beside it, a bare Qt window of the same toolkit started the
// same way (bench/bare_window.cpp) and as large as the terminal's window was, since a first
// paint fills all of a window's pixels. Also the time until the terminal's UDP port is bound,
// the one figure offscreen, where no window is shown. One start of each first, not counted,
// warms the caches; then three rounds.
// Under Wine (--wine WINE ZARVIO_EXE BARE_EXE, as bench/wine_startup.py runs it): Zarvio.exe
// beside the bare Win32 window of bench/winsock, a dialog with an edit box that binds the
// same UDP port, as large as Zarvio.exe's window; each started with the wine server already running (another program of the
// prefix open) and with it cold (ended before the start).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Bench.h"

namespace {

using bench::Values;

constexpr int kRounds = 3;
constexpr double kLimitSeconds = 30;  // a start stops then, shown or not
constexpr double kTargetRatio = 1.2;  // the terminal against the bare window of its system
constexpr int kNotStarted = 127;      // the child's exit status when exec fails
const std::string kTerminal = "terminal";
const std::string kBareWindow = "bare Qt window";
const std::string kBareWin32 = "bare Win32 window";
const std::vector<bench::Column> kShownColumns = {{"mapped_ms", "window mapped ms", 1},
                                                  {"painted_ms", "window painted ms", 1},
                                                  {"port_ms", "UDP port bound ms", 1},
                                                  {"cpu_ms", "CPU ms until then", 1}};

// Where this bench's build put the programs it starts.
std::string BuildDir() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind("/bench/"));
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }  // a window gone meanwhile

// The display the programs show their windows on; none offscreen.
Display* OpenDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "offscreen") return nullptr;
    return XOpenDisplay(nullptr);
}

// The display's view of one started program: its windows as they are created, mapped and
// drawn into.
class WindowWatch {
public:
    WindowWatch() : m_display(OpenDisplay()) {
        if (!m_display) return;
        XSetErrorHandler(&IgnoreXError);
        int error = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error)) {
            bench::Problem("the display has no DAMAGE extension");
            XCloseDisplay(m_display);
            m_display = nullptr;
            return;
        }
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~WindowWatch() {
        if (m_display) XCloseDisplay(m_display);
    }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    bool Shown() const { return m_display != nullptr; }
    long long MappedNs() const { return m_mappedNs; }
    // When the window's drawing had covered all of it and it showed more than one colour
    // (a background filled first, as Wine does, is not yet the window painted).
    long long PaintedNs() const { return m_paintedNs; }
    // Covered, but never more than one colour.
    bool OnlyFilled() const { return m_coveredNs != 0 && m_paintedNs == 0; }
    // The painted window's size as WIDTHxHEIGHT, as the bare windows take it; empty before.
    const std::string& PaintedSize() const { return m_paintedSize; }

    // Handles what the display reported within timeoutMs about the windows of pid.
    void Poll(pid_t pid, int timeoutMs) {
        pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
        if (XPending(m_display) == 0) poll(&ready, 1, timeoutMs);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            const long long now = bench::NowNs();
            if (event.type == CreateNotify) {
                // Watched from its creation on: the program paints only after it is mapped.
                const Window window = event.xcreatewindow.window;
                XSelectInput(m_display, window, StructureNotifyMask);
                XDamageCreate(m_display, window, XDamageReportBoundingBox);
                XFlush(m_display);
            } else if (event.type == MapNotify && m_mappedNs == 0 &&
                       PidOf(event.xmap.window) == pid) {
                m_mapped.insert(event.xmap.window);
                m_mappedNs = now;
            } else if (event.type == m_damageEvent + XDamageNotify && m_paintedNs == 0) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (m_mapped.count(damage.drawable) == 0) continue;
                if (damage.area.width >= damage.geometry.width &&
                    damage.area.height >= damage.geometry.height && m_coveredNs == 0)
                    m_coveredNs = now;
                if (m_coveredNs == 0) continue;
                if (ShowsTwoColours(damage.drawable, damage.geometry)) {
                    m_paintedNs = now;
                    m_paintedSize = std::to_string(damage.geometry.width) + "x" +
                                    std::to_string(damage.geometry.height);
                } else  // reported again at the next drawing
                    XDamageSubtract(m_display, damage.damage, None, None);
            }
        }
    }

private:
    bool ShowsTwoColours(Window window, const XRectangle& size) {
        XImage* image =
            XGetImage(m_display, window, 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long first = XGetPixel(image, 0, 0);
        bool two = false;
        for (int y = 0; y < image->height && !two; ++y)
            for (int x = 0; x < image->width && !two; ++x) two = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        return two;
    }

    long PidOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }

    Display* m_display;
    int m_damageEvent = 0;
    Atom m_pidAtom = None;
    std::set<Window> m_mapped;
    long long m_mappedNs = 0;
    long long m_coveredNs = 0;
    long long m_paintedNs = 0;
    std::string m_paintedSize;
};

// Starts command on the receiver's two cores (every program started gets the same two, as
// the terminal has them in the other benchmarks: one for its window's thread, one for the
// socket layer's), its output thrown away (its trace is not the bench's); -1 if it cannot
// fork.
pid_t Spawn(const std::vector<std::string>& command) {
    const pid_t child = fork();
    if (child != 0) return child;
    bench::PinTo({bench::Role::Receiver, bench::Role::ReceiverThread});
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(kNotStarted);
}

// Starts command, times it until it is shown (and, with port, until the port is bound),
// then ends it. Values in ms from just before the fork: mapped_ms, painted_ms, port_ms;
// and cpu_ms, the CPU time its threads had taken by the last of them, which a busy machine
// sways less than the others.
// paintedSize, if given, gets the size its window was painted at (unchanged if it was not).
Values Start(const std::string& name, const std::vector<std::string>& command, bool port,
             std::string* paintedSize = nullptr) {
    const std::string& program = command.front();
    WindowWatch watch;  // before the program exists: none of its windows is missed
    const long long startNs = bench::NowNs();
    const pid_t child = Spawn(command);
    if (child < 0) {
        bench::Problem(name + ": fork failed");
        return {};
    }
    long long portNs = 0;
    double cpuMs = std::nan("");
    const auto done = [&] {
        return (!watch.Shown() || watch.PaintedNs() != 0) && (!port || portNs != 0);
    };
    int status = 0;
    bool exited = false;
    while (!done() && bench::Seconds(startNs, bench::NowNs()) < kLimitSeconds) {
        if (watch.Shown())
            watch.Poll(child, 1);
        else
            usleep(1000);
        if (port && portNs == 0 && bench::FindUdp(bench::kTerminalPort)) portNs = bench::NowNs();
        if (done()) cpuMs = bench::ThreadsCpuMs(child);
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
    }
    if (exited)
        bench::Problem(name + (WIFEXITED(status) && WEXITSTATUS(status) == kNotStarted
                                   ? ": " + program + " could not be started"
                                   : " ended by itself while starting"));
    else if (!done())
        bench::Problem(name + " was not shown within " + bench::Fixed(kLimitSeconds, 0) + " s");
    if (watch.OnlyFilled())
        bench::Problem(name + ": the window was filled with one colour, not painted");
    if (paintedSize && !watch.PaintedSize().empty()) *paintedSize = watch.PaintedSize();
    if (!exited) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    // The next start binds the same port.
    for (int waited = 0; waited < 1000 && bench::FindUdp(bench::kTerminalPort); ++waited)
        usleep(10000);

    const auto ms = [&](long long ns) {
        return ns == 0 ? std::nan("") : bench::Seconds(startNs, ns) * 1e3;
    };
    Values values = {{"port_ms", ms(portNs)}, {"cpu_ms", cpuMs}};
    if (watch.Shown()) {
        values["mapped_ms"] = ms(watch.MappedNs());
        values["painted_ms"] = ms(watch.PaintedNs());
    }
    return values;
}

// Starts a bare window as large as the terminal's was painted (size; any size while it is
// not known), as Start does; a bare window painted at another size is a problem.
Values StartBare(const std::string& name, std::vector<std::string> command,
                 const std::string& size, bool port) {
    if (!size.empty()) command.push_back(size);
    std::string painted;
    Values values = Start(name, command, port, &painted);
    if (!size.empty() && !painted.empty() && painted != size)
        bench::Problem(name + " was painted at " + painted + ", the terminal at " + size);
    return values;
}

// ---------------------------------------------------------------- under Wine

struct WinePrograms {
    std::string wine, terminal, bare;
};

void RunToEnd(const std::vector<std::string>& command) {
    const pid_t child = Spawn(command);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}

// The wine server as a state of the next start: cold (none running; the start brings it
// and Wine's system processes up), or running, kept so by another program of the same
// prefix left open on the display (the bare window on another port): Wine ends its desktop
// process a second after the last program on it, so between two starts alone it may or may
// not be there.
class WineServer {
public:
    explicit WineServer(const WinePrograms& programs) : m_programs(programs) {}
    ~WineServer() { Cold(); }
    WineServer(const WineServer&) = delete;
    WineServer& operator=(const WineServer&) = delete;

    void Cold() {
        if (m_keeper > 0) {
            kill(m_keeper, SIGTERM);
            waitpid(m_keeper, nullptr, 0);
            m_keeper = -1;
        }
        RunToEnd({"wineserver", "-k"});
        RunToEnd({"wineserver", "-w"});
    }
    void Running() {
        if (m_keeper > 0) return;
        Cold();
        m_keeper = Spawn({m_programs.wine, m_programs.bare, std::to_string(kKeeperPort)});
        const long long startNs = bench::NowNs();
        while (!bench::FindUdp(kKeeperPort) &&
               bench::Seconds(startNs, bench::NowNs()) < kLimitSeconds)
            usleep(10000);
        if (!bench::FindUdp(kKeeperPort))
            bench::Problem(kBareWin32 + " on port " + std::to_string(kKeeperPort) +
                           " (keeping the wine server running) did not start");
    }

private:
    static constexpr unsigned kKeeperPort = 7910;
    const WinePrograms& m_programs;
    pid_t m_keeper = -1;
};

const char* StateName(bool running) {
    return running ? "the wine server already running" : "the wine server cold";
}

int RunUnderWine(const WinePrograms& programs) {
    if (!WindowWatch().Shown()) {
        bench::Problem("under Wine the programs need a display (QT_QPA_PLATFORM=xcb, DISPLAY)");
        bench::PrintFigures();
        return bench::ExitStatus();
    }
    WineServer server(programs);
    const std::string terminal = "terminal, Zarvio.exe";
    std::string terminalSize;  // the bare window's, as Zarvio.exe's window was painted
    std::vector<bench::Contender> contenders;
    for (const bool running : {true, false}) {
        const std::string state = running ? ", server running" : ", cold";
        contenders.push_back({terminal + state, [&, running](int) {
                                  running ? server.Running() : server.Cold();
                                  return Start(terminal, {programs.wine, programs.terminal}, true,
                                               &terminalSize);
                              }});
        contenders.push_back({kBareWin32 + state, [&, running](int) {
                                  running ? server.Running() : server.Cold();
                                  return StartBare(kBareWin32,
                                                   {programs.wine, programs.bare,
                                                    std::to_string(bench::kTerminalPort)},
                                                   terminalSize, true);
                              }});
    }
    bench::RunRounds(1, contenders);  // warms the caches; not counted
    const std::vector<bench::Sample> all = bench::RunRounds(kRounds, contenders);

    for (const bool running : {true, false}) {
        const std::string state = running ? "server running" : "cold";
        std::vector<bench::Sample> samples;
        for (const bench::Sample& sample : all)
            if (sample.contender.size() > state.size() &&
                sample.contender.compare(sample.contender.size() - state.size(), state.size(),
                                         state) == 0)
                samples.push_back(sample);
        const std::string bare = kBareWin32 + ", " + state;
        const bench::Ratio painted{"painted_ms", bare, "painted / bare Win32"};
        const bench::Ratio port{"port_ms", bare, "port / bare Win32"};
        const bench::Ratio cpu{"cpu_ms", bare, "CPU / bare Win32"};
        bench::PrintRounds(running ? "wine_startup_running" : "wine_startup_cold",
                           std::string("Start-up under Wine, ") + StateName(running) +
                               ": from the fork of wine until the main window is mapped, until "
                               "it has painted all of it, and until the UDP port is bound",
                           samples, kShownColumns, {painted, port, cpu});
        const double worst = bench::HighestRatio(samples, painted, terminal + ", " + state);
        bench::Target(std::string("Wine, ") + StateName(running) +
                          ": Zarvio.exe painted <= " + bench::Fixed(kTargetRatio, 1) +
                          "x the bare Win32 window in every run (worst " + bench::Fixed(worst, 2) +
                          "x)",
                      worst <= kTargetRatio);
    }
    bench::PrintFigures();
    return bench::ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({});
    bench::PinTo(bench::Role::Sender);  // the watch beside the program, not on its core
    if (argc == 5 && std::string(argv[1]) == "--wine")
        return RunUnderWine({argv[2], argv[3], argv[4]});
    const std::string build = BuildDir();
    const bool shown = WindowWatch().Shown();
    std::string terminalSize;  // the bare window's, as the terminal's window was painted
    std::vector<bench::Contender> contenders = {{kTerminal, [&](int) {
        return Start(kTerminal, {build + "/tcpip/zarvio"}, true, &terminalSize);
    }}};
    if (shown)
        contenders.push_back({kBareWindow, [&](int) {
                                  return StartBare(kBareWindow, {build + "/bench/bare_window"},
                                                   terminalSize, false);
                              }});
    bench::RunRounds(1, contenders);  // warms the caches; not counted
    const std::vector<bench::Sample> samples = bench::RunRounds(kRounds, contenders);

    if (shown) {
        const bench::Ratio versusBare{"painted_ms", kBareWindow, "painted / bare Qt window"};
        const bench::Ratio cpu{"cpu_ms", kBareWindow, "CPU / bare Qt window"};
        bench::PrintRounds("startup",
                           "Start-up: from the fork of the program until its main window is "
                           "mapped, and until it has painted all of it (the display's damage "
                           "covers the window); and until the terminal's UDP port is bound",
                           samples, kShownColumns, {versusBare, cpu});
        const double worst = bench::HighestRatio(samples, versusBare, kTerminal);
        bench::Target("startup: the window painted <= " + bench::Fixed(kTargetRatio, 1) +
                          "x the bare Qt window in every run (worst " + bench::Fixed(worst, 2) +
                          "x)",
                      worst <= kTargetRatio);
    } else {
        bench::PrintRounds("startup",
                           "Start-up, offscreen (no window is shown): from the fork of the "
                           "program until its UDP port is bound",
                           samples,
                           {{"port_ms", "UDP port bound ms", 1}, {"cpu_ms", "CPU ms until then", 1}},
                           {});
    }
    bench::PrintFigures();
    return bench::ExitStatus();
}
