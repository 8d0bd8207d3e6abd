// The readiness of every socket from one epoll descriptor behind one notifier: a wake-up
// costs what is ready, not a look at every open socket. All on the window thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

class QSocketNotifier;
struct epoll_event;

namespace net {

class SocketDispatcher;

class EventHub final : public QObject {
public:
    // The process's hub, made on first use; nullptr if epoll cannot be had.
    static EventHub* Instance();
    ~EventHub() override;

    // What the dispatcher waits for: kRead, kWrite, both or none. registered is the hub's
    // record of the socket, kept by the dispatcher (0 before the first call). False, with
    // errno set and the record unchanged, if the system cannot watch the socket.
    static constexpr uint32_t kRead = 1;
    static constexpr uint32_t kWrite = 2;
    bool Watch(SocketDispatcher& dispatcher, int fd, uint32_t wanted, uint32_t& registered);
    // The dispatcher has bytes of its own to deliver: it is called again soon, from the
    // event loop, whether its socket is ready or not.
    void Later(SocketDispatcher& dispatcher);
    // Never called again, also not by a wake-up now in progress.
    void Forget(SocketDispatcher& dispatcher, int fd, uint32_t& registered);

private:
    struct Ready {
        SocketDispatcher* dispatcher;
        uint32_t what;
    };
    using Batch = std::vector<Ready>;

    // In a record: the socket is in the epoll set.
    static constexpr uint32_t kInSet = 4;

    EventHub(int epollFd, int wakeFd);
    bool Add(int fd, epoll_event& event);
    void Dispatch();
    // Each ready socket's burst, those with bytes of their own first.
    void Turn(long long deadlineNs);
    void Run(Batch& batch, long long deadlineNs);
    void Signal();
    void Unsignal();

    const int m_epoll;
    const int m_wake;  // an eventfd, readable while the later list is not empty
    bool m_signalled = false;
    uint64_t m_turns = 0;  // turns so far
    QSocketNotifier* m_notifier;
    std::vector<SocketDispatcher*> m_later;
    std::vector<Batch*> m_running;  // batches of the wake-ups on the stack, innermost last
};

}  // namespace net
