/*
 * Generates numbered lines over loopback UDP and TCP, takes them in with bare receive loops or
 * socat, and works out throughput, loss and CPU cost for those and for the terminal. The job
 * functions are started through Peers::Begin and talk to the measuring side through Shared: ready
 * says a socket exists, startNs and doneNs mark times, stop asks for the end. MeasureUdp and
 * MeasureTcpStream keep a fixed order: reset the shared state, start the receiver, read counters,
 * start the traffic, wait for an empty receive queue, read counters again, stop the receiver.
 */
#include "Baselines.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include "support/PlainSocket.h"

namespace bench {
namespace {

// The receiving jobs add 10 or 20 s to this and the measuring side waits 5 or 10 s longer, so the
// traffic ends first and its result can still be collected.
constexpr double kLimitSeconds = 60;  // a sender or a stream stops then, done or not
// LISTEN, as the state column of /proc/net/tcp numbers it.
constexpr int kListenState = 0x0A;

// Args carries numbers as doubles, so a role travels as its enum value and comes back through int.
Role RoleOf(const Args& args, Role fallback) {
    return static_cast<Role>(static_cast<int>(Arg(args, "role", static_cast<int>(fallback))));
}

// ---------------------------------------------------------------- senders

// Sends count lines numbered from first to 127.0.0.1:port, burst per sendmmsg, at rate
// per second if given. Fallen behind (not given the CPU), the pace starts anew instead of
// catching up in one long burst.
Args SendLines(const Args& args, Shared& shared) {
    // The role is an argument because MeasureUdp runs several of these at once, and the first
    // sender gets another core than the rest.
    PinTo(RoleOf(args, Role::Sender));
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kTerminalPort));
    const long long count = static_cast<long long>(Arg(args, "count", 1e6));
    const auto first = static_cast<unsigned long long>(Arg(args, "first", 0));
    const double rate = Arg(args, "rate", 0);
    // The upper bound matches the arrays in bench::SendLines, which sends no more than kLineBatch
    // lines per call.
    const int burst = std::clamp(static_cast<int>(Arg(args, "burst", kLineBatch)), 1, kLineBatch);
    // The default timer slack of about 50 microseconds would make the paced sleeps below wake
    // late; 1 ns is the smallest setting.
    prctl(PR_SET_TIMERSLACK, 1UL);

    support::PlainSocket sender(support::PlainSocket::Datagram);
    if (!sender.Bind("127.0.0.1", 0) || !sender.Connect("127.0.0.1", static_cast<int>(port)))
        return {{"failed", 1}};
    // From here the descriptor is held as a plain number and closed by hand at the end.
    const int fd = static_cast<int>(sender.Release());
    const long long start = NowNs();
    const long long deadline = start + static_cast<long long>(kLimitSeconds * 1e9);
    long long unset = 0;
    // The swap succeeds only while startNs is still 0, so with several senders the first one to
    // get here sets the start of the round.
    shared.startNs.compare_exchange_strong(unset, start);
    long long sent = 0;
    long long errors = 0;
    long long anchorNs = start;  // the pace's time origin, and what was sent by then
    long long anchorSent = 0;
    // A connected UDP socket reports an unreachable port as an error on a later send, so single
    // errors are tolerated; 1,000 of them end the job.
    while (sent < count && errors < 1000) {
        const long long now = NowNs();
        if (now >= deadline) break;
        if (rate > 0) {
            const auto dueAfter = [&](long long n) {
                return anchorNs + static_cast<long long>(static_cast<double>(n) / rate * 1e9);
            };
            // The allowed lag is the time of two bursts plus 2 ms. With a burst of 100 at 10,000
            // per second that is 20 + 2 = 22 ms; beyond it the anchor moves to now, and the lines
            // not sent in time are sent later at the normal rate.
            if (now - dueAfter(sent - anchorSent) >
                static_cast<long long>(2 * burst / rate * 1e9) + 2000000) {
                anchorNs = now;
                anchorSent = sent;
            }
            // Computed afresh because the anchor may just have moved; the next burst is then due
            // at once.
            const long long due = dueAfter(sent - anchorSent);
            if (due > now) {
                const timespec at{static_cast<time_t>(due / 1000000000LL),
                                  static_cast<long>(due % 1000000000LL)};
                // An absolute wake-up time keeps the delay between reading the clock and going to
                // sleep from adding up. It must be the clock NowNs reads. A signal may end the
                // sleep early, which merely sends one burst too soon.
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            }
        }
        const int n = static_cast<int>(std::min<long long>(burst, count - sent));
        // Qualified because the job of the same name in this unnamed namespace hides the other
        // function. Numbering follows sent, so after a partial batch the next call goes on with
        // the first line not sent, and the numbers stay without gaps.
        const int done = bench::SendLines(fd, first + static_cast<unsigned long long>(sent), n);
        if (done < 0) {
            // An interrupted call is simply repeated and does not count towards the limit.
            if (errno != EINTR) ++errors;
            continue;
        }
        sent += done;
        shared.sent += done;
    }
    const long long end = NowNs();
    close(fd);
    return {{"sent", static_cast<double>(sent)},
            {"errors", static_cast<double>(errors)},
            {"seconds", Seconds(start, end)}};
}

