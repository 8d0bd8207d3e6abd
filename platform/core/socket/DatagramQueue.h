// The datagrams a socket's reader thread took from the system and the window's thread has
// not taken yet, and the protocol between the two threads, alike on both socket layers
// (each layer's DatagramReader waits and reads its own way).
//
// The reader puts datagrams in and tells the window, its layer's way, when Tell says so:
// once a batch waits, and then not again until the window has found the queue empty, so
// that under a flood the window hears nothing while it keeps up, and a window that stopped
// with datagrams left (a burst's bound, a handler that did not read) comes back by itself.
// The window takes them one read call at a time without a lock, and gives their room back
// whenever it has taken all it saw, or begins to look; a reader that found no room hears of
// it then. Past the bound the reader stops reading and the system's own receive buffer
// holds the rest, so nothing is dropped here that the system would have kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace net {

// Each socket layer gives its queues their bytes: size of them, nullptr if the system has
// none. On Linux resident at once, so that the process holds the same memory from the first
// datagram on; on Windows touched as datagrams come, so that a socket's start does not wait
// for the pages.
char* TakeQueueMemory(size_t size);
void ReleaseQueueMemory(char* bytes, size_t size);

}  // namespace net

namespace platform {

// Where a datagram came from: an IPv4 address and port, both in network order.
struct DatagramSender {
    uint32_t address = 0;
    uint16_t port = 0;
};

class DatagramQueue {
public:
    // roomMade runs on the window's thread when it gives back room the reader waits for.
    explicit DatagramQueue(std::function<void()> roomMade);
    DatagramQueue(const DatagramQueue&) = delete;
    DatagramQueue& operator=(const DatagramQueue&) = delete;

    // False if its memory could not be had.
    bool Allocated() const { return m_bytes != nullptr && m_entries != nullptr; }

    // The bound: datagrams and bytes queued for the window.
    static constexpr size_t kSlots = 8192;
    static constexpr size_t kByteLimit = 4 << 20;  // as much as the socket's own buffer
    // The size of a datagram longer than the reads asked for: its read call fails as for
    // one longer than the buffer.
    static constexpr unsigned kTooLong = ~0u;

    // ---- the reader's thread
    // Queues a datagram of size bytes behind the others; false if there is no room (the
    // window's next give-back then runs roomMade).
    bool Put(const void* bytes, unsigned size, const DatagramSender& from);
    // True, once, when the window is to be told now: at least atLeast datagrams wait and it
    // has not been told since it last found the queue empty.
    bool Tell(size_t atLeast);

    // ---- the window's thread
    // What it took goes back to the reader; true if a datagram waits.
    bool GiveBack();
    // True if a datagram waits. If none does, the next one is told.
    bool Waiting() { return m_taken < m_seen || GiveBack(); }
    // The oldest datagram, as a read call gives it: its size, or SOCKET_ERROR
    // (WSAEWOULDBLOCK if none waits; WSAEMSGSIZE, the datagram gone, if it does not fit).
    // A peek leaves it in the queue.
    int Take(void* buffer, int length, bool peek, DatagramSender* from);
    // Waits at most timeoutMs for a datagram; true if one waits.
    bool WaitForDatagram(int timeoutMs);

private:
    struct Entry {
        size_t offset;  // in m_bytes
        unsigned size;
        DatagramSender from;
    };

    // With m_lock held: where a datagram of size bytes goes after those queued; false if
    // there is no room.
    bool Place(unsigned size, size_t& offset) const;

    struct ReleaseBytes {
        void operator()(char* bytes) const;
    };

    const std::function<void()> m_roomMade;
    std::unique_ptr<char, ReleaseBytes> m_bytes;  // the datagrams' bytes: a ring of kByteLimit
    std::unique_ptr<Entry[]> m_entries;   // a ring of kSlots

    std::mutex m_lock;
    std::condition_variable m_arrived;  // for a caller that waits
    size_t m_first = 0;         // the oldest entry the window has not given back
    size_t m_count = 0;         // entries queued and not given back, from m_first
    bool m_told = false;        // the window was told and has not found the queue empty since
    bool m_roomWanted = false;  // the reader found no room
    int m_waiters = 0;

    // The window's own, unlocked: entries it took since it last gave them back, and those
    // it saw queued then.
    size_t m_taken = 0;
    size_t m_seen = 0;
};

}  // namespace platform
