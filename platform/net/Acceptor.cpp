#include "Acceptor.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "SocketIo.h"

namespace net {
namespace {

// Descriptors the table holds before the thread starts (see GrowDescriptorTable).
constexpr int kPreparedFiles = 4096;

// Takes one waiting connection and closes it, when the process has no descriptor left: a
// connection the kernel holds is then still taken, instead of being reported again forever.
// It runs on a short thread whose descriptor table is its own and holds only the listener,
// so the free number accept needs is there whatever the other threads open meanwhile. A
// bare thread: nothing on its way may need a descriptor of the full table.
void* RefuseOnOwnTable(void* listenFdAddress) {
    const int listenFd = *static_cast<const int*>(listenFdAddress);
    const auto listen = static_cast<unsigned>(listenFd);
    if (listen > 0 && close_range(0, listen - 1, CLOSE_RANGE_UNSHARE) != 0) return nullptr;
    if (close_range(listen + 1, ~0u, listen > 0 ? 0 : CLOSE_RANGE_UNSHARE) != 0) return nullptr;
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    close(fd);
    return listenFdAddress;
}

bool RefuseOne(int listenFd) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RefuseOnOwnTable, &listenFd) != 0) return false;
    void* refused = nullptr;
    pthread_join(thread, &refused);
    return refused != nullptr;
}

bool ConnectionWaits(int listenFd) {
    pollfd entry{listenFd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

// Descriptors at or above this number would eat into the reserve.
int ReserveStart() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 30;
    const int files = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 30));
    return files - ConnectionQueue::ReservedFiles(files);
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

// The handshake of this one connection failed after the kernel completed it: the next one
// may be fine (accept(2) asks to treat these as "try again").
bool IsLostConnection(int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENOPROTOOPT:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET: return true;
    default: return false;
    }
}

// The socket cannot accept at all (closed, not listening, shut down).
bool IsBrokenListener(int error) {
    return error == EBADF || error == EINVAL || error == ENOTSOCK || error == EOPNOTSUPP;
}

}  // namespace

std::unique_ptr<Acceptor> Acceptor::Start(int listenFd, size_t mostUntaken) {
    GrowDescriptorTable(listenFd);
    int fds[3] = {-1, -1, -1};
    for (int& fd : fds) {
        fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd >= 0) continue;
        const int error = errno;
        for (const int made : fds)
            if (made >= 0) close(made);
        errno = error;
        return nullptr;
    }
    std::unique_ptr<Acceptor> acceptor(
        new Acceptor(listenFd, fds[0], fds[1], fds[2], std::max<size_t>(mostUntaken, 1)));
    try {
        // At the default priority, as the owner runs: it needs no more than a prompt wake-up.
        acceptor->m_thread = std::thread([raw = acceptor.get()] { raw->Run(); });
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return nullptr;  // the destructor closes the eventfds; there is no thread to join
    }
    return acceptor;
}

Acceptor::Acceptor(int listenFd, int stopFd, int readyFd, int roomFd, size_t mostUntaken)
    : m_listen(listenFd),
      m_stop(stopFd),
      m_ready(readyFd),
      m_room(roomFd),
      m_mostUntaken(mostUntaken) {}

Acceptor::~Acceptor() {
    if (m_thread.joinable()) {
        SignalEvent(m_stop);
        m_thread.join();
    }
    for (const Connection& connection : m_waiting) close(connection.fd);
    close(m_room);
    close(m_ready);
    close(m_stop);
}

void Acceptor::HandOver(ConnectionQueue& queue) { Take(queue, false); }

int Acceptor::HandOverOrAccept(ConnectionQueue& queue) { return Take(queue, true); }

int Acceptor::Take(ConnectionQueue& queue, bool acceptNow) {
    // Read before the hand-over: a connection that comes after it signals again.
    DrainEvent(m_ready);
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_waiting.empty() && acceptNow && !m_broken) m_error = AcceptPending();
    if (m_waiting.empty()) return m_error;
    queue.Append(std::exchange(m_waiting, {}));
    return 0;
}

void Acceptor::Taken() {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_untaken == 0) return;
    if (m_untaken-- == m_mostUntaken) SignalEvent(m_room);
}

bool Acceptor::Wait(int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [this] { return !m_waiting.empty() || m_error != 0; });
}

bool Acceptor::Watching() {
    const std::lock_guard<std::mutex> hold(m_lock);
    return !m_broken;
}

void Acceptor::Run() {
    int restMs = 0;  // after the last failed accept
    for (;;) {
        bool room = false;
        bool broken = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            room = m_untaken < m_mostUntaken;
            broken = m_broken;
        }
        // While the hand-over is full the connections stay in the kernel's queue.
        pollfd entries[2] = {{m_stop, POLLIN, 0}, {room ? m_listen : m_room, POLLIN, 0}};
        const int ready = poll(entries, broken ? 1 : 2, -1);
        if (ready < 0) {
            if (errno != EINTR && Stopped(kRetryMs)) return;
            continue;
        }
        if (entries[0].revents != 0) return;
        const short news = broken ? 0 : entries[1].revents;
        if (news == 0) continue;
        if (!room) {
            DrainEvent(m_room);
            continue;
        }
        if (news & POLLNVAL) {
            GiveUp(EBADF);
            continue;
        }
        int error = AcceptIntoHandOver();
        // An error the listener reports without a connection to fail: taken, and rested on.
        if (error == 0 && (news & POLLERR)) {
            socklen_t length = sizeof error;
            if (getsockopt(m_listen, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
        if (error == 0) {
            restMs = 0;
            continue;
        }
        if (IsBrokenListener(error)) {
            GiveUp(error);
            continue;
        }
        // The kernel still reports what could not be taken: rest, longer each time in a row.
        restMs = restMs == 0 ? kRetryMs : std::min(restMs * 2, kLongestRestMs);
        if (Stopped(restMs)) return;
    }
}

void Acceptor::GiveUp(int error) {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_broken = true;
        m_error = error;
    }
    m_arrived.notify_all();
}

int Acceptor::AcceptIntoHandOver() {
    bool signal = false;
    int error = 0;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const bool wasEmpty = m_waiting.empty();
        error = m_error = AcceptPending();
        // A hand-over that is not empty was signalled already and takes these along.
        signal = wasEmpty && !m_waiting.empty();
    }
    m_arrived.notify_all();
    if (signal) SignalEvent(m_ready);
    return error;
}

int Acceptor::AcceptPending() {
    const int reserveStart = ReserveStart();
    while (m_untaken < m_mostUntaken) {
        Connection connection{};
        socklen_t length = sizeof connection.peer;
        connection.fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&connection.peer), &length,
                                SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection.fd < 0) {
            const int error = errno;
            if (IsLostConnection(error)) continue;
            if (error == EMFILE || error == ENFILE) {
                // Told before the kernel looks for a connection: there may be none to refuse.
                if (!ConnectionWaits(m_listen)) return 0;
                if (RefuseOne(m_listen)) continue;
            }
            return error == EAGAIN || error == EWOULDBLOCK ? 0 : error;
        }
        // So that the rest of the program still has descriptors to work with.
        if (connection.fd >= reserveStart) {
            close(connection.fd);
            continue;
        }
        m_waiting.push_back(connection);
        ++m_untaken;
    }
    return 0;
}

bool Acceptor::Stopped(int timeoutMs) const {
    pollfd entry{m_stop, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace net
