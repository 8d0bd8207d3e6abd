/*
 * Lets a bench process run named jobs in other processes and collect their numbers. Start maps a
 * page shared by both sides, opens a SOCK_SEQPACKET pair and forks a helper, so it must come
 * before the other calls that use them. Begin sends one text message; the helper forks a child for
 * it, and that child replies straight to the bench on the same socket. Result drains whatever
 * replies have arrived into g_results and hands out the one asked for.
 */
#include "Peer.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

namespace bench {
namespace {

int g_control = -1;  // the bench's end of the socket pair to the helper
Shared* g_shared = nullptr;
int g_nextId = 1;
std::map<int, Args> g_results;

// One message: "id job name=value name=value ...".
std::string Encode(int id, const std::string& job, const Args& args) {
    std::ostringstream text;
    // Seventeen significant digits bring a double back unchanged; with the default of six, 1234567
    // would go out as 1.23457e+06 and come back as 1234570.
    text.precision(17);
    text << id << ' ' << job;
    for (const auto& [name, value] : args) text << ' ' << name << '=' << value;
    return text.str();
}

// Splits at white space and at the first '=', so names may contain neither. On false, args may be
// partly filled; both callers then drop the message.
bool Decode(const std::string& message, int& id, std::string& job, Args& args) {
    std::istringstream text(message);
    if (!(text >> id >> job)) return false;
    std::string pair;
    while (text >> pair) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) return false;
        args[pair.substr(0, equals)] = std::strtod(pair.c_str() + equals + 1, nullptr);
    }
    return true;
}

[[noreturn]] void RunJob(int fd, int id, const std::string& name, const Args& args,
                         const std::map<std::string, Job>& jobs) {
    // A forked child does not inherit this setting, so each job asks again to die with the helper.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The helper's ignored SIGCHLD is inherited; with it a job could not wait for the exit status
    // of children of its own.
    signal(SIGCHLD, SIG_DFL);
    Args result;
    const auto job = jobs.find(name);
    if (job == jobs.end())
        result["unknown_job"] = 1;
    else
        result = job->second(args, *g_shared);
    const std::string reply = Encode(id, name, result);
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Skips exit handlers and stdio buffers copied from the parent.
    _exit(0);
}

[[noreturn]] void HelperMain(int fd, const std::map<std::string, Job>& jobs) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGCHLD, SIG_IGN);  // job children are reaped by the kernel
    static char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(0);  // the bench has ended
        int id = 0;
        std::string name;
        Args args;
        if (!Decode(std::string(buffer, static_cast<size_t>(n)), id, name, args)) continue;
        if (fork() == 0) RunJob(fd, id, name, args, jobs);
    }
}

// Jobs finish in any order, so replies are filed by id until Result asks for them.
void TakeReplies() {
    static char buffer[65536];
    for (;;) {
        const ssize_t n = recv(g_control, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        int id = 0;
        std::string name;
        Args args;
        if (Decode(std::string(buffer, static_cast<size_t>(n)), id, name, args))
            g_results[id] = args;
    }
}

}  // namespace

void Peers::Start(const std::map<std::string, Job>& jobs) {
    void* page =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pair[2];
    if (page == MAP_FAILED || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("bench: peer set-up");
        std::exit(2);
    }
    g_shared = new (page) Shared;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench: fork");
        std::exit(2);
    }
    if (pid == 0) {
        // While the helper held this end too, its recv would never report that the bench has gone.
        close(pair[0]);
        HelperMain(pair[1], jobs);
    }
    close(pair[1]);
    g_control = pair[0];
}

Shared& Peers::State() { return *g_shared; }

void Peers::Reset() {
    Shared& s = *g_shared;
    s.sent = 0;
    s.received = 0;
    s.startNs = 0;
    s.doneNs = 0;
    s.ready = 0;
    s.stop = 0;
}

int Peers::Begin(const std::string& job, const Args& args) {
    const int id = g_nextId++;
    const std::string message = Encode(id, job, args);
    if (send(g_control, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
        std::perror("bench: peer request");
        std::exit(2);
    }
    return id;
}

std::optional<Args> Peers::Result(int id) {
    TakeReplies();
    const auto found = g_results.find(id);
    if (found == g_results.end()) return std::nullopt;
    Args result = found->second;
    g_results.erase(found);
    return result;
}

double Arg(const Args& args, const std::string& name, double fallback) {
    const auto found = args.find(name);
    return found == args.end() ? fallback : found->second;
}

}  // namespace bench
