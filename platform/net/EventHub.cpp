#include "EventHub.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "PlatformSocket.h"
#include "core/socket/Startup.h"

namespace net {
namespace {

// Sockets taken from the kernel per epoll_wait.
constexpr int kEventsPerWait = 64;
// One wake-up runs this long at most before the event loop gets its turn (each socket
// bounds its own burst as well).
constexpr auto kWakeTime = std::chrono::milliseconds(8);

EventHub* g_hub = nullptr;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t ToEpoll(uint32_t wanted) {
    return ((wanted & EventHub::kRead) ? EPOLLIN : 0u) |
           ((wanted & EventHub::kWrite) ? EPOLLOUT : 0u);
}

uint32_t FromEpoll(uint32_t events) {
    // A hang-up or an error is news for whichever side is watched.
    const bool broken = (events & (EPOLLERR | EPOLLHUP)) != 0;
    return ((events & EPOLLIN) || broken ? EventHub::kRead : 0u) |
           ((events & EPOLLOUT) || broken ? EventHub::kWrite : 0u);
}

}  // namespace

EventHub* EventHub::Instance() {
    if (g_hub != nullptr) return g_hub;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {  // no event loop to notify on
        errno = EINVAL;
        return nullptr;
    }
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) return nullptr;
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = nullptr;
    if (wakeFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wake) != 0) {
        if (wakeFd >= 0) close(wakeFd);
        close(epollFd);
        return nullptr;
    }
    g_hub = new EventHub(epollFd, wakeFd);
    g_hub->setParent(application);  // goes with the application
    return g_hub;
}

EventHub::EventHub(int epollFd, int wakeFd)
    : m_epoll(epollFd),
      m_wake(wakeFd),
      m_notifier(new QSocketNotifier(epollFd, QSocketNotifier::Read, this)) {
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Dispatch(); });
}

EventHub::~EventHub() {
    g_hub = nullptr;
    delete m_notifier;
    close(m_wake);
    close(m_epoll);
}

// A socket stays in the set from its first wish until Forget: a change is then a
// modification, which needs no memory of the system, so only the first one can fail.
bool EventHub::Watch(SocketDispatcher& dispatcher, int fd, uint32_t wanted, uint32_t& registered) {
    const bool inSet = (registered & kInSet) != 0;
    if (inSet ? (registered & ~kInSet) == wanted : wanted == 0) return true;
    epoll_event event{};
    // Nothing wanted: edge-triggered on nothing, as epoll reports hang-ups even then (once
    // each, instead of on every wake-up).
    event.events = wanted == 0 ? EPOLLET : ToEpoll(wanted);
    event.data.ptr = &dispatcher;
    if (!inSet) {
        if (!Add(fd, event)) return false;
    } else if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) != 0) {
        // The set no longer knew the descriptor: it goes in again.
        if (errno != ENOENT || !Add(fd, event)) return false;
    }
    registered = kInSet | wanted;
    return true;
}

bool EventHub::Add(int fd, epoll_event& event) {
    if (const int fault = platform::TakeWatchFault()) {
        errno = fault;
        return false;
    }
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0) return true;
    // The set knew the descriptor already (a number used again): it is changed instead.
    return errno == EEXIST && epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) == 0;
}

void EventHub::Forget(SocketDispatcher& dispatcher, int fd, uint32_t& registered) {
    if (registered & kInSet) epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    registered = 0;
    if (dispatcher.queuedLater) {
        dispatcher.queuedLater = false;
        m_later.erase(std::remove(m_later.begin(), m_later.end(), &dispatcher), m_later.end());
    }
    for (Batch* batch : m_running)
        for (Ready& ready : *batch)
            if (ready.dispatcher == &dispatcher) ready.dispatcher = nullptr;
}

void EventHub::Later(SocketDispatcher& dispatcher) {
    if (!dispatcher.queuedLater) {
        dispatcher.queuedLater = true;
        m_later.push_back(&dispatcher);
    }
    Signal();
}

void EventHub::Signal() {
    if (m_signalled) return;
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) == sizeof one) m_signalled = true;
}

void EventHub::Unsignal() {
    if (!m_signalled) return;
    uint64_t value = 0;
    if (read(m_wake, &value, sizeof value) == sizeof value || errno == EAGAIN) m_signalled = false;
}

// Turns run back to back while sockets have bytes of their own left and time is left: the
// event loop's own pass comes once per wake-up, not once per burst.
void EventHub::Dispatch() {
    const long long deadline =
        NowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(kWakeTime).count();
    do {
        Turn(deadline);
    } while (!m_later.empty() && NowNs() < deadline);
    // The wake-up stays signalled while some have bytes of their own left, so that turns
    // back to back cost no signal each.
    if (m_later.empty()) Unsignal();
}

void EventHub::Turn(long long deadlineNs) {
    const uint64_t turn = ++m_turns;
    // Those with bytes of their own have waited since the last turn: they come first, and
    // each socket has one burst per turn.
    Batch batch;
    batch.reserve(m_later.size() + kEventsPerWait);
    for (SocketDispatcher* dispatcher : m_later) {
        dispatcher->queuedLater = false;
        dispatcher->laterTurn = turn;
        batch.push_back({dispatcher, kRead});
    }
    m_later.clear();
    epoll_event events[kEventsPerWait];
    const int count = epoll_wait(m_epoll, events, kEventsPerWait, 0);
    for (int i = 0; i < count; ++i) {
        auto* dispatcher = static_cast<SocketDispatcher*>(events[i].data.ptr);
        if (dispatcher == nullptr) continue;  // the later list, taken above
        uint32_t what = FromEpoll(events[i].events);
        if (dispatcher->laterTurn == turn) what &= ~kRead;
        if (what != 0) batch.push_back({dispatcher, what});
    }
    Run(batch, deadlineNs);
}

void EventHub::Run(Batch& batch, long long deadlineNs) {
    m_running.push_back(&batch);
    size_t next = 0;
    for (; next < batch.size() && NowNs() < deadlineNs; ++next) {
        const Ready ready = batch[next];
        if (ready.dispatcher != nullptr) ready.dispatcher->OnReady(ready.what);
    }
    m_running.pop_back();
    // Out of time: those left read first on the next turn (writes are reported again).
    std::vector<SocketDispatcher*> waited;
    for (; next < batch.size(); ++next) {
        SocketDispatcher* dispatcher = batch[next].dispatcher;
        if (dispatcher == nullptr || (batch[next].what & kRead) == 0) continue;
        if (dispatcher->queuedLater)
            m_later.erase(std::remove(m_later.begin(), m_later.end(), dispatcher), m_later.end());
        dispatcher->queuedLater = true;
        waited.push_back(dispatcher);
    }
    if (waited.empty()) return;
    m_later.insert(m_later.begin(), waited.begin(), waited.end());
    Signal();
}

}  // namespace net
