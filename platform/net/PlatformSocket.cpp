/*
 * Carries readiness from the hub to the owner's handlers and serves the read calls those handlers
 * make. OnReady leads to a burst: input is read ahead into the socket's buffers, a handler is
 * called, and its read call takes from those buffers. A handler that returns without reading
 * pauses the read watch until ResumeRead. A handler may also destroy the socket, which sets the
 * dispatcher's m_socket to null, so code after a handler call goes on only once Notify, NotifyRead
 * or m_socket says the socket is still there.
 */
#include "PlatformSocket.h"

#include <poll.h>

#include <cerrno>
#include <utility>

#include "SocketIo.h"
#include "core/DispatchSource.h"
#include "core/socket/Burst.h"

PlatformSocket::PlatformSocket(CAsyncSocket& socketOwner, int socketFd, int socketType,
                               long eventMask)
    : SocketState(socketOwner, socketType, eventMask), fd(socketFd) {}

PlatformSocket::~PlatformSocket() {
    // Detach asks WatchedFd, which looks at acceptor and reader; here in the body both members
    // still exist.
    if (dispatcher != nullptr) dispatcher->Detach();
}

// The role is set first because WatchRead asks HasReadAhead, which goes by role. The hub registers
// whatever WatchedFd gives at that moment, so a listener's StartAccepting has to come before this
// call. A socket with nothing to watch gets no dispatcher.
bool PlatformSocket::Become(net::SocketRole newRole) {
    using net::SocketRole;
    SetRole(newRole);
    reading.Resume();
    bool watchRead = false;
    bool watchWrite = false;
    switch (newRole) {
    case SocketRole::Datagram:
        watchRead = (events & FD_READ) != 0;
        if (watchRead) StartReader();  // before the watch: it watches the reader
        break;
    case SocketRole::Listener: watchRead = (events & FD_ACCEPT) != 0; break;
    case SocketRole::Connection: watchRead = (events & (FD_READ | FD_CLOSE)) != 0; break;
    // Watched whatever the event mask says: write readiness ends the attempt, well or badly, and
    // FinishConnect has to change the role either way.
    case SocketRole::Connecting: watchWrite = true; break;
    case SocketRole::Unconnected: break;
    }
    if ((watchRead || watchWrite) && dispatcher == nullptr)
        dispatcher = new net::SocketDispatcher(*this);
    if (dispatcher == nullptr) return true;
    return dispatcher->WatchRead(watchRead) && dispatcher->WatchWrite(watchWrite);
}

bool PlatformSocket::StartAccepting() {
    if (acceptor) return true;  // listening already
    acceptor = net::Acceptor::Start(fd);
    return acceptor != nullptr;
}

bool PlatformSocket::StartReader() {
    if (!reader) reader = std::make_unique<net::DatagramReader>(fd);
    if (reader->Running()) return true;
    // A reader that does not run is dropped, so a non-null reader can stand for a running one in
    // WatchedFd, ReadDatagram and DatagramReady.
    reader.reset();
    return false;
}

bool PlatformSocket::ResumeRead() {
    // The watch comes before Resume: if it fails, the pause stays and the next read call tries
    // again. After the end was reported there is nothing left to watch.
    if (dispatcher != nullptr && !reading.Ended() && !dispatcher->WatchRead(true)) {
        net::SetLastErrorFromErrno();
        return false;
    }
    reading.Resume();
    return true;
}

bool PlatformSocket::WatchWrite(bool on) {
    if (on && dispatcher == nullptr) dispatcher = new net::SocketDispatcher(*this);
    return dispatcher == nullptr || dispatcher->WatchWrite(on);
}

bool PlatformSocket::WriteQueuedOutput() {
    // False for an empty queue as well, which lets OnWritable go on to finish a connect or call
    // OnSend.
    if (output.Empty()) return false;
    if (net::WriteQueued(output, fd) != 0) {
        output.Clear();
        WatchWrite(false);
        return true;
    }
    return !output.Empty();
}

// ---------------------------------------------------------------- reading ahead

