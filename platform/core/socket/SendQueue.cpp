#include "core/socket/SendQueue.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

size_t g_allPending = 0;  // bytes waiting in every queue

}  // namespace

size_t SendQueue::AllPending() { return g_allPending; }

bool SendQueue::Fits(size_t length) const {
    return length <= kSendQueueLimit - m_pending && length <= kAllSendQueuesLimit - g_allPending;
}

bool SendQueue::Append(const char* data, size_t length) {
    if (!Fits(length)) return false;
    m_pending += length;
    g_allPending += length;
    while (length > 0) {
        if (m_blocks.empty() || m_tail == kBlockSize) {
            m_blocks.push_back(std::unique_ptr<Block>(new Block));  // uninitialised: filled now
            m_tail = 0;
        }
        const size_t part = std::min(length, kBlockSize - m_tail);
        std::memcpy(m_blocks.back()->bytes + m_tail, data, part);
        m_tail += part;
        data += part;
        length -= part;
    }
    return true;
}

size_t SendQueue::FrontParts(Part* parts, size_t maxParts) {
    size_t count = 0;
    for (size_t i = 0; i < m_blocks.size() && count < maxParts; ++i, ++count) {
        const size_t begin = i == 0 ? m_head : 0;
        const size_t end = i + 1 == m_blocks.size() ? m_tail : kBlockSize;
        parts[count] = {m_blocks[i]->bytes + begin, end - begin};
    }
    return count;
}

void SendQueue::Consume(size_t length) {
    size_t left = std::min(length, m_pending);
    m_pending -= left;
    g_allPending -= left;
    while (left > 0) {
        const size_t end = m_blocks.size() == 1 ? m_tail : kBlockSize;
        const size_t part = std::min(left, end - m_head);
        m_head += part;
        left -= part;
        if (m_head == end) {
            m_blocks.erase(m_blocks.begin());
            m_head = 0;
        }
    }
    if (m_pending == 0) Clear();  // an idle queue holds no memory
}

void SendQueue::Clear() {
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_head = 0;
    m_tail = 0;
    g_allPending -= m_pending;
    m_pending = 0;
}

}  // namespace platform