// Connects, sends bytes of lines in 64 KiB writes (its local port in shared.ready), waits
// until all is acknowledged (shared.doneNs), then holds the connection until asked.
Args StreamLines(const Args& args, Shared& shared) {
    PinTo(Role::Sender);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kTerminalPort));
    const long long bytes = static_cast<long long>(Arg(args, "bytes", 300e6));
    support::PlainSocket client(support::PlainSocket::Stream);
    if (!client.IsOpen() || !client.Connect("127.0.0.1", static_cast<int>(port)))
        return {{"failed", 1}};
    const int fd = static_cast<int>(client.Release());
    const timeval sendLimit{5, 0};  // the receiver taking nothing for 5 s ends the stream
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    // The client's port identifies this connection in the kernel's table; MeasureTcpStream looks
    // up the receiver's end with it.
    shared.ready = support::LocalPort(fd);

    // One prepared chunk is sent over and over, so building lines costs nothing during the
    // measurement; the line numbers repeat from chunk to chunk.
    std::vector<char> chunk(64 * 1024);
    for (size_t line = 0; line < chunk.size() / kLineSize; ++line)
        FillLine(chunk.data() + line * kLineSize, line);
    const long long start = NowNs();
    const long long deadline = start + static_cast<long long>(kLimitSeconds * 1e9);
    shared.startNs = start;
    long long sent = 0;
    while (sent < bytes && NowNs() < deadline) {
        // The last write is cut to what is missing: for 100,000 bytes the writes ask for 65,536
        // and then 34,464.
        const size_t size = static_cast<size_t>(
            std::min<long long>(static_cast<long long>(chunk.size()), bytes - sent));
        // MSG_NOSIGNAL turns a connection closed by the receiver into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = send(fd, chunk.data(), size, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
        shared.sent = sent;
    }
    // Starts at 1 so that a failing ioctl leaves a count that does not look like success.
    int unacknowledged = 1;
    // For TCP, SIOCOUTQ gives the bytes in the send queue that the other side has not
    // acknowledged, whether sent already or not.
    while (NowNs() < deadline && ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0)
        usleep(50);
    // Set after a failed send or a timeout too, so that the measuring side goes on; it then
    // compares the sent count with what it asked for.
    shared.doneNs = NowNs();
    while (!shared.stop && NowNs() < deadline) usleep(200);
    close(fd);
    return {{"sent", static_cast<double>(sent)}, {"unacknowledged", unacknowledged}};
}

// ---------------------------------------------------------------- bare loops

