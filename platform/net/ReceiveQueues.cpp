/*
 * Holds what was read from the kernel in bulk until the caller asks for it: datagrams in a ring of
 * slots, stream bytes in one block, accepted connections in a vector. Each queue is empty when its
 * read position meets its end. Fill overwrites what a ring or buffer held, so it belongs only
 * after Empty() is true; Take on the ring and the connection queue needs at least one entry.
 */
#include "ReceiveQueues.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace net {
namespace {

// The memory of the stream buffer that was emptied last, for the next one to fill.
char* g_spareBuffer = nullptr;

}  // namespace

// ---------------------------------------------------------------- datagrams

DatagramRing::DatagramRing() : m_bytes(new char[static_cast<size_t>(kSlots) * kSlotSize]) {
    // Slot i starts at i * 65536, so slot 3 at 196608. The headers point into this object's own
    // m_parts, so a ring must stay at its address.
    for (int i = 0; i < kSlots; ++i) {
        m_parts[i] = {m_bytes.get() + static_cast<size_t>(i) * kSlotSize, kSlotSize};
        std::memset(&m_messages[i], 0, sizeof m_messages[i]);
        m_messages[i].msg_hdr.msg_iov = &m_parts[i];
        m_messages[i].msg_hdr.msg_iovlen = 1;
    }
}

DatagramRing::~DatagramRing() = default;

bool DatagramRing::Fill(int fd) {
    m_next = m_count = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int i = 0; i < kSlots; ++i) {
            // The kernel overwrites msg_namelen with the length of the address it stored, so it is
            // set again before each call.
            m_messages[i].msg_hdr.msg_name = &m_senders[i];
            m_messages[i].msg_hdr.msg_namelen = sizeof m_senders[i];
        }
        const int received = recvmmsg(fd, m_messages, kSlots, MSG_DONTWAIT, nullptr);
        if (received > 0) {
            m_count = received;
            return true;
        }
        // A pending error (an earlier send refused) is taken by the failed call; what
        // waits behind it comes with the next one.
        if (received == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    }
    return false;
}

int DatagramRing::Take(void* buffer, int length, bool peek, sockaddr_in* from) {
    const mmsghdr& message = m_messages[m_next];
    const unsigned size = message.msg_len;
    // Kept before m_next moves on, as the copies below still need this slot. A datagram of 100
    // bytes for a buffer of 60 copies nothing, yet is consumed unless peeked.
    const int slot = m_next;
    if (!peek) ++m_next;
    if (size > static_cast<unsigned>(length)) {
        platform::SetSocketError(WSAEMSGSIZE);
        return SOCKET_ERROR;
    }
    if (size > 0) std::memcpy(buffer, m_parts[slot].iov_base, size);
    if (from != nullptr) *from = m_senders[slot];
    return static_cast<int>(size);
}

// ---------------------------------------------------------------- stream bytes

long StreamBuffer::Fill(int fd) {
    if (m_bytes == nullptr) {
        m_bytes = g_spareBuffer != nullptr ? g_spareBuffer : new char[kSize];
        g_spareBuffer = nullptr;
    }
    for (;;) {
        const ssize_t received = recv(fd, m_bytes, kSize, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR) continue;
        // GiveBack may free memory, which can change errno, so the value left by recv is kept for
        // the caller.
        const int error = errno;
        m_begin = 0;
        m_end = received > 0 ? static_cast<size_t>(received) : 0;
        if (m_end == 0) GiveBack();
        errno = error;
        return static_cast<long>(received);
    }
}

int StreamBuffer::Take(void* buffer, int length, bool peek) {
    // With 1000 bytes held, two calls for 600 give 600 and then 400, and the second hands the
    // memory back. A negative length counts as 0.
    const size_t count = std::min(m_end - m_begin, static_cast<size_t>(std::max(length, 0)));
    if (count > 0) std::memcpy(buffer, m_bytes + m_begin, count);
    if (!peek) {
        m_begin += count;
        if (Empty()) GiveBack();
    }
    return static_cast<int>(count);
}

void StreamBuffer::GiveBack() {
    m_begin = m_end = 0;
    if (m_bytes == nullptr) return;
    if (g_spareBuffer == nullptr)
        g_spareBuffer = m_bytes;
    else
        delete[] m_bytes;
    m_bytes = nullptr;
}

// ---------------------------------------------------------------- connections

ConnectionQueue::~ConnectionQueue() {
    // Entries before m_next were handed out, and their descriptors are the caller's to close.
    for (size_t i = m_next; i < m_waiting.size(); ++i) close(m_waiting[i].fd);
}

void ConnectionQueue::Append(std::vector<Connection>&& batch) {
    if (Empty()) {
        m_waiting = std::move(batch);
        m_next = 0;
    } else {
        m_waiting.insert(m_waiting.end(), batch.begin(), batch.end());
    }
}

ConnectionQueue::Connection ConnectionQueue::Take() {
    // Copied out first, since clear or erase below destroys the entry. With 3000 queued and none
    // added, the erase comes at the 1500th take and moves the other 1500 down.
    const Connection connection = m_waiting[m_next++];
    if (Empty()) {
        m_waiting.clear();
        m_next = 0;
    } else if (m_next >= 1024 && m_next * 2 >= m_waiting.size()) {
        // Never empty for long: those taken make room.
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<long>(m_next));
        m_next = 0;
    }
    return connection;
}

}  // namespace net
