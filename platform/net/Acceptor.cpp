#include "Acceptor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace net {
namespace {

// Connections taken from the kernel before they are handed over, however fast they come.
constexpr int kMostPerBatch = 4096;
// Descriptors the table holds before the thread starts (see GrowDescriptorTable).
constexpr int kPreparedFiles = 4096;

// Kept open to be given up when the process has no descriptor left: a connection the
// kernel holds is then still taken (and closed), instead of being reported again forever.
// Shared by the acceptors of every listener.
std::mutex g_spareLock;
int g_spareFd = -1;

void KeepSpare() {
    if (g_spareFd < 0) g_spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Takes one waiting connection with the spare descriptor and closes it; false if none could.
bool RefuseWithSpare(int listenFd) {
    const std::lock_guard<std::mutex> hold(g_spareLock);
    if (g_spareFd < 0) {
        KeepSpare();
        return false;
    }
    close(g_spareFd);
    g_spareFd = -1;
    const int refused = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (refused >= 0) close(refused);
    KeepSpare();
    return refused >= 0;
}

// Descriptors at or above this number would eat into the reserve.
int ReserveStart() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 30;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 30)) -
           ConnectionQueue::kReservedFiles;
}

// Growing the descriptor table of a process with threads waits for the kernel's RCU grace
// period (15-50 ms measured): during a burst of clients that stalls the accepts each time
// the table doubles. The kernel never shrinks it, so it is grown once, now.
void GrowDescriptorTable(int fd) {
    const int top = std::min(ReserveStart(), kPreparedFiles) - 1;
    if (top <= fd) return;
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, top);
    if (high >= 0) close(high);
}

// Woken by every connection, the thread must run at once: at the default priority a
// wake-up here waited for milliseconds behind busy threads (the window's among them), time
// in which back-to-back clients overflow the kernel's queue. The lowest real-time priority
// where the process may have it; the thread only ever waits or accepts, and a flood is
// bounded by the kernel's real-time throttling. Without the right it runs as it is.
// Set from here, so that it holds before the thread first runs.
void RunPromptly(std::thread& thread) {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &priority);
}

}  // namespace

std::unique_ptr<Acceptor> Acceptor::Start(int listenFd) {
    GrowDescriptorTable(listenFd);
    {
        const std::lock_guard<std::mutex> hold(g_spareLock);
        KeepSpare();
    }
    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int readyFd = stopFd >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (readyFd < 0) {
        const int error = errno;
        if (stopFd >= 0) close(stopFd);
        errno = error;
        return nullptr;
    }
    std::unique_ptr<Acceptor> acceptor(new Acceptor(listenFd, stopFd, readyFd));
    try {
        acceptor->m_thread = std::thread([raw = acceptor.get()] { raw->Run(); });
        RunPromptly(acceptor->m_thread);
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return nullptr;  // the destructor closes the eventfds; there is no thread to join
    }
    return acceptor;
}

Acceptor::Acceptor(int listenFd, int stopFd, int readyFd)
    : m_listen(listenFd), m_stop(stopFd), m_ready(readyFd) {}

Acceptor::~Acceptor() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        while (write(m_stop, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (const Connection& connection : m_waiting) close(connection.fd);
    close(m_ready);
    close(m_stop);
}

void Acceptor::HandOver(ConnectionQueue& queue) { Take(queue, false); }

int Acceptor::HandOverOrAccept(ConnectionQueue& queue) { return Take(queue, true); }

int Acceptor::Take(ConnectionQueue& queue, bool acceptNow) {
    // Read before the hand-over: a connection that comes after it signals again.
    uint64_t count = 0;
    while (read(m_ready, &count, sizeof count) < 0 && errno == EINTR) {
    }
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_waiting.empty() && acceptNow) m_error = AcceptPending(m_waiting);
    if (m_waiting.empty()) return m_error;
    queue.Append(std::exchange(m_waiting, {}));
    return 0;
}

bool Acceptor::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [this] { return !m_waiting.empty() || m_error != 0; });
}

void Acceptor::Run() {
    for (;;) {
        pollfd entries[2] = {{m_stop, POLLIN, 0}, {m_listen, POLLIN, 0}};
        const int ready = poll(entries, 2, -1);
        if (ready < 0 && errno != EINTR) {
            if (Stopped(kRetryMs)) return;
            continue;
        }
        if (entries[0].revents != 0) return;
        if (entries[1].revents == 0) continue;
        // The kernel still reports a connection that could not be taken: rest a while.
        if (AcceptIntoHandOver() != 0 && Stopped(kRetryMs)) return;
    }
}

int Acceptor::AcceptIntoHandOver() {
    bool signal = false;
    int error = 0;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const bool wasEmpty = m_waiting.empty();
        error = m_error = AcceptPending(m_waiting);
        // A hand-over that is not empty was signalled already and takes these along.
        signal = wasEmpty && !m_waiting.empty();
    }
    m_arrived.notify_all();
    if (signal) {
        const uint64_t one = 1;
        while (write(m_ready, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    return error;
}

int Acceptor::AcceptPending(std::vector<Connection>& into) {
    const int reserveStart = ReserveStart();
    for (int taken = 0; taken < kMostPerBatch; ++taken) {
        Connection connection{};
        socklen_t length = sizeof connection.peer;
        connection.fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&connection.peer), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection.fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            if ((error == EMFILE || error == ENFILE) && RefuseWithSpare(m_listen)) continue;
            return error == EAGAIN || error == EWOULDBLOCK ? 0 : error;
        }
        // So that the rest of the program still has descriptors to work with.
        if (connection.fd >= reserveStart) {
            close(connection.fd);
            continue;
        }
        into.push_back(connection);
    }
    return 0;
}

bool Acceptor::Stopped(int timeoutMs) const {
    pollfd entry{m_stop, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace net
