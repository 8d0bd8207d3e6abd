// A listening socket's connections, accepted on a thread of its own and handed over to the
// window thread.
//
// The socket layer leaves the window thread for this job (as for a datagram socket's
// reader, ReceiveQueues.h): clients that connect back to back come every ~25 us, the window
// thread pauses far longer (drawing a frame takes milliseconds, the owner's accept handler
// a few hundred us), and a full kernel queue makes Linux drop the handshake: that client
// waits a second. So this thread does nothing but wait for the listener and accept;
// everything the owner sees (its notifications, Accept served in arrival order) stays on
// the window thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ReceiveQueues.h"

namespace net {

class Acceptor {
public:
    using Connection = ConnectionQueue::Connection;

    // Connections accepted and not yet taken by the owner, at most; past them the rest
    // wait in the kernel's queue.
    static constexpr size_t kMostUntaken = 4096;
    // The kernel's queue of a listener, whatever backlog the owner asks for. Linux drops the
    // handshake of a client that finds it full (where Windows refuses the client), and that
    // client waits a second for its next try. This thread runs as the operator's own, at
    // the default priority, and on a busy machine waits milliseconds for a core: hundreds of
    // back-to-back clients. The owner still sees its connections one at a time.
    static constexpr int kKernelBacklog = 1024;

    // Starts accepting on a listening socket; nullptr with errno set if the thread or its
    // descriptors cannot be had.
    static std::unique_ptr<Acceptor> Start(int listenFd, size_t mostUntaken = kMostUntaken);
    ~Acceptor();  // stops and joins the thread; closes what was never handed over
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

    // An eventfd, readable while connections wait to be handed over.
    int ReadyFd() const { return m_ready; }
    // Moves every connection accepted so far behind those in queue, in arrival order.
    void HandOver(ConnectionQueue& queue);
    // The same; if the thread has none yet, what the kernel completed since it last looked
    // is accepted now. If there is still none: the errno of the accept that failed last
    // (0 if none failed).
    int HandOverOrAccept(ConnectionQueue& queue);
    // The owner took one connection that was handed over: room for one more.
    void Taken();
    // Until a connection waits to be handed over, an accept failed, or timeoutMs passed.
    bool Wait(int timeoutMs);
    // False once the kernel reported the listener broken: it is not looked at again.
    bool Watching();

    // How long the thread rests after an accept failed for want of memory or descriptors,
    // the first time; each failure in a row doubles it, up to kLongestRestMs.
    static constexpr int kRetryMs = 10;
    static constexpr int kLongestRestMs = 1000;

private:
    Acceptor(int listenFd, int stopFd, int readyFd, int roomFd, size_t mostUntaken);
    void Run();
    // HandOver, and with acceptNow HandOverOrAccept.
    int Take(ConnectionQueue& queue, bool acceptNow);
    // Accepts what the kernel holds into the hand-over and tells the window thread; the
    // errno that ended it, 0 for "none left" (or no room left).
    int AcceptIntoHandOver();
    // Accepts what the kernel holds behind those in m_waiting, while there is room. With
    // m_lock held: whoever accepts also queues, so the hand-over keeps the order of arrival.
    int AcceptPending();
    // The listener can no longer accept: remembered, and the thread stops looking at it.
    void GiveUp(int error);
    // Waits up to timeoutMs for the stop signal; true if it came.
    bool Stopped(int timeoutMs) const;

    const int m_listen;
    const int m_stop;   // an eventfd: written once to end the thread
    const int m_ready;  // an eventfd: written when connections come to an empty hand-over
    const int m_room;   // an eventfd: written when the owner takes one from a full hand-over
    const size_t m_mostUntaken;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Connection> m_waiting;  // guarded by m_lock: accepted, not handed over
    size_t m_untaken = 0;               // guarded by m_lock: accepted, not taken by the owner
    int m_error = 0;                    // guarded by m_lock: how the last accept failed
    bool m_broken = false;              // guarded by m_lock: the listener cannot accept
    std::thread m_thread;
};

}  // namespace net
