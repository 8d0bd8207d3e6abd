#include "PlatformSocket.h"

#include <cstring>

#include "EventHub.h"
#include "SocketIo.h"
#include "core/DispatchSource.h"
#include "core/socket/Burst.h"

namespace {

using net::SocketRole;
constexpr size_t kPendingLimit = 4096;  // connections accepted ahead per listener

// Handles are given out again by the system, serials are not: the pair tells whether a socket
// found after a handler is still the same one.
uint64_t g_nextSerial = 1;

// The socket's message number from the hub, 0 if the layer has no window.
UINT EnterHub(PlatformSocket& socket) {
    net::EventHub* hub = net::EventHub::Instance();
    return hub != nullptr ? hub->Register(socket) : 0;
}

// For a connection, reading and closing go together: wanted FD_READ alone gives FD_WRITE, FD_READ
// and FD_CLOSE, and wanted FD_CONNECT alone gives just FD_WRITE.
long EventsFor(SocketRole role, long wanted) {
    switch (role) {
    case SocketRole::Datagram: return wanted & FD_READ;
    case SocketRole::Listener: return wanted & FD_ACCEPT;
    // Write readiness always: queued output is written on it.
    case SocketRole::Connection:
        return FD_WRITE | ((wanted & (FD_READ | FD_CLOSE)) != 0 ? FD_READ | FD_CLOSE : 0);
    case SocketRole::Connecting: return FD_CONNECT;
    case SocketRole::Unconnected: break;
    }
    return 0;
}

// Calls the handler; the socket if it is still open afterwards.
PlatformSocket* Notify(PlatformSocket& socket, void (CAsyncSocket::*handler)(int),
                       int errorCode) {
    const WinSOCKET handle = socket.handle;
    const uint64_t serial = socket.serial;
    {
        platform::DispatchScope notification(platform::DispatchSource::Socket);
        (socket.owner->*handler)(errorCode);
    }
    return net::EventHub::Instance()->Find(handle, serial);
}

PlatformSocket* NotifyRead(PlatformSocket& socket, void (CAsyncSocket::*handler)(int)) {
    // A handler can run a message loop and be entered again; what EnterHandler returned goes back
    // to LeaveHandler, if the socket still exists.
    const bool nested = socket.reading.EnterHandler();
    PlatformSocket* alive = Notify(socket, handler, 0);
    if (alive != nullptr) alive->reading.LeaveHandler(nested);
    return alive;
}

void NotifyClose(PlatformSocket& socket, int errorCode) {
    // Ended before the handler runs, so that a message loop inside OnClose brings no further read
    // and no second close. This holds for an owner that did not ask for FD_CLOSE too.
    socket.reading.End();
    if (socket.events & FD_CLOSE) Notify(socket, &CAsyncSocket::OnClose, errorCode);
}

// Datagrams or connections, one notification each while the handler reads.
void DeliverReadAhead(PlatformSocket& first, bool (PlatformSocket::*ready)(),
                      void (CAsyncSocket::*handler)(int)) {
    PlatformSocket* socket = &first;
    socket->BeginReadBurst();
    const net::Burst burst;
    for (int delivered = 0; delivered < net::kBurstCount; ++delivered) {
        if (!(socket->*ready)()) return;
        socket = NotifyRead(*socket, handler);
        if (socket == nullptr) return;
        if (socket->reading.Unconsumed()) {
            socket->reading.Pause();
            return;
        }
        if (burst.TimeUp(delivered)) break;
    }
    socket->PostRead();
}

// A reset that the end of the connection did not tell. Windows gives it with FD_CLOSE;
// under Wine the Linux socket's error is taken before, FD_CLOSE comes without it and the
// read finds only the end. An empty send still meets the reset (and sends nothing).
int ResetError(PlatformSocket& socket) {
    if (::send(socket.handle, "", 0, 0) != SOCKET_ERROR) return 0;
    const int error = ::WSAGetLastError();
    return error == WSAECONNRESET || error == WSAECONNABORTED ? error : 0;
}

void DeliverStream(PlatformSocket& first) {
    PlatformSocket* socket = &first;
    const net::Burst burst;
    for (int delivered = 0; delivered < net::kBurstCount; ++delivered) {
        char byte;
        const int waiting = ::recv(socket->handle, &byte, 1, MSG_PEEK);
        if (waiting <= 0) {
            // Nothing left to read: the end is told once the system's FD_CLOSE has come.
            if (!socket->PeerClosed()) return;
            const int error = waiting == 0 ? 0 : ::WSAGetLastError();
            const bool none = error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
            int closeError = socket->PeerCloseError();
            if (closeError == 0 && !none) closeError = error;
            if (closeError == 0) closeError = ResetError(*socket);
            return NotifyClose(*socket, closeError);
        }
        if ((socket->events & FD_READ) == 0) {
            socket->reading.Pause();
            return;
        }
        socket = NotifyRead(*socket, &CAsyncSocket::OnReceive);
        if (socket == nullptr) return;
        if (socket->reading.Unconsumed()) {
            socket->reading.Pause();
            return;
        }
        if (burst.TimeUp(delivered)) break;
    }
    socket->PostRead();
}

void FinishConnect(PlatformSocket& socket, int error) {
    // The role changes before the handlers run, so that OnConnect already finds a connection it
    // can use.
    socket.Become(error == 0 ? SocketRole::Connection : SocketRole::Unconnected);
    // Copied, as the socket may be gone once OnConnect returns.
    const long events = socket.events;
    PlatformSocket* alive = &socket;
    if (events & FD_CONNECT) alive = Notify(socket, &CAsyncSocket::OnConnect, error);
    if (alive != nullptr && error == 0 && (events & FD_WRITE))
        Notify(*alive, &CAsyncSocket::OnSend, 0);
}

void DeliverWritable(PlatformSocket& socket) {
    if (socket.Role() != SocketRole::Connection) return;
    // RoomToTell has to come first, because it also writes the queued output; with the mask tested
    // first, the queue of an owner without FD_WRITE would stay unwritten.
    if (socket.RoomToTell() && (socket.events & FD_WRITE)) Notify(socket, &CAsyncSocket::OnSend, 0);
}

}  // namespace

