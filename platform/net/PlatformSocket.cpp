#include "PlatformSocket.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>

#include "core/DispatchSource.h"

namespace {

// One wake-up delivers at most this many notifications before the event loop runs again.
constexpr int kBurstCount = 64;
constexpr auto kBurstTime = std::chrono::milliseconds(4);
using Clock = std::chrono::steady_clock;

// A datagram waits, an empty one too. Pending errors are taken and reported as none.
bool DatagramWaiting(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

}  // namespace

PlatformSocket::PlatformSocket(CAsyncSocket& socketOwner, int socketFd, int socketType,
                               long eventMask)
    : owner(&socketOwner), fd(socketFd), type(socketType), events(eventMask) {}

PlatformSocket::~PlatformSocket() {
    if (dispatcher != nullptr) dispatcher->Detach();
}

void PlatformSocket::Become(net::SocketRole newRole) {
    using net::SocketRole;
    role = newRole;
    readPaused = false;
    bool watchRead = false;
    bool watchWrite = false;
    switch (role) {
    case SocketRole::Datagram: watchRead = (events & FD_READ) != 0; break;
    case SocketRole::Listener: watchRead = (events & FD_ACCEPT) != 0; break;
    case SocketRole::Connection: watchRead = (events & (FD_READ | FD_CLOSE)) != 0; break;
    case SocketRole::Connecting: watchWrite = true; break;
    case SocketRole::Unconnected: break;
    }
    if ((watchRead || watchWrite) && dispatcher == nullptr)
        dispatcher = new net::SocketDispatcher(*this);
    if (dispatcher == nullptr) return;
    dispatcher->WatchRead(watchRead);
    dispatcher->WatchWrite(watchWrite);
}

void PlatformSocket::ResumeRead() {
    readPaused = false;
    if (dispatcher != nullptr && !closeNotified) dispatcher->WatchRead(true);
}

void PlatformSocket::WatchWrite(bool on) {
    if (on && dispatcher == nullptr) dispatcher = new net::SocketDispatcher(*this);
    if (dispatcher != nullptr) dispatcher->WatchWrite(on);
}

bool PlatformSocket::WriteQueuedOutput() {
    if (output.Empty()) return false;
    if (output.WriteTo(fd) != 0) {
        output.Clear();
        WatchWrite(false);
        return true;
    }
    return !output.Empty();
}

namespace net {

// Counts the dispatcher's handlers on the stack; the last one out deletes a detached
// dispatcher (later: it is inside its own notifier's signal).
class SocketDispatcher::Activation {
public:
    explicit Activation(SocketDispatcher& dispatcher) : m_dispatcher(dispatcher) {
        ++m_dispatcher.m_activeDepth;
    }
    ~Activation() {
        if (--m_dispatcher.m_activeDepth == 0 && m_dispatcher.m_socket == nullptr)
            m_dispatcher.deleteLater();
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

private:
    SocketDispatcher& m_dispatcher;
};

SocketDispatcher::SocketDispatcher(PlatformSocket& socket) : m_socket(&socket) {}

void SocketDispatcher::WatchRead(bool on) {
    if (on && m_read == nullptr) {
        m_read = new QSocketNotifier(m_socket->fd, QSocketNotifier::Read, this);
        connect(m_read, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    } else if (m_read != nullptr && m_read->isEnabled() != on) {
        m_read->setEnabled(on);
    }
}

void SocketDispatcher::WatchWrite(bool on) {
    if (on && m_write == nullptr) {
        m_write = new QSocketNotifier(m_socket->fd, QSocketNotifier::Write, this);
        connect(m_write, &QSocketNotifier::activated, this, [this] { OnWritable(); });
    } else if (m_write != nullptr && m_write->isEnabled() != on) {
        m_write->setEnabled(on);
    }
}

void SocketDispatcher::PauseRead() {
    m_socket->readPaused = true;
    WatchRead(false);
}

void SocketDispatcher::Detach() {
    // Disabled before the fd closes, so the notifiers never see it again.
    WatchRead(false);
    WatchWrite(false);
    m_socket = nullptr;
    if (m_activeDepth == 0) delete this;
}

void SocketDispatcher::OnReadable() {
    if (m_socket == nullptr) return;
    // A nested event loop inside a read handler that has not read yet: wait for its read.
    if (m_socket->inReadHandler && !m_socket->readConsumed) {
        PauseRead();
        return;
    }
    Activation active(*this);
    switch (m_socket->role) {
    case SocketRole::Datagram: DeliverDatagrams(); break;
    case SocketRole::Listener: DeliverConnection(); break;
    case SocketRole::Connection: DeliverStream(); break;
    default: PauseRead(); break;
    }
}

void SocketDispatcher::OnWritable() {
    if (m_socket == nullptr) return;
    Activation active(*this);
    // Queued output goes first; the owner hears of room only once all of it is written.
    if (m_socket->WriteQueuedOutput()) return;
    WatchWrite(false);
    if (m_socket->role == SocketRole::Connecting) {
        FinishConnect();
        return;
    }
    if (m_socket->events & FD_WRITE) Notify(&CAsyncSocket::OnSend, 0);
}

void SocketDispatcher::DeliverDatagrams() {
    const Clock::time_point start = Clock::now();
    for (int delivered = 0; delivered < kBurstCount; ++delivered) {
        if (!DatagramWaiting(m_socket->fd)) return;
        if (!NotifyRead(&CAsyncSocket::OnReceive)) return;
        if (!m_socket->readConsumed) {
            PauseRead();
            return;
        }
        if (Clock::now() - start >= kBurstTime) return;
    }
}

void SocketDispatcher::DeliverConnection() {
    // Until the handler accepts, pending connections are not notified again.
    if (!NotifyRead(&CAsyncSocket::OnAccept)) return;
    if (!m_socket->readConsumed) PauseRead();
}

void SocketDispatcher::DeliverStream() {
    const Clock::time_point start = Clock::now();
    for (int delivered = 0; delivered < kBurstCount; ++delivered) {
        char byte;
        const ssize_t waiting = recv(m_socket->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (waiting == 0) {
            NotifyClose(0);
            return;
        }
        if (waiting < 0) {
            if (errno != EAGAIN && errno != EINTR) NotifyClose(ToWsaError(errno));
            return;
        }
        if ((m_socket->events & FD_READ) == 0) {
            PauseRead();
            return;
        }
        if (!NotifyRead(&CAsyncSocket::OnReceive)) return;
        if (!m_socket->readConsumed) {
            PauseRead();
            return;
        }
        if (Clock::now() - start >= kBurstTime) return;
    }
}

void SocketDispatcher::FinishConnect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(m_socket->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    m_socket->Become(error == 0 ? SocketRole::Connection : SocketRole::Unconnected);
    const long events = m_socket->events;
    if ((events & FD_CONNECT) && !Notify(&CAsyncSocket::OnConnect, ToWsaError(error))) return;
    if (error == 0 && (events & FD_WRITE)) Notify(&CAsyncSocket::OnSend, 0);
}

void SocketDispatcher::NotifyClose(int errorCode) {
    m_socket->closeNotified = true;
    WatchRead(false);
    WatchWrite(false);
    if (m_socket->events & FD_CLOSE) Notify(&CAsyncSocket::OnClose, errorCode);
}

bool SocketDispatcher::Notify(void (CAsyncSocket::*handler)(int), int errorCode) {
    platform::DispatchScope notification(platform::DispatchSource::Socket);
    (m_socket->owner->*handler)(errorCode);
    return m_socket != nullptr;
}

bool SocketDispatcher::NotifyRead(void (CAsyncSocket::*handler)(int)) {
    PlatformSocket& socket = *m_socket;
    const bool nested = socket.inReadHandler;
    socket.readConsumed = false;
    socket.inReadHandler = true;
    {
        platform::DispatchScope notification(platform::DispatchSource::Socket);
        (socket.owner->*handler)(0);
    }
    if (m_socket == nullptr) return false;  // closed or deleted by the handler
    m_socket->inReadHandler = nested;
    return true;
}

}  // namespace net
