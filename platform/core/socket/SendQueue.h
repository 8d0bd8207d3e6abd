// The bytes of a stream connection that the system has not taken yet, in the order they
// were sent. Messages go in whole or not at all; the queue holds at most kSendQueueLimit
// bytes, all queues of the process together kAllSendQueuesLimit, in blocks that are freed
// as they are written. The queues live on one thread (the window's). Each socket layer writes the front
// blocks to its system and tells the queue how much was taken.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// The most bytes one connection may have waiting for its peer.
constexpr size_t kSendQueueLimit = size_t{64} << 20;
// The most bytes all connections together may have waiting.
constexpr size_t kAllSendQueuesLimit = size_t{256} << 20;

class SendQueue {
public:
    // Unwritten bytes in one block.
    struct Part {
        char* bytes;
        size_t length;
    };

    // The parts a socket layer hands its system in one call: up to 1 MiB.
    static constexpr size_t kPartsPerWrite = 16;

    SendQueue() = default;
    ~SendQueue() { Clear(); }
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Whether a message of length bytes stays within both limits.
    bool Fits(size_t length) const;
    // Takes the whole message, or nothing (false) when it would pass a limit.
    bool Append(const char* data, size_t length);
    // The unwritten bytes from the front, one part per block, at most maxParts of them;
    // returns how many parts were filled (0 when the queue is empty).
    size_t FrontParts(Part* parts, size_t maxParts);
    // Drops the first length bytes (at most Pending()): the system took them.
    void Consume(size_t length);
    void Clear();

    size_t Pending() const { return m_pending; }
    bool Empty() const { return m_pending == 0; }
    // What all queues hold together.
    static size_t AllPending();

private:
    static constexpr size_t kBlockSize = 64 << 10;
    struct Block {
        char bytes[kBlockSize];
    };

    std::vector<std::unique_ptr<Block>> m_blocks;  // empty, and unallocated, when idle
    size_t m_head = 0;     // first unwritten byte in the front block
    size_t m_tail = 0;     // bytes used in the back block
    size_t m_pending = 0;  // bytes waiting in all blocks
};

}  // namespace platform