namespace net {

void DeliverReads(PlatformSocket& socket) {
    if (socket.reading.Ended() || socket.reading.Paused() || socket.ReadDeferred()) return;
    // A modal loop inside a read handler that has not read yet: wait for its read.
    if (socket.reading.HandlerUnread()) {
        socket.reading.Pause();
        return;
    }
    EventHub& hub = *EventHub::Instance();
    if (hub.ShouldYield()) {
        hub.YieldReading(socket);
        return;
    }
    switch (socket.Role()) {
    case SocketRole::Datagram:
        DeliverReadAhead(socket, &PlatformSocket::DatagramReady, &CAsyncSocket::OnReceive);
        break;
    case SocketRole::Listener:
        DeliverReadAhead(socket, &PlatformSocket::ConnectionReady, &CAsyncSocket::OnAccept);
        break;
    case SocketRole::Connection: DeliverStream(socket); break;
    default: break;
    }
}

void DeliverEvent(PlatformSocket& socket, int event, int error) {
    switch (event) {
    case FD_CLOSE:
        // The close is noted first and then goes the way of a read, so that data still waiting is
        // delivered before OnClose. If reading is paused, the note stays until it resumes.
        if (socket.Role() == SocketRole::Connection) socket.NotePeerClosed(error);
        DeliverReads(socket);
        break;
    case FD_READ:
    case FD_ACCEPT: DeliverReads(socket); break;
    case FD_WRITE: DeliverWritable(socket); break;
    case FD_CONNECT:
        // An FD_CONNECT that comes when the role is no longer Connecting is ignored.
        if (socket.Role() == SocketRole::Connecting) FinishConnect(socket, error);
        break;
    default: break;
    }
}

}  // namespace net

PlatformSocket::PlatformSocket(CAsyncSocket& socketOwner, WinSOCKET socketHandle,
                               int socketType, long eventMask)
    : SocketState(socketOwner, socketType, eventMask),
      handle(socketHandle),
      serial(g_nextSerial++),
      message(EnterHub(*this)) {}

PlatformSocket::~PlatformSocket() {
    reader.reset();
    if (message != 0) net::EventHub::Instance()->Forget(*this);
    for (const net::PendingConnection& connection : pending) ::closesocket(connection.handle);
}

void PlatformSocket::Become(net::SocketRole newRole) {
    SetRole(newRole);
    reading.Resume();
    if (newRole == SocketRole::Datagram && (events & FD_READ) && StartReader()) return;
    const long wanted = EventsFor(newRole, events);
    if (wanted & FD_WRITE) writeNoticed = false;
    net::EventHub::Instance()->Watch(*this, wanted);
}

// The reader tells the window as the system would, with the socket's read message.
bool PlatformSocket::StartReader() {
    const WinHWND window = net::EventHub::Instance()->Window();
    const UINT readMessage = message;
    const WinSOCKET socketHandle = handle;
    reader = std::make_unique<net::DatagramReader>(handle, [=] {
        ::PostMessageW(window, readMessage, static_cast<WPARAM>(socketHandle),
                       WSAMAKESELECTREPLY(FD_READ, 0));
    });
    if (reader->Running()) return true;
    reader.reset();
    return false;
}

void PlatformSocket::BeginReadBurst() {
    if (reader) reader->Looking();
}

// Tells whether a deferral was still open and clears it, so one deferral brings the reads back
// only once.
bool PlatformSocket::EndReadDeferral() {
    const bool deferred = readDeferred;
    readDeferred = false;
    return deferred;
}

