// What the socket layer takes from the kernel ahead of the caller: datagrams in batches,
// drained by a reader thread of the socket's own; pending connections until none is left
// (see Acceptor.h), stream bytes in large reads. Each read call of the caller is then
// served from here, exactly as the kernel would have served it.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "SocketLayer.h"
#include "core/socket/DatagramQueue.h"

namespace net {

// Datagrams from one recvmmsg, whole (a datagram of any size fits its slot), each with
// its sender.
class DatagramRing {
public:
    DatagramRing();
    ~DatagramRing();
    DatagramRing(const DatagramRing&) = delete;
    DatagramRing& operator=(const DatagramRing&) = delete;

    static constexpr int kSlots = 64;

    bool Empty() const { return m_next == m_count; }
    // True if the last fill took as many as the ring holds: more may wait.
    bool WasFull() const { return m_count == kSlots; }
    int Left() const { return m_count - m_next; }
    // The bytes of those left.
    size_t Bytes() const;
    // Takes whatever waits in the kernel into an empty ring; false (errno set) if nothing did.
    bool Fill(int fd);
    // The next datagram, as ReadDatagram gives it: SOCKET_ERROR (WSAEMSGSIZE) and the
    // datagram gone if it does not fit. A peek leaves it in the ring.
    int Take(void* buffer, int length, bool peek, sockaddr_in* from);
    // The next datagram, its size and its sender, in the ring until it is dropped.
    const char* NextBytes() const { return static_cast<const char*>(m_parts[m_next].iov_base); }
    unsigned NextSize() const { return m_messages[m_next].msg_len; }
    const sockaddr_in& NextSender() const { return m_senders[m_next]; }
    void DropNext() { ++m_next; }

private:
    static constexpr int kSlotSize = 65536;  // more than any IPv4 datagram

    std::unique_ptr<char[]> m_bytes;  // untouched pages cost no memory
    mmsghdr m_messages[kSlots];
    iovec m_parts[kSlots];
    sockaddr_in m_senders[kSlots];
    int m_next = 0;
    int m_count = 0;
};

// A datagram socket's reader: a thread of its own waits for the socket and drains it in
// batches (recvmmsg) into the queue it shares with the window's thread (DatagramQueue.h),
// which takes the datagrams one read call at a time. The window is told through an eventfd
// once per drain, and only when it has not been told since it last found the queue empty:
// under a flood it hears nothing while it keeps up. While datagrams keep coming the reader
// rests between drains, a frame at most and never longer than a quarter of the socket's
// receive buffer or eight batches take to fill, so that at a device's pace each thread wakes
// about once a frame; a datagram after a quiet spell is told at once. Past the bound the
// reader stops reading and the kernel's own receive buffer holds the rest, so nothing is
// dropped here that the kernel would have kept.
class DatagramReader {
public:
    // Starts reading fd; see Running.
    explicit DatagramReader(int fd);
    ~DatagramReader();  // stops the thread; what nobody took goes with the socket
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // False if the thread, its memory or its descriptors could not be had: the socket is
    // then read as before, on the window's thread.
    bool Running() const { return m_thread.joinable(); }
    // An eventfd, readable when datagrams came that the window has not been told of.
    int ReadyFd() const { return m_ready; }
    // The window looks at the queue now: the eventfd is read, and what it took so far makes
    // room for the reader.
    void Looking();
    // True if a datagram waits for the window. If none does, the next one is told.
    bool Waiting() { return m_queue.Waiting(); }
    // The oldest datagram, as ReadDatagram gives it: its size, or SOCKET_ERROR
    // (WSAEWOULDBLOCK if none waits; WSAEMSGSIZE, the datagram gone, if it does not fit).
    // A peek leaves it in the queue.
    int Take(void* buffer, int length, bool peek, sockaddr_in* from);
    // Waits at most timeoutMs for a datagram; true if one waits.
    bool WaitForDatagram(int timeoutMs);

private:
    void Run();
    // Waits until the socket is readable (true) or the reader is stopped (false).
    bool WaitForSocket();
    // Rests that long, or until nudged or stopped (false).
    bool Rest(std::chrono::steady_clock::duration time);
    // The rest after a drain that took datagrams of bytes in all, since the one before.
    std::chrono::steady_clock::duration RestAfter(std::chrono::steady_clock::duration since,
                                                  size_t datagrams, size_t bytes) const;
    // Until the window makes room (true) or the reader is stopped (false).
    bool WaitForRoom();
    // Moves what the batch holds into the queue while there is room, and tells the window;
    // true if all of it went (else the window's next give-back nudges the reader).
    bool Queue(DatagramRing& batch);

    const int m_fd;
    const size_t m_bufferSize;  // the socket's receive buffer, as the kernel counts it
    int m_ready = -1;  // an eventfd: datagrams came, the window was not told
    int m_nudge = -1;  // an eventfd: the reader is to stop, has room again, or is waited for
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_signalled{false};  // m_ready was written and not read since
    platform::DatagramQueue m_queue;
    std::thread m_thread;
};

// Bytes of a stream read ahead; the memory is given back whenever it is empty (and kept
// for the next buffer that fills, so a busy stream allocates nothing).
class StreamBuffer {
public:
    StreamBuffer() = default;
    ~StreamBuffer() { GiveBack(); }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    bool Empty() const { return m_begin == m_end; }
    // One read into the empty buffer: the count, 0 at the peer's end, -1 with errno set.
    long Fill(int fd);
    int Take(void* buffer, int length, bool peek);

private:
    static constexpr size_t kSize = 65536;

    void GiveBack();

    char* m_bytes = nullptr;
    size_t m_begin = 0;
    size_t m_end = 0;
};

// Connections accepted from the kernel that the caller has not taken yet.
class ConnectionQueue {
public:
    struct Connection {
        int fd;
        sockaddr_in peer;
    };

    ConnectionQueue() = default;
    ~ConnectionQueue();  // closes those never taken
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    bool Empty() const { return m_next == m_waiting.size(); }
    // Queues the connections of a batch behind those waiting, in their order.
    void Append(std::vector<Connection>&& batch);
    Connection Take();

    // A connection that would leave fewer descriptors free than this is closed at once, so
    // that the rest of the program still has descriptors to work with: a quarter of the
    // process's limit, at most 64, so that a small limit still serves clients.
    static constexpr int ReservedFiles(int fileLimit) { return std::min(fileLimit / 4, 64); }

private:
    std::vector<Connection> m_waiting;  // no memory until a connection waits
    size_t m_next = 0;                  // the next one to take
};

}  // namespace net