int PlatformSocket::ReadDatagram(void* buffer, int length, int flags, sockaddr_in* from) {
    const bool peek = (flags & MSG_PEEK) != 0;
    if ((flags & MSG_OOB) == 0) {
        if (reader) return reader->Take(buffer, length, peek, from);
        // What was read ahead is older than what the kernel still holds, so it goes first to keep
        // the order of arrival.
        if (datagrams && !datagrams->Empty()) return datagrams->Take(buffer, length, peek, from);
    }
    return net::ReadDatagram(fd, buffer, length, flags, from);
}

int PlatformSocket::ReadStream(void* buffer, int length, int flags) {
    // Out-of-band bytes, and sockets not connected, are the kernel's business.
    if ((flags & MSG_OOB) != 0 || length <= 0 || Role() != net::SocketRole::Connection) {
        const ssize_t received = recv(fd, buffer, static_cast<size_t>(length),
                                      MSG_DONTWAIT | (flags & net::kReceiveFlags));
        if (received < 0) return net::SetLastErrorFromErrno();
        return static_cast<int>(received);
    }
    // StreamReady asks the kernel only when the buffer is empty. If the peer sends 10 bytes and
    // closes, a read with room for more returns 10, the next one finds the end and returns 0, and
    // so do later ones.
    if (!StreamReady()) return platform::FailSocketCall(WSAEWOULDBLOCK);
    if (!stream.Empty()) return stream.Take(buffer, length, (flags & MSG_PEEK) != 0);
    if (streamEndError == 0) return 0;  // the peer has closed
    return platform::FailSocketCall(streamEndError);
}

int PlatformSocket::TakeConnection(sockaddr_in& peer) {
    if (!acceptor) return platform::FailSocketCall(WSAEINVAL);  // not listening
    // The acceptor's error counts only if the queue is still empty afterwards; a connection that
    // did arrive is returned first.
    const int error = connections.Empty() ? acceptor->HandOverOrAccept(connections) : 0;
    if (connections.Empty()) return platform::FailSocketCall(error != 0 ? net::ToWsaError(error) : WSAEWOULDBLOCK);
    const net::ConnectionQueue::Connection connection = connections.Take();
    acceptor->Taken();
    peer = connection.peer;
    return connection.fd;
}

bool PlatformSocket::DatagramReady() {
    if (reader) return reader->Waiting();
    if (!datagrams) datagrams = std::make_unique<net::DatagramRing>();
    return !datagrams->Empty() || datagrams->Fill(fd);
}

bool PlatformSocket::StreamReady() {
    if (stream.Empty() && !streamEnded) {
        const long received = stream.Fill(fd);
        if (received == 0) {
            streamEnded = true;
        } else if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // The end is remembered, so the kernel is not asked again. The error is converted now
            // because errno will have changed by the time the end is delivered.
            streamEnded = true;
            streamEndError = net::ToWsaError(errno);
        }
    }
    return !stream.Empty() || streamEnded;
}

bool PlatformSocket::WaitForConnection(int timeoutMs) {
    return !connections.Empty() || (acceptor && acceptor->Wait(timeoutMs));
}

bool PlatformSocket::WaitForData(int timeoutMs) {
    if (reader) return reader->WaitForDatagram(timeoutMs);
    return net::WaitReady(fd, POLLIN, timeoutMs);
}

bool PlatformSocket::ConnectionReady() {
    if (connections.Empty() && acceptor) acceptor->HandOver(connections);
    return !connections.Empty();
}

// Looks only at what is already here and, unlike the Ready methods, fills nothing. A stream's end
// counts until NotifyClose has marked it as reported.
bool PlatformSocket::HasReadAhead() {
    switch (Role()) {
    case net::SocketRole::Datagram:
        return reader ? reader->Waiting() : datagrams && !datagrams->Empty();
    case net::SocketRole::Listener: return !connections.Empty();
    case net::SocketRole::Connection: return !stream.Empty() || (streamEnded && !reading.Ended());
    default: return false;
    }
}

