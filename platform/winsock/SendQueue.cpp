#include "SendQueue.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {
// Blocks handed to the system in one call: up to 1 MiB.
constexpr size_t kBlocksPerWrite = 16;
}  // namespace

bool SendQueue::Append(const char* data, size_t length) {
    if (length > kSendQueueLimit - m_pending) return false;
    m_pending += length;
    while (length > 0) {
        if (m_blocks.empty() || m_tail == kBlockSize) {
            m_blocks.emplace_back(new Block);  // left uninitialised: it is written at once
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

int SendQueue::WriteTo(WinSOCKET handle) {
    while (m_pending > 0) {
        WSABUF parts[kBlocksPerWrite];
        size_t count = 0;
        for (size_t i = 0; i < m_blocks.size() && count < kBlocksPerWrite; ++i, ++count) {
            const size_t begin = i == 0 ? m_head : 0;
            const size_t end = i + 1 == m_blocks.size() ? m_tail : kBlockSize;
            parts[count].buf = m_blocks[i]->bytes + begin;
            parts[count].len = static_cast<ULONG>(end - begin);
        }
        WinDWORD written = 0;
        if (::WSASend(handle, parts, static_cast<WinDWORD>(count), &written, 0, nullptr,
                      nullptr) != 0) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            return error == WSAEWOULDBLOCK ? 0 : error;
        }
        size_t left = written;
        m_pending -= left;
        while (left > 0) {
            const size_t end = m_blocks.size() == 1 ? m_tail : kBlockSize;
            const size_t part = std::min(left, end - m_head);
            m_head += part;
            left -= part;
            if (m_head == end) {
                m_blocks.pop_front();
                m_head = 0;
                if (m_blocks.empty()) m_tail = 0;
            }
        }
        // A short write goes round again: only a refused one brings FD_WRITE back.
    }
    return 0;
}

void SendQueue::Clear() {
    m_blocks.clear();
    m_head = 0;
    m_tail = 0;
    m_pending = 0;
}

}  // namespace net
