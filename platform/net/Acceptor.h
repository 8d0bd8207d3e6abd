// A listening socket's connections, accepted on a thread of its own and handed over to the
// window thread.
//
// The one place where the socket layer leaves its single thread, for this one job: with the
// designed backlog of 5 the kernel holds 6 connections, and clients that connect back to
// back come every ~25 us. The window thread pauses far longer than 150 us (drawing a frame
// takes milliseconds, the owner's accept handler a few hundred us), and a full queue makes
// Linux drop the handshake: that client waits a second. So this thread does nothing but
// wait for the listener and accept; everything the owner sees (its notifications, Accept
// served in arrival order) stays on the window thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ReceiveQueues.h"

namespace net {

class Acceptor {
public:
    using Connection = ConnectionQueue::Connection;

    // Starts accepting on a listening socket; nullptr with errno set if the thread or its
    // descriptors cannot be had.
    static std::unique_ptr<Acceptor> Start(int listenFd);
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
    // Until a connection waits to be handed over, an accept failed, or timeoutMs passed.
    bool Wait(int timeoutMs);

    // How long the thread rests after an accept failed for want of memory or descriptors.
    static constexpr int kRetryMs = 10;

private:
    Acceptor(int listenFd, int stopFd, int readyFd);
    void Run();
    // HandOver, and with acceptNow HandOverOrAccept.
    int Take(ConnectionQueue& queue, bool acceptNow);
    // Accepts what the kernel holds into the hand-over and tells the window thread; the
    // errno that ended it, 0 for "none left".
    int AcceptIntoHandOver();
    // Accepts what the kernel holds behind those in into. With m_lock held: whoever
    // accepts also queues, so the hand-over keeps the order of arrival.
    int AcceptPending(std::vector<Connection>& into);
    // Waits up to timeoutMs for the stop signal; true if it came.
    bool Stopped(int timeoutMs) const;

    const int m_listen;
    const int m_stop;   // an eventfd: written once to end the thread
    const int m_ready;  // an eventfd: written when connections come to an empty hand-over
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Connection> m_waiting;  // guarded by m_lock: accepted, not handed over
    int m_error = 0;                    // guarded by m_lock: how the last accept failed
    std::thread m_thread;
};

}  // namespace net