// poll, then recvmmsg of batch datagrams of up to 1,024 bytes (batch 1: one recvfrom),
// until asked to stop and nothing is left. shared.received counts them.
Args BareUdp(const Args& args, Shared& shared) {
    PinTo(Role::Receiver);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBarePort));
    const int batch = std::clamp(static_cast<int>(Arg(args, "batch", 64)), 1, 64);
    support::PlainSocket receiver(support::PlainSocket::Datagram);
    if (!receiver.Bind("127.0.0.1", static_cast<int>(port))) return {{"failed", 1}};
    const int fd = static_cast<int>(receiver.Release());
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    // Static, since 64 buffers of 1,024 bytes with their headers are a lot for a stack. The job
    // therefore must not run twice at once in one process.
    static char buffers[64][1024];
    static iovec parts[64];
    static mmsghdr messages[64];
    static sockaddr_in from[64];
    // Taken after the set-up, so that only the receive loop counts.
    const double cpuBefore = ProcessUsage().cpuSeconds;
    shared.ready = 1;
    const long long deadline = NowNs() + static_cast<long long>((kLimitSeconds + 20) * 1e9);
    long long received = 0;
    pollfd entry{fd, POLLIN, 0};
    while (NowNs() < deadline) {
        const int ready = poll(&entry, 1, 10);
        // stop counts only when a poll has run its 10 ms without finding anything, so datagrams
        // queued when it is set are still taken.
        if (ready == 0 && shared.stop) break;
        if (ready <= 0) continue;
        if (batch == 1) {
            socklen_t length = sizeof from[0];
            if (recvfrom(fd, buffers[0], sizeof buffers[0], 0,
                         reinterpret_cast<sockaddr*>(&from[0]), &length) >= 0)
                shared.received = ++received;
            continue;
        }
        // The headers are filled in anew before each call because the kernel overwrites the
        // address length and other fields with its results.
        for (int i = 0; i < batch; ++i) {
            parts[i] = {buffers[i], sizeof buffers[i]};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // Takes what is queued, up to batch datagrams, and returns without waiting for the batch
        // to fill: with 5 queued and a batch of 64, n is 5.
        const int n = recvmmsg(fd, messages, static_cast<unsigned>(batch), MSG_DONTWAIT, nullptr);
        if (n > 0) shared.received = received += n;
    }
    const double cpu = ProcessUsage().cpuSeconds - cpuBefore;
    close(fd);
    return {{"received", static_cast<double>(received)}, {"cpu", cpu}};
}

// Accepts one client, then poll and one recv of piece bytes per wake-up until it closes.
Args BareTcp(const Args& args, Shared& shared) {
    PinTo(Role::Receiver);
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kBarePort));
    const size_t piece = static_cast<size_t>(Arg(args, "piece", 65536));
    support::PlainSocket listener(support::PlainSocket::Stream);
    listener.ReuseAddress();
    if (!listener.Bind("127.0.0.1", static_cast<int>(port)) || !listener.Listen(5))
        return {{"failed", 1}};
    // Any value but 0 ends the wait in StartReceiver, and -1 cannot be mistaken for a port.
    shared.ready = -1;  // listening (the stream client puts its port here)
    const double cpuBefore = ProcessUsage().cpuSeconds;
    // Waiting here uses no CPU time, so it does not spoil the reading taken just before.
    const int fd = accept4(static_cast<int>(listener.Handle()), nullptr, nullptr, SOCK_CLOEXEC);
    listener.Close();
    if (fd < 0) return {{"failed", 1}};
    std::vector<char> buffer(piece);
    long long received = 0;
    const long long deadline = NowNs() + static_cast<long long>((kLimitSeconds + 10) * 1e9);
    pollfd entry{fd, POLLIN, 0};
    while (NowNs() < deadline) {
        // This loop does not look at stop. It ends when the client closes, which is why
        // MeasureTcpStream lets the client finish before it waits for this job.
        if (poll(&entry, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        received += n;
        shared.received = received;
    }
    const double cpu = ProcessUsage().cpuSeconds - cpuBefore;
    close(fd);
    return {{"received", static_cast<double>(received)}, {"cpu", cpu}};
}

// ---------------------------------------------------------------- socat

std::string SocatAddress(unsigned port, bool tcp) {
    return tcp ? "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,backlog=5"
               : "UDP-RECV:" + std::to_string(port) +
                     ",bind=127.0.0.1,rcvbuf=" + std::to_string(kReceiveBuffer);
}

// A program a job started on the receiver's core; ended with the job, reaped once it ends,
// its CPU time then from the kernel's account of the child.
class Started {
public:
    // The initializer forks, and both processes go through the body: the parent leaves at the
    // first line with the child's pid, or -1 if the fork failed, while the child becomes the
    // command.
    explicit Started(const std::vector<std::string>& command) : m_pid(fork()) {
        if (m_pid != 0) return;
        // Survives the exec, so the program is killed if the job's process dies without running
        // the destructor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Affinity is kept across exec and inherited by children, so socat inside an xterm lands
        // on the same core.
        PinTo(Role::Receiver);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when the program could not be run. _exit skips the exit handlers and the
        // buffered output copied from the parent.
        _exit(127);
    }
    ~Started() { End(); }
    // A copy would signal and reap the same child a second time.
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return m_pid; }
    // Looks without blocking and reaps the child if it has ended, which also fills m_usage. A
    // failed fork counts as ended.
    bool Ended() {
        int status = 0;
        if (m_pid < 0) return true;
        // After a successful wait4 the pid may be given to another process, so m_ended keeps it
        // from being waited for again.
        if (!m_ended && wait4(m_pid, &status, WNOHANG, &m_usage) == m_pid) m_ended = true;
        return m_ended;
    }
    void End() {
        // Makes a second call harmless and keeps a pid of -1 away from kill, where it would mean
        // every process this one may signal.
        if (Ended()) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        wait4(m_pid, &status, 0, &m_usage);
        m_ended = true;
    }
    double CpuSeconds() const { return CpuSecondsOf(m_usage); }  // once ended
    // Until it has its socket on port (a listening one for TCP); false if it ended first.
    bool AwaitSocket(unsigned port, bool tcp, long long deadlineNs) {
        while (!Ended() && NowNs() < deadlineNs) {
            // A listening TCP socket has remote port 0 in the table, which is what the second
            // argument selects.
            const auto row = tcp ? FindTcp(port, 0) : FindUdp(port);
            if (row && (!tcp || row->state == kListenState)) return true;
            usleep(1000);
        }
        return false;
    }
    void AwaitStop(const Shared& shared, long long deadlineNs) {
        while (!shared.stop && !Ended() && NowNs() < deadlineNs) usleep(1000);
    }

private:
    pid_t m_pid;
    bool m_ended = false;
    rusage m_usage{};
};

