#include "core/socket/DatagramQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#include "core/socket/Errors.h"

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

namespace platform {
namespace {

// Every entry takes a byte at least, so that the offsets tell where the ring wraps; one
// too long keeps none of its bytes.
size_t Room(unsigned size) {
    return size == DatagramQueue::kTooLong ? 1 : std::max<size_t>(size, 1);
}

}  // namespace

DatagramQueue::DatagramQueue(std::function<void()> roomMade)
    : m_roomMade(std::move(roomMade)),
      m_bytes(net::TakeQueueMemory(kByteLimit)),
      m_entries(new (std::nothrow) Entry[kSlots]) {}

void DatagramQueue::ReleaseBytes::operator()(char* bytes) const {
    net::ReleaseQueueMemory(bytes, kByteLimit);
}

bool DatagramQueue::Put(const void* bytes, unsigned size, const DatagramSender& from) {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t offset = 0;
    if (m_count == kSlots || !Place(size, offset)) {
        m_roomWanted = true;  // room comes when the window gives back what it took
        return false;
    }
    Entry& entry = m_entries[(m_first + m_count) % kSlots];
    entry = {offset, size, from};
    if (size != kTooLong && size > 0) std::memcpy(m_bytes.get() + offset, bytes, size);
    ++m_count;
    if (m_waiters > 0) m_arrived.notify_all();
    return true;
}

bool DatagramQueue::Tell(size_t atLeast) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_told || m_count < atLeast) return false;
    m_told = true;
    return true;
}

bool DatagramQueue::Place(unsigned size, size_t& offset) const {
    const size_t need = Room(size);
    if (m_count == 0) {
        offset = 0;
        return need <= kByteLimit;
    }
    const size_t head = m_entries[m_first].offset;
    const Entry& newest = m_entries[(m_first + m_count - 1) % kSlots];
    const size_t tail = newest.offset + Room(newest.size);
    if (newest.offset >= head) {  // the bytes run from head to tail
        if (kByteLimit - tail >= need) {
            offset = tail;
            return true;
        }
        offset = 0;
        return need <= head;
    }
    offset = tail;  // from head to the end, then from the start to tail
    return head - tail >= need;
}

bool DatagramQueue::GiveBack() {
    bool roomMade = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_first = (m_first + m_taken) % kSlots;
        m_count -= m_taken;
        roomMade = m_taken > 0 && m_roomWanted;
        if (roomMade) m_roomWanted = false;
        m_taken = 0;
        m_seen = m_count;
        if (m_seen == 0) m_told = false;
    }
    if (roomMade) m_roomMade();
    return m_seen > 0;
}

int DatagramQueue::Take(void* buffer, int length, bool peek, DatagramSender* from) {
    if (!Waiting()) return FailSocketCall(WSAEWOULDBLOCK);
    // Its bytes stay until the window gives them back, on this thread.
    const Entry& entry = m_entries[(m_first + m_taken) % kSlots];
    if (!peek) ++m_taken;
    if (entry.size > static_cast<unsigned>(length)) return FailSocketCall(WSAEMSGSIZE);
    if (entry.size > 0) std::memcpy(buffer, m_bytes.get() + entry.offset, entry.size);
    if (from != nullptr) *from = entry.from;
    return static_cast<int>(entry.size);
}

bool DatagramQueue::WaitForDatagram(int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    ++m_waiters;
    const bool arrived = m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                            [this] { return m_count > m_taken; });
    --m_waiters;
    return arrived;
}

}  // namespace platform
