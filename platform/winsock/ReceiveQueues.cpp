/*
 * A thread moves datagrams from the socket into a ring of slots under m_lock, and Take hands them
 * out oldest first. Run sleeps on events while the socket is empty or the ring full; Take signals
 * m_room to end the second wait. TellWindow sets m_told and Looking clears it, which limits the
 * wakes. Looking must therefore come before the queue is emptied, or a datagram arriving in
 * between goes untold.
 */
#include "ReceiveQueues.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace net {

DatagramReader::DatagramReader(WinSOCKET handle, std::function<void()> wake)
    : m_handle(handle), m_wake(std::move(wake)), m_slots(kSlots) {
    // Auto-reset: a signal set just before the reader waits is kept and ends that wait. m_stop is
    // manual-reset and stays set.
    m_readable = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_room = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_readable == nullptr || m_stop == nullptr || m_room == nullptr) return;
    // Also makes the socket non-blocking, so recvfrom in Run returns at once when nothing waits.
    if (::WSAEventSelect(handle, m_readable, FD_READ) != 0) return;
    try {
        m_thread = std::thread(&DatagramReader::Run, this);
    } catch (const std::system_error&) {
        ::WSAEventSelect(handle, nullptr, 0);
    }
}

DatagramReader::~DatagramReader() {
    if (m_thread.joinable()) {
        m_stopping = true;
        ::SetEvent(m_stop);
        // The thread uses the socket and the events until it ends, so both are released only after
        // the join.
        m_thread.join();
        ::WSAEventSelect(m_handle, nullptr, 0);
    }
    for (HANDLE event : {m_readable, m_stop, m_room})
        if (event != nullptr) ::CloseHandle(event);
}

// The window is told of a batch, or of what there is once the socket is empty or the queue
// full: under a flood it hears once per batch, at a device's pace once per datagram.
void DatagramReader::Run() {
    std::vector<char> buffer(kLargestDatagram);
    const HANDLE untilReadable[] = {m_stop, m_readable};
    const HANDLE untilRoom[] = {m_stop, m_room};
    while (!m_stopping) {
        bool full;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            full = Full();
        }
        if (full) {
            TellWindow(1);
            ::WaitForMultipleObjects(2, untilRoom, FALSE, INFINITE);
            continue;
        }
        sockaddr_in from{};
        int fromLength = sizeof from;
        int received = ::recvfrom(m_handle, buffer.data(), m_readSize, 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received == SOCKET_ERROR && ::WSAGetLastError() == WSAEMSGSIZE) received = kTooLong;
        // None waits, or another error: the error is taken and reported as none. The
        // read asked the system for the next FD_READ.
        if (received == SOCKET_ERROR) {
            TellWindow(1);
            ::WaitForMultipleObjects(2, untilReadable, FALSE, INFINITE);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Only this thread adds, so the room found above is still there. With m_first 8190 and
            // m_count 5 the index is 8195 % 8192 = 3.
            Slot& slot = m_slots[(m_first + m_count) % kSlots];
            const size_t kept = received == kTooLong ? 0 : static_cast<size_t>(received);
            slot.bytes.assign(buffer.data(), buffer.data() + kept);
            slot.length = received;
            slot.from = from;
            ++m_count;
            m_bytes += kept;
            if (m_waiters > 0) m_arrived.notify_all();
        }
        TellWindow(kBatch);
    }
}

void DatagramReader::TellWindow(size_t atLeast) {
    bool wake;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        wake = !m_told && m_count >= atLeast;
        if (wake) m_told = true;
    }
    if (wake) m_wake();
}

bool DatagramReader::Take(std::vector<char>& bytes, int& length, sockaddr_in& from) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count == 0) return false;
    const bool wasFull = Full();
    Slot& slot = m_slots[m_first];
    const size_t kept = slot.bytes.size();
    if (kept > 0) std::memcpy(bytes.data(), slot.bytes.data(), kept);
    length = slot.length;
    from = slot.from;
    // The swap frees the memory, which clear would keep; smaller slots keep theirs for the next
    // assign.
    if (slot.bytes.capacity() > kKeptCapacity) std::vector<char>().swap(slot.bytes);
    m_first = (m_first + 1) % kSlots;
    --m_count;
    m_bytes -= kept;
    if (wasFull) ::SetEvent(m_room);
    return true;
}

void DatagramReader::Asked(int length) {
    // Starting from -1, even a request for 0 counts. Requests of 512, 100 and 100000 in turn give
    // read sizes of 512, 512 and 65536.
    if (length <= m_mostAsked) return;
    m_mostAsked = length;
    m_readSize = std::min(length, kLargestDatagram);
}

bool DatagramReader::WaitForDatagram(int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    // Counted under the lock, so Run notifies only when somebody waits; wait_for releases the lock
    // meanwhile.
    ++m_waiters;
    const bool arrived = m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                            [this] { return m_count > 0; });
    --m_waiters;
    return arrived;
}

void DatagramReader::Looking() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_told = false;
}

void DatagramReader::WillLook() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_told = true;
}

}  // namespace net