namespace net {

// Counts the dispatcher's handlers on the stack; the last one out deletes a detached
// dispatcher (later: it may be inside a wake-up of the hub).
class SocketDispatcher::Activation {
public:
    explicit Activation(SocketDispatcher& dispatcher) : m_dispatcher(dispatcher) {
        ++m_dispatcher.m_activeDepth;
    }
    ~Activation() {
        // With a nested event loop in a handler the depth can be 2. If the socket goes away in the
        // inner one, leaving that gives 1 and deletes nothing; the outer one reaches 0 and does.
        if (--m_dispatcher.m_activeDepth == 0 && m_dispatcher.m_socket == nullptr)
            m_dispatcher.deleteLater();
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

private:
    SocketDispatcher& m_dispatcher;
};

SocketDispatcher::SocketDispatcher(PlatformSocket& socket) : m_socket(&socket) {}

EventHub* SocketDispatcher::Hub() {
    // The pointer turns null when the hub is destroyed. With the old record kept, Watch could find
    // the wish already registered and return true without adding the socket.
    if (m_hub.isNull()) {
        m_hub = EventHub::Instance();
        m_registered = 0;  // a new hub knows nothing of this socket
    }
    return m_hub.data();
}

bool SocketDispatcher::UpdateWatch() {
    const uint32_t wanted = (m_readOn ? EventHub::kRead : 0u) | (m_writeOn ? EventHub::kWrite : 0u);
    EventHub* hub = Hub();
    // Without a hub nothing is watched, so switching everything off still succeeds.
    if (hub == nullptr) return wanted == 0;  // errno from the hub's start
    return hub->Watch(*this, m_socket->WatchedFd(), wanted, m_registered);
}

bool SocketDispatcher::WatchRead(bool on) {
    // The flag changes first because UpdateWatch builds the mask from both flags; on failure it
    // goes back, so the flags match what the hub has.
    const bool was = std::exchange(m_readOn, on);
    if (!UpdateWatch()) {
        m_readOn = was;
        return false;
    }
    if (on && m_socket->HasReadAhead()) DeliverLater();
    return true;
}

bool SocketDispatcher::WatchWrite(bool on) {
    const bool was = std::exchange(m_writeOn, on);
    if (UpdateWatch()) return true;
    m_writeOn = was;
    return false;
}

void SocketDispatcher::PauseRead() {
    // MarkRead looks for this mark; with the watch merely switched off, a read call would not
    // switch it on again.
    m_socket->reading.Pause();
    WatchRead(false);
}

void SocketDispatcher::DeliverLater() {
    if (EventHub* hub = Hub()) hub->Later(*this);
}

// Uses the stored hub pointer, as Hub() might create a hub just to forget the socket. Outside a
// handler the dispatcher is gone on return; inside one, the last Activation deletes it.
void SocketDispatcher::Detach() {
    // Out of the hub before the fd closes, so it never reports it again.
    if (EventHub* hub = m_hub.data()) hub->Forget(*this, m_socket->WatchedFd(), m_registered);
    m_socket = nullptr;
    if (m_activeDepth == 0) delete this;
}

void SocketDispatcher::OnReady(uint32_t what) {
    if (m_socket == nullptr) return;
    Activation active(*this);
    // Either may have been switched off since the hub heard of it.
    if ((what & EventHub::kRead) && m_readOn) OnReadable();
    // The read handler may have destroyed the socket or switched writing off, so both are looked
    // at again.
    if (m_socket != nullptr && (what & EventHub::kWrite) && m_writeOn) OnWritable();
}

void SocketDispatcher::OnReadable() {
    // A nested event loop inside a read handler that has not read yet: wait for its read.
    if (m_socket->reading.HandlerUnread()) {
        PauseRead();
        return;
    }
    switch (m_socket->Role()) {
    case SocketRole::Datagram:
        m_socket->BeginReadBurst();
        DeliverReadAhead(&PlatformSocket::DatagramReady, &CAsyncSocket::OnReceive);
        break;
    case SocketRole::Listener:
        DeliverReadAhead(&PlatformSocket::ConnectionReady, &CAsyncSocket::OnAccept);
        break;
    case SocketRole::Connection: DeliverStream(); break;
    // No read notification belongs to these roles; left watched, the descriptor would be reported
    // on every wake-up.
    default: PauseRead(); break;
    }
}

void SocketDispatcher::OnWritable() {
    // Queued output goes first; the owner hears of room only once all of it is written.
    if (m_socket->WriteQueuedOutput()) return;
    // A socket with room is reported writable on every wake-up, so the watch goes off. It does so
    // before the handlers run, because a send in OnSend may queue output and switch it on again.
    WatchWrite(false);
    if (m_socket->Role() == SocketRole::Connecting) {
        FinishConnect();
        return;
    }
    if (m_socket->events & FD_WRITE) Notify(&CAsyncSocket::OnSend, 0);
}

// Three waiting datagrams and a handler that takes one per call give three notifications within a
// burst's limits; the fourth look finds nothing and returns with the watch still on. Running into
// a limit leads to FinishBurst instead.
void SocketDispatcher::DeliverReadAhead(bool (PlatformSocket::*ready)(),
                                        void (CAsyncSocket::*handler)(int)) {
    const net::Burst burst;
    for (int delivered = 0; delivered < kBurstCount; ++delivered) {
        if (!(m_socket->*ready)()) return;
        // Until the handler reads, what waits is not notified again.
        if (!NotifyRead(handler)) return;
        if (m_socket->reading.Unconsumed()) {
            PauseRead();
            return;
        }
        if (burst.TimeUp(delivered)) break;
    }
    FinishBurst();
}

// The handler is called again while bytes remain: with 100 buffered and 40 taken per call, it
// hears three times, if the burst's limits allow. The close is reported only after the last byte
// was taken.
void SocketDispatcher::DeliverStream() {
    const net::Burst burst;
    for (int delivered = 0; delivered < kBurstCount; ++delivered) {
        if (!m_socket->StreamReady()) return;
        if (m_socket->OnlyEndLeft()) {
            NotifyClose(m_socket->StreamEndError());
            return;
        }
        // The owner wants only the close, yet bytes stand before it: reading waits until a read
        // call takes them.
        if ((m_socket->events & FD_READ) == 0) {
            PauseRead();
            return;
        }
        if (!NotifyRead(&CAsyncSocket::OnReceive)) return;
        if (m_socket->reading.Unconsumed()) {
            PauseRead();
            return;
        }
        if (burst.TimeUp(delivered)) break;
    }
    FinishBurst();
}

void SocketDispatcher::FinishBurst() {
    // Input already moved out of the kernel no longer makes the descriptor readable, so the later
    // list has to bring the next turn.
    if (m_readOn && m_socket->HasReadAhead()) DeliverLater();
}

// The role changes before OnConnect, so the handler can already read and send. Success gives
// OnConnect with 0 and then OnSend; a refused connection gives OnConnect with the converted error
// and no OnSend, each only if the mask asks for it.
void SocketDispatcher::FinishConnect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_socket->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0 && !m_socket->Become(SocketRole::Connection)) {
        // A connection that could not be watched would never be heard of: it fails.
        error = errno;
        shutdown(m_socket->fd, SHUT_RDWR);
    }
    if (error != 0) m_socket->Become(SocketRole::Unconnected);
    const long events = m_socket->events;
    if ((events & FD_CONNECT) && !Notify(&CAsyncSocket::OnConnect, ToWsaError(error))) return;
    if (error == 0 && (events & FD_WRITE)) Notify(&CAsyncSocket::OnSend, 0);
}