// Runs socat on the receiver's core until it has its socket (shared.ready), then until it
// ends or the bench asks.
Args Socat(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kSocatPort));
    const bool tcp = Arg(args, "tcp", 0) != 0;
    const long long deadline = NowNs() + static_cast<long long>((kLimitSeconds + 20) * 1e9);
    // With -u socat copies one way only, from the socket to /dev/null. On the early return below,
    // the destructor ends it.
    Started socat({"socat", "-u", SocatAddress(port, tcp), "/dev/null"});
    // Not installed, or refused its address.
    if (!socat.AwaitSocket(port, tcp, deadline)) return {{"failed", 1}};
    shared.ready = tcp ? -1 : 1;
    socat.AwaitStop(shared, deadline);
    // The CPU time is known only after the child has been reaped, so this must come before
    // CpuSeconds.
    socat.End();
    return {{"cpu", socat.CpuSeconds()}};
}

// Until what the processes have used stops growing for a while (the kernel counts in
// ticks of 10 ms), or a few seconds pass.
void AwaitIdle(const std::vector<pid_t>& pids) {
    const auto used = [&] {
        double total = 0;
        for (const pid_t pid : pids) total += TreeCpuSeconds(pid);
        return total;
    };
    double last = used();
    // Needs three looks in a row without growth, 100 ms apart: usage that grows last at the first
    // look ends the loop after the fourth. Fifty looks, about 5 s, are the upper limit.
    for (int quiet = 0, looks = 0; quiet < 3 && looks < 50; ++looks) {
        usleep(100000);
        const double now = used();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

// socat reading UDP in an xterm on the bench's display, as an operator watches traffic:
// the CPU of both and of the X server, from the moment the xterm is drawn and waiting until
// it has drawn all it was given.
Args SocatInXterm(const Args& args, Shared& shared) {
    const unsigned port = static_cast<unsigned>(Arg(args, "port", kSocatPort));
    // 0 means there is no X server to measure, as on the offscreen platform.
    const pid_t server = XServer();
    if (server == 0) return {{"failed", 1}};
    const long long deadline = NowNs() + static_cast<long long>((kLimitSeconds + 20) * 1e9);
    Started xterm({"xterm", "-e", "socat", "-u", SocatAddress(port, false), "STDOUT"});
    if (!xterm.AwaitSocket(port, false, deadline)) return {{"failed", 1}};
    // Opening the window costs CPU in both processes; waiting for quiet keeps that out of the
    // readings below.
    AwaitIdle({xterm.Pid(), server});
    const double ownBefore = TreeCpuSeconds(xterm.Pid());  // the xterm and socat, its child
    const double serverBefore = TreeCpuSeconds(server);
    // Set only now, because the measuring side starts its senders as soon as it sees it.
    shared.ready = 1;
    xterm.AwaitStop(shared, deadline);
    // The xterm may still be drawing lines after the last datagram has left the socket's queue;
    // that work belongs to the round.
    AwaitIdle({xterm.Pid(), server});
    const double own = TreeCpuSeconds(xterm.Pid()) - ownBefore;
    const double drawn = TreeCpuSeconds(server) - serverBefore;
    // Asked before End, after which the answer would always be yes. The readings too need the
    // processes alive, as a reaped one is gone from /proc.
    const bool ran = !xterm.Ended();
    xterm.End();
    if (!ran) return {{"failed", 1}};
    return {{"cpu", own}, {"x_cpu", drawn}};
}

// ---------------------------------------------------------------- rounds

std::optional<Args> AwaitResult(int job, double timeoutSeconds, int checkMs) {
    std::optional<Args> result;
    // The lambda stores the answer as it tests it, so the result stays empty exactly when time ran
    // out.
    WaitUntil([&] { return (result = Peers::Result(job)).has_value(); }, timeoutSeconds, checkMs);
    return result;
}

// Starts a receiver's job and waits until it has its socket; -1 (a problem reported) if not.
int StartReceiver(const Receiver& receiver) {
    Args args = receiver.args;
    args["port"] = receiver.port;
    const int job = Peers::Begin(receiver.job, args);
    // Only ready is watched, not the job's result, so a job that fails at once is reported after
    // the full 10 s.
    if (!WaitUntil([] { return Peers::State().ready != 0; }, 10)) {
        Problem(receiver.name + ": did not start" +
                (receiver.job.rfind("socat", 0) == 0
                     ? " (are socat and xterm installed? scripts/setup.sh)"
                     : ""));
        return -1;
    }
    return job;
}

// Asks the receiver's job to finish and takes what it measured: cpu, and x_cpu where it
// counts the X server's work itself. Empty (a problem reported) if it did not finish.
Args StopReceiver(const Receiver& receiver, int job) {
    Peers::State().stop = 1;
    // The 30 s leave room for SocatInXterm, which may wait about 5 s for quiet before it answers.
    const auto result = AwaitResult(job, 30, 5);
    if (!result || Arg(*result, "failed", 0) != 0) {
        Problem(receiver.name + ": did not finish");
        return {};
    }
    return *result;
}

}  // namespace

// Takes the benchmark's own map by value and returns it extended; an own job under one of these
// names is replaced.
std::map<std::string, Job> SharedJobs(std::map<std::string, Job> own) {
    // Two functions named SendLines are visible here; the type Job selects the one that takes Args
    // and Shared.
    own["send_lines"] = &SendLines;
    own["stream_lines"] = &StreamLines;
    own["bare_udp"] = &BareUdp;
    own["bare_tcp"] = &BareTcp;
    own["socat"] = &Socat;
    own["socat_in_xterm"] = &SocatInXterm;
    return own;
}

Receiver TerminalReceiver(const std::string& name, const CTerminalDlg& dlg) {
    // The empty job name is what marks the terminal: the rounds then start no peer and read this
    // process's CPU time instead.
    return {name, "", {}, kTerminalPort, &dlg};
}

Receiver BareUdpReceiver(int batch) {
    return {batch > 1 ? "bare poll+recvmmsg " + std::to_string(batch) : "bare poll+recvfrom",
            "bare_udp",
            {{"batch", batch}},
            kBarePort};
}

Receiver BareTcpReader(int piece) {
    // The name shows whole KiB: a piece of 65536 becomes "bare poll+recv 64 KiB".
    return {"bare poll+recv " + std::to_string(piece / 1024) + " KiB",
            "bare_tcp",
            {{"piece", piece}},
            kBarePort};
}

Receiver SocatUdpReceiver() { return {"socat UDP-RECV", "socat", {{"tcp", 0}}, kSocatPort}; }
Receiver SocatTcpReader() { return {"socat TCP-LISTEN", "socat", {{"tcp", 1}}, kSocatPort}; }
Receiver SocatInXtermReceiver() {
    return {"socat UDP-RECV in an xterm", "socat_in_xterm", {}, kSocatPort};
}

Values MeasureUdp(const Receiver& receiver, const UdpLoad& load, int checkMs,
                  const std::function<void()>& watch) {
    // Clears what the round before left, before any job of this one can write to it.
    Peers::Reset();
    Shared& shared = Peers::State();
    const bool terminal = receiver.job.empty();
    const int job = terminal ? 0 : StartReceiver(receiver);
    if (job < 0) return {};
    // The kernel counts drops over the socket's whole life, so the value before the round is
    // needed: 120 before and 150 after mean 30 lost.
    const auto before = FindUdp(receiver.port);
    if (!before) {
        Problem(receiver.name + ": no UDP socket on port " + std::to_string(receiver.port));
        return {};
    }
    const pid_t xServer = XServer();
    const double xBefore = xServer != 0 ? TreeCpuSeconds(xServer) : 0;
    const double cpuBefore = ProcessUsage().cpuSeconds;
    std::vector<int> senders;
    // All senders start before the first is waited for, so they run at the same time. Sender 1
    // numbers from 100,000,000; a count up to kSequenceSpan keeps the ranges apart.
    for (int n = 0; n < load.senders; ++n)
        senders.push_back(
            Peers::Begin("send_lines",
                         {{"port", receiver.port},
                          {"count", load.count},
                          {"first", static_cast<double>(n * kSequenceSpan)},
                          {"rate", load.rate},
                          {"burst", load.burst},
                          {"role", static_cast<int>(n == 0 ? Role::Sender : Role::SecondSender)}}));
    double sent = 0;
    double sendSeconds = 0;
    std::vector<std::string> lastLines;
    for (size_t n = 0; n < senders.size(); ++n) {
        std::optional<Args> result;
        // WaitUntil runs the Qt event loop, so a terminal in this process goes on receiving while
        // the bench waits.
        WaitUntil(
            [&] {
                if (watch) watch();
                return (result = Peers::Result(senders[n])).has_value();
            },
            kLimitSeconds + 10, checkMs);
        if (!result || Arg(*result, "failed", 0) != 0) {
            Problem(receiver.name + ": a sender did not run");
            return {};
        }
        const double sentByIt = Arg(*result, "sent", 0);
        if (receiver.terminal != nullptr && sentByIt > 0)
            lastLines.push_back(
                RenderedLine(n * kSequenceSpan + static_cast<unsigned long long>(sentByIt) - 1,
                             receiver.terminal->m_bHexDisplay));
        sent += sentByIt;
        // The senders overlap in time, so the longest one stands for all; adding the times would
        // understate the rate.
        sendSeconds = std::max(sendSeconds, Arg(*result, "seconds", 0));
    }
    // Everything sent is either taken or dropped once the queue is empty.
    std::optional<SocketRow> after;
    WaitUntil(
        [&] {
            after = FindUdp(receiver.port);
            return after && after->rxQueue == 0;
        },
        10, 1);
    // From the kernel's counter, not from the receiver, so it means the same for the terminal and
    // the baselines.
    const double lost = after ? static_cast<double>(after->drops - before->drops) : 0;
    // The terminal may still hold datagrams it took from the kernel in queues of its own.
    const auto showsALastLine = [&] {
        const std::string& log = receiver.terminal->m_strReceive.Bytes();
        // Any sender's last line will do, because which of them arrives last is not fixed.
        return std::any_of(lastLines.begin(), lastLines.end(), [&](const std::string& line) {
            return log.size() >= line.size() &&
                   log.compare(log.size() - line.size(), line.size(), line) == 0;
        });
    };
    // With losses the last line itself may be among the dropped, so the log is checked only when
    // nothing was lost.
    if (receiver.terminal != nullptr && lost == 0 && !WaitUntil(showsALastLine, 5, 1))
        Problem(receiver.name + ": the receive log does not end with a last datagram");
    // Read before the receiver is stopped, so that its shutdown is not part of the round's time.
    const long long endNs = NowNs();
    double cpu = ProcessUsage().cpuSeconds - cpuBefore;
    double xCpu = xServer != 0 ? TreeCpuSeconds(xServer) - xBefore : std::nan("");
    if (!after || after->rxQueue > 0)
        Problem(receiver.name + ": datagrams still queued after 10 s");
    if (!terminal) {
        const Args result = StopReceiver(receiver, job);
        // The job measured its own process; this process's time would cover only the bench. A
        // missing value becomes NaN, which the tables show as a dash.
        cpu = Arg(result, "cpu", std::nan(""));
        xCpu = Arg(result, "x_cpu", xCpu);
    }

    const double shown = sent - lost;
    const double seconds = Seconds(shared.startNs, endNs);
    // Cross-checks the loop's own count against the senders and the kernel's drops. It has to
    // follow StopReceiver, when the count is final.
    if (receiver.job == "bare_udp" && shared.received != static_cast<long long>(shown))
        Problem(receiver.name + ": received + dropped is not what was sent");
    // For example, 2 s of CPU for 1,000,000 shown give a cpu_us of 2, and 1.5 s of CPU in 2 s give
    // a core_pct of 75. Without an X server x_cpu is NaN, and so is core_pct_x.
    return {{"sent", sent},
            {"lost", lost},
            {"lost_pct", sent > 0 ? lost / sent * 100 : 0},
            {"shown", shown},
            {"seconds", seconds},
            {"send_rate", sendSeconds > 0 ? sent / sendSeconds : 0},
            {"shown_rate", seconds > 0 ? shown / seconds : 0},
            {"cpu", cpu},
            {"cpu_us", shown > 0 ? cpu / shown * 1e6 : std::nan("")},
            {"core_pct", seconds > 0 ? cpu / seconds * 100 : std::nan("")},
            {"x_cpu", xCpu},
            {"core_pct_x", seconds > 0 ? (cpu + xCpu) / seconds * 100 : std::nan("")}};
}

Values MeasureTcpStream(const Receiver& receiver, double bytes,
                        const std::function<void()>& whileConnected) {
    Peers::Reset();
    Shared& shared = Peers::State();
    const bool terminal = receiver.job.empty();
    const int job = terminal ? 0 : StartReceiver(receiver);
    if (job < 0) return {};
    // StartReceiver has just seen the listener's -1 here; it must be cleared before the client
    // starts, or it could wipe out the client's port.
    shared.ready = 0;  // the client's port comes here
    const double cpuBefore = ProcessUsage().cpuSeconds;
    const int stream = Peers::Begin("stream_lines", {{"port", receiver.port}, {"bytes", bytes}});
    std::optional<Args> failed;
    const bool acknowledged = WaitUntil(
        [&] {
            // The client normally holds its connection until stop is set, so a result before that
            // means it gave up.
            if (!failed) failed = Peers::Result(stream);
            return shared.doneNs != 0 || failed.has_value();
        },
        kLimitSeconds + 5);
    if (!acknowledged || failed) {
        Problem(receiver.name + ": the stream did not finish");
        return {};
    }
    // Acknowledged means in the receiver's buffer; read means nothing left there.
    const bool read = WaitUntil(
        [&] {
            // Both ends of a loopback connection are in the table; the receiver's port as the
            // local one picks the receiver's end.
            const auto row = FindTcp(receiver.port, static_cast<unsigned>(shared.ready));
            return row && row->rxQueue == 0;
        },
        30, 1);
    const long long endNs = NowNs();
    double cpu = ProcessUsage().cpuSeconds - cpuBefore;
    if (!read) Problem(receiver.name + ": left data unread");
    // Must come before stop is set, since that lets the client close the connection.
    if (whileConnected) whileConnected();
    shared.stop = 1;
    // Once the client has closed, a receiver reading the connection sees its end and can finish,
    // so the client's result is awaited first.
    const auto result = AwaitResult(stream, 10, 5);
    const double sent = result ? Arg(*result, "sent", 0) : 0;
    if (sent != bytes) Problem(receiver.name + ": the client could not send it all");
    if (!terminal) cpu = Arg(StopReceiver(receiver, job), "cpu", std::nan(""));
    const double seconds = Seconds(shared.startNs, endNs);
    // 300,000,000 bytes in 0.25 s give an mb_s of 1,200; with 0.06 s of CPU, cpu_s_gb is 0.06 /
    // 0.3 = 0.2.
    return {{"bytes", sent},
            {"seconds", seconds},
            {"mb_s", seconds > 0 ? sent / seconds / 1e6 : 0},
            {"cpu", cpu},
            {"cpu_s_gb", sent > 0 ? cpu / (sent / 1e9) : std::nan("")}};
}

}  // namespace bench