void PlatformSocket::NotePeerClosed(int error) {
    peerClosed = true;
    peerCloseError = error;
}

// The first FD_WRITE only says that the connection can be written to; it may have been
// posted before a send that then found no room, and another comes once there is room.
bool PlatformSocket::RoomToTell() {
    const bool first = !writeNoticed;
    writeNoticed = true;
    const bool queued = !output.Empty();
    if (WriteQueuedOutput() || !writeBlocked) return false;
    if (first && !queued) return false;
    writeBlocked = false;
    return true;
}

bool PlatformSocket::WaitForData(int timeoutMs) {
    // The reader may already have taken the datagram from the system, where a wait on the handle
    // would not see it.
    if (reader) return reader->WaitForDatagram(timeoutMs);
    return net::WaitReady(handle, false, timeoutMs);
}

void PlatformSocket::ResumeRead() {
    reading.Resume();
    if (!reading.Ended()) PostRead();
}

void PlatformSocket::PostRead() {
    net::EventHub::Instance()->Later(*this);
}

// True means that there is no room to tell of: output is left, or the write failed and the queue
// was dropped.
bool PlatformSocket::WriteQueuedOutput() {
    if (output.Empty()) return false;
    if (net::WriteQueued(output, handle) != 0) {
        output.Clear();
        return true;
    }
    return !output.Empty();
}

int PlatformSocket::ReadDatagram(void* buffer, int length, int flags, sockaddr_in* from) {
    const bool peek = (flags & MSG_PEEK) != 0;
    if (reader) return reader->Take(buffer, length, peek, from);
    if (datagramWaiting) {
        const int size = datagramLength;
        if (!peek) datagramWaiting = false;
        if (size > length) {
            platform::SetSocketError(WSAEMSGSIZE);
            return SOCKET_ERROR;
        }
        if (size > 0) std::memcpy(buffer, datagramBytes.data(), static_cast<size_t>(size));
        if (from != nullptr) *from = datagramFrom;
        return size;
    }
    sockaddr_in sender{};
    int senderLength = sizeof sender;
    const int received = ::recvfrom(handle, static_cast<char*>(buffer), length,
                                    peek ? MSG_PEEK : 0, reinterpret_cast<sockaddr*>(&sender),
                                    &senderLength);
    if (received == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    if (from != nullptr) *from = sender;
    return received;
}

int PlatformSocket::ReadStream(void* buffer, int length, int flags) {
    const int received =
        ::recv(handle, static_cast<char*>(buffer), length, flags & net::kReceiveFlags);
    if (received == SOCKET_ERROR) return net::SetLastErrorFromSystem();
    return received;
}

bool PlatformSocket::DatagramReady() {
    if (reader) return reader->Waiting();
    if (datagramWaiting) return true;
    if (datagramBytes.empty()) datagramBytes.resize(net::kLargestDatagram);
    int senderLength = sizeof datagramFrom;
    const int received =
        ::recvfrom(handle, datagramBytes.data(), static_cast<int>(datagramBytes.size()), 0,
                   reinterpret_cast<sockaddr*>(&datagramFrom), &senderLength);
    // None waits, or an error: the error is taken and reported as none.
    if (received == SOCKET_ERROR) return false;
    datagramLength = received;
    datagramWaiting = true;
    return true;
}

bool PlatformSocket::TakeConnection(net::PendingConnection& connection) {
    // Connections accepted ahead go out first, oldest first; only when none is held is the system
    // asked directly.
    if (!pending.empty()) {
        connection = pending.front();
        pending.pop_front();
        return true;
    }
    connection.peer = sockaddr_in{};
    int peerLength = sizeof connection.peer;
    connection.handle =
        ::accept(handle, reinterpret_cast<sockaddr*>(&connection.peer), &peerLength);
    if (connection.handle != net::kNoSocket) return true;
    net::SetLastErrorFromSystem();
    return false;
}

bool PlatformSocket::ConnectionReady() {
    AcceptAhead();  // the system's backlog stays empty while handlers run
    return !pending.empty();
}

// An FD_ACCEPT that finds no connection is asked for again. Under Wine a connection taken
// before the server saw it arrive still posts FD_ACCEPT, and an accept that fails does not
// re-enable it: no other connection would ever be told.
void PlatformSocket::AcceptAhead() {
    const bool noneAhead = pending.empty();
    while (pending.size() < kPendingLimit) {
        net::PendingConnection connection{};
        int peerLength = sizeof connection.peer;
        connection.handle =
            ::accept(handle, reinterpret_cast<sockaddr*>(&connection.peer), &peerLength);
        if (connection.handle == net::kNoSocket) break;
        pending.push_back(connection);
    }
    if (noneAhead && pending.empty())
        net::EventHub::Instance()->Watch(*this, EventsFor(Role(), events));
}