void SocketDispatcher::NotifyClose(int errorCode) {
    // Marking the end first makes HasReadAhead false and keeps ResumeRead from watching again. The
    // handler comes last, as it may destroy the socket.
    m_socket->reading.End();
    WatchRead(false);
    WatchWrite(false);
    if (m_socket->events & FD_CLOSE) Notify(&CAsyncSocket::OnClose, errorCode);
}

bool SocketDispatcher::Notify(void (CAsyncSocket::*handler)(int), int errorCode) {
    platform::DispatchScope notification(platform::DispatchSource::Socket);
    (m_socket->owner->*handler)(errorCode);
    // Reading this member after the handler relies on the Activation in OnReady, which keeps the
    // dispatcher alive even if the socket was destroyed.
    return m_socket != nullptr;
}

bool SocketDispatcher::NotifyRead(void (CAsyncSocket::*handler)(int)) {
    PlatformSocket& socket = *m_socket;
    const bool nested = socket.reading.EnterHandler();
    {
        platform::DispatchScope notification(platform::DispatchSource::Socket);
        (socket.owner->*handler)(0);
    }
    // The reading state lives in the socket, so LeaveHandler may run only if the socket survived.
    // The value from EnterHandler goes back to it, pairing the two calls across nested handlers.
    if (m_socket == nullptr) return false;  // closed or deleted by the handler
    m_socket->reading.LeaveHandler(nested);
    return true;
}

}  // namespace net
