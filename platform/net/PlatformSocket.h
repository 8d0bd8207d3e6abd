// One open socket of a CAsyncSocket, and the dispatcher that turns its readiness into the
// owner's notifications on the event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "Acceptor.h"
#include "EventHub.h"
#include "core/socket/SocketState.h"
#include "ReceiveQueues.h"
#include "SocketLayer.h"

namespace net {

class SocketDispatcher;

}  // namespace net

struct PlatformSocket : platform::SocketState {
    PlatformSocket(CAsyncSocket& owner, int fd, int type, long events);
    ~PlatformSocket();  // stops every notification; the caller closes the fd

    // Takes a role and watches what it is notified of; false (errno set) if the system
    // cannot watch the socket.
    bool Become(net::SocketRole newRole);
    // Listening: connections are accepted from now on, by a thread of their own. False
    // (errno set) if that cannot start.
    bool StartAccepting();
    // A listener that cannot be heard of takes no connections either.
    void StopAccepting() { acceptor.reset(); }
    // What the event loop watches for this socket's notifications: for a listener the
    // acceptor's signal, for a datagram socket read by a thread of its own the reader's,
    // else the socket.
    int WatchedFd() const {
        return acceptor ? acceptor->ReadyFd() : reader ? reader->ReadyFd() : fd;
    }
    // A read call (Receive, ReceiveFrom, Accept): the pending notification is consumed and
    // reading paused because a handler left it unconsumed resumes. False (error set) if the
    // socket cannot be watched again: the call fails.
    bool MarkRead() {
        reading.Consume();
        return !reading.Paused() || ResumeRead();
    }
    bool ResumeRead();
    // False (errno set) if the system cannot watch the socket.
    bool WatchWrite(bool on);
    // On write readiness: writes queued stream output. True while the owner must not hear
    // of room yet: bytes remain (write stays watched) or the write failed (the queue is
    // dropped; the read side reports the end of the connection).
    bool WriteQueuedOutput();

    // A datagram socket read by a thread of its own; false if none could be started (it is
    // then read on the window's thread).
    bool StartReader();
    // A burst of read notifications begins.
    void BeginReadBurst() {
        if (reader) reader->Looking();
    }

    // The read calls, served from what was read ahead and otherwise from the kernel.
    int ReadDatagram(void* buffer, int length, int flags, sockaddr_in* from);
    int ReadStream(void* buffer, int length, int flags);
    // SOCKET_ERROR with WSAEWOULDBLOCK if no connection waits.
    int TakeConnection(sockaddr_in& peer);
    // Until a connection waits (or accepting failed), at most timeoutMs; false on timeout.
    bool WaitForConnection(int timeoutMs);
    // Until a datagram or stream data waits, at most timeoutMs; false on timeout.
    bool WaitForData(int timeoutMs);

    // Reading ahead: true if something is there for the next read call (for a stream,
    // its end too).
    bool DatagramReady();
    bool StreamReady();
    bool ConnectionReady();
    bool HasReadAhead();
    // Every byte before the stream's end was taken: the end is next, with this error (0
    // for the peer's orderly close).
    bool OnlyEndLeft() const { return streamEnded && stream.Empty(); }
    int StreamEndError() const { return streamEndError; }

    const int fd;

private:
    net::SocketDispatcher* dispatcher = nullptr;

    // Read ahead of the owner, by role.
    std::unique_ptr<net::DatagramReader> reader;   // a datagram socket's, while it is read
    std::unique_ptr<net::DatagramRing> datagrams;  // without a reader
    net::StreamBuffer stream;
    bool streamEnded = false;  // the kernel reported the end behind the bytes in stream
    int streamEndError = 0;    // 0 for the peer's orderly close
    net::ConnectionQueue connections;      // handed over, not yet taken
    std::unique_ptr<net::Acceptor> acceptor;  // a listener's
};

namespace net {

// Lives as long as the socket, or, when the socket goes away inside one of its handlers,
// until that handler has returned; it never touches the socket after it is detached.
class SocketDispatcher final : public QObject {
public:
    explicit SocketDispatcher(PlatformSocket& socket);

    // False (errno set, nothing changed) if the system cannot watch the socket.
    bool WatchRead(bool on);
    bool WatchWrite(bool on);
    void PauseRead();
    // Bytes were read ahead: deliver them even though the kernel has no news.
    void DeliverLater();
    // The socket is going away: no more notifications, and the dispatcher deletes itself.
    void Detach();
    // From the hub: the socket is readable and/or writable (EventHub::kRead, kWrite).
    void OnReady(uint32_t what);

    // The hub's: on its list of those to deliver later; the turn that last delivered so.
    bool queuedLater = false;
    uint64_t laterTurn = 0;

private:
    class Activation;

    EventHub* Hub();
    bool UpdateWatch();
    void OnReadable();
    void OnWritable();
    // Datagrams or connections, one notification each while the handler reads.
    void DeliverReadAhead(bool (PlatformSocket::*ready)(), void (CAsyncSocket::*handler)(int));
    void DeliverStream();
    void FinishConnect();
    void NotifyClose(int errorCode);
    // Calls the handler; false if the socket was closed or deleted meanwhile.
    bool Notify(void (CAsyncSocket::*handler)(int), int errorCode);
    bool NotifyRead(void (CAsyncSocket::*handler)(int));
    // After a burst: what is still read ahead comes on the next turn.
    void FinishBurst();

    PlatformSocket* m_socket;
    QPointer<EventHub> m_hub;
    bool m_readOn = false;
    bool m_writeOn = false;
    uint32_t m_registered = 0;  // the hub's record of this socket
    int m_activeDepth = 0;      // handlers of this dispatcher now on the stack
};

}  // namespace net
