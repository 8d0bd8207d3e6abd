#include "ReceiveQueues.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <vector>

#include "SocketIo.h"

namespace net {

// Touched as datagrams come: a socket's start does not wait for 4 MiB of pages, which a
// loaded machine gives at tens of milliseconds a MiB.
char* TakeQueueMemory(size_t size) { return new (std::nothrow) char[size]; }

void ReleaseQueueMemory(char* bytes, size_t /*size*/) { delete[] bytes; }

DatagramReader::DatagramReader(WinSOCKET handle, std::function<void()> wake)
    : m_handle(handle), m_wake(std::move(wake)), m_queue([this] { ::SetEvent(m_room); }) {
    m_readable = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_room = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_readable == nullptr || m_stop == nullptr || m_room == nullptr) return;
    if (!m_queue.Allocated()) return;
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
    while (!m_stopping) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int received = ::recvfrom(m_handle, buffer.data(), m_readSize, 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        const bool tooLong = received == SOCKET_ERROR && ::WSAGetLastError() == WSAEMSGSIZE;
        // None waits, or another error: the error is taken and reported as none. The
        // read asked the system for the next FD_READ.
        if (received == SOCKET_ERROR && !tooLong) {
            TellWindow(1);
            ::WaitForMultipleObjects(2, untilReadable, FALSE, INFINITE);
            continue;
        }
        const unsigned size =
            tooLong ? platform::DatagramQueue::kTooLong : static_cast<unsigned>(received);
        if (!Queue(buffer.data(), size, SenderOf(from))) return;
        TellWindow(kBatch);
    }
}

bool DatagramReader::Queue(const char* bytes, unsigned size, const platform::DatagramSender& from) {
    const HANDLE untilRoom[] = {m_stop, m_room};
    while (!m_queue.Put(bytes, size, from)) {
        TellWindow(1);
        ::WaitForMultipleObjects(2, untilRoom, FALSE, INFINITE);
        if (m_stopping) return false;
    }
    return true;
}

void DatagramReader::TellWindow(size_t atLeast) {
    if (m_queue.Tell(atLeast)) m_wake();
}

int DatagramReader::Take(void* buffer, int length, bool peek, sockaddr_in* from) {
    if (length > m_mostAsked) {
        m_mostAsked = length;
        m_readSize = std::min(length, kLargestDatagram);
    }
    platform::DatagramSender sender;
    const int size = m_queue.Take(buffer, length, peek, &sender);
    if (size != SOCKET_ERROR && from != nullptr) *from = SenderAddress(sender);
    return size;
}

}  // namespace net
