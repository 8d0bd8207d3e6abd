// The bytes of a stream connection that the system has not taken yet, in the order they
// were sent. Messages go in whole or not at all; the queue holds at most kSendQueueLimit
// bytes, in blocks that are freed as they are written.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "SocketLayer.h"

namespace net {

// The most bytes one connection may have waiting for its peer.
constexpr size_t kSendQueueLimit = size_t{64} << 20;

class SendQueue {
public:
    SendQueue() = default;
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Takes the whole message, or nothing (false) when it would pass the limit.
    bool Append(const char* data, size_t length);
    // Writes what the system takes now. 0 when it takes no more or the queue is empty, else
    // the Windows Sockets error of the failed write (the queue is then left as it was).
    int WriteTo(WinSOCKET handle);
    void Clear();

    size_t Pending() const { return m_pending; }
    bool Empty() const { return m_pending == 0; }

private:
    static constexpr size_t kBlockSize = 64 << 10;
    struct Block {
        char bytes[kBlockSize];
    };

    std::deque<std::unique_ptr<Block>> m_blocks;
    size_t m_head = 0;     // first unwritten byte in the front block
    size_t m_tail = 0;     // bytes used in the back block
    size_t m_pending = 0;  // bytes waiting in all blocks
};

}  // namespace net
