// What the socket layer takes from the kernel ahead of the caller: datagrams in batches,
// pending connections until none is left (see Acceptor.h), stream bytes in large reads. Each read call of
// the caller is then served from here, exactly as the kernel would have served it.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "SocketLayer.h"

namespace net {

// Datagrams from one recvmmsg, whole (a datagram of any size fits its slot), each with
// its sender.
class DatagramRing {
public:
    DatagramRing();
    ~DatagramRing();
    DatagramRing(const DatagramRing&) = delete;
    DatagramRing& operator=(const DatagramRing&) = delete;

    bool Empty() const { return m_next == m_count; }
    // Takes whatever waits in the kernel into an empty ring; false if nothing did.
    bool Fill(int fd);
    // The next datagram, as ReadDatagram gives it: SOCKET_ERROR (WSAEMSGSIZE) and the
    // datagram gone if it does not fit. A peek leaves it in the ring.
    int Take(void* buffer, int length, bool peek, sockaddr_in* from);

private:
    static constexpr int kSlots = 64;
    static constexpr int kSlotSize = 65536;  // more than any IPv4 datagram

    std::unique_ptr<char[]> m_bytes;  // untouched pages cost no memory
    mmsghdr m_messages[kSlots];
    iovec m_parts[kSlots];
    sockaddr_in m_senders[kSlots];
    int m_next = 0;
    int m_count = 0;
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
