// One open socket of a CAsyncSocket. Its events come from Windows Sockets as messages to
// the socket layer's own message-only window (WSAAsyncSelect), found by the socket's handle
// and the message number it was given; the window turns them into the owner's
// notifications, one at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ReceiveQueues.h"
#include "SocketLayer.h"
#include "core/socket/SocketState.h"

namespace net {

// A connection accepted from the system before the listener's owner took it.
struct PendingConnection {
    WinSOCKET handle;
    sockaddr_in peer;
};

}  // namespace net

struct PlatformSocket : platform::SocketState {
    // Gives the socket its message number (none if the layer has no window).
    PlatformSocket(CAsyncSocket& owner, WinSOCKET handle, int type, long events);
    ~PlatformSocket();  // stops every notification; the caller closes the handle

    bool Registered() const { return message != 0; }
    // Takes a role and asks the system for the events it needs.
    void Become(net::SocketRole newRole);
    // A read call (Receive, ReceiveFrom, Accept): the pending notification is consumed and
    // reading paused because a handler left it unconsumed resumes. Always true: the
    // window hears of it by a message of its own.
    bool MarkRead() {
        reading.Consume();
        if (reading.Paused()) ResumeRead();
        return true;
    }
    void ResumeRead();
    // A datagram socket read by a thread of its own; false if none could be started.
    bool StartReader();
    // Asks the window to look at the socket's reading again (a message of the socket's
    // own, as the system would send).
    void PostRead();
    // On write readiness: writes queued stream output. True while the owner must not hear
    // of room yet: bytes remain or the write failed (the queue is dropped; the read side
    // reports the end of the connection).
    bool WriteQueuedOutput();

    // The read calls. One datagram, whole: from the reader's queue, else the one read ahead
    // by the window, else from the system. Its length, or SOCKET_ERROR (WSAEMSGSIZE when it
    // is longer than the buffer: it is then gone).
    int ReadDatagram(void* buffer, int length, int flags, sockaddr_in* from);
    int ReadStream(void* buffer, int length, int flags);
    // True if a datagram waits for the next notification (without a reader, one is read
    // ahead); false if none does.
    bool DatagramReady();
    // The oldest connection accepted ahead, else one from the system; false (with the
    // error set) if none waits.
    bool TakeConnection(net::PendingConnection& connection);
    // Accepts every connection the system holds into the pending queue; true if one
    // waits there.
    bool ConnectionReady();
    // Until a datagram or stream data waits, at most timeoutMs; false on timeout.
    bool WaitForData(int timeoutMs);

    // A burst of datagram notifications begins.
    void BeginReadBurst();

    // Reading waits for the window's other messages (a yield); ending it says whether it did.
    void DeferRead() { readDeferred = true; }
    bool ReadDeferred() const { return readDeferred; }
    bool EndReadDeferral();

    // The system reported the end of the connection, with this error (0 for an orderly end).
    void NotePeerClosed(int error);
    bool PeerClosed() const { return peerClosed; }
    int PeerCloseError() const { return peerCloseError; }

    // A send found no room: the owner hears of room again.
    void NoteSendBlocked() { writeBlocked = true; }
    // On FD_WRITE: writes what is queued; true if the owner is now to hear of room.
    bool RoomToTell();

    const WinSOCKET handle;
    const uint64_t serial;  // never the same twice in a process
    const UINT message;     // the window message of its events, 0 if none

private:
    void AcceptAhead();

    bool readDeferred = false;  // reading waits for the window's other messages
    bool peerClosed = false;    // the system reported the end of the connection
    int peerCloseError = 0;
    bool writeBlocked = false;  // a send found no room: the owner hears of room again
    bool writeNoticed = false;  // the system's first FD_WRITE since the events were asked

    std::unique_ptr<net::DatagramReader> reader;  // a datagram socket's, while it is read

    std::deque<net::PendingConnection> pending;  // a listener's connections accepted ahead
    std::vector<char> datagramBytes;             // room for a datagram read ahead
    int datagramLength = 0;
    bool datagramWaiting = false;                // one is read ahead
    sockaddr_in datagramFrom{};
};

namespace net {

// What the window hears of a socket: an event of the system's, or the reads due.
void DeliverEvent(PlatformSocket& socket, int event, int error);
void DeliverReads(PlatformSocket& socket);

}  // namespace net
