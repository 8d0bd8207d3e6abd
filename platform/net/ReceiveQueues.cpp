#include "ReceiveQueues.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "SocketIo.h"

namespace net {
namespace {

// The memory of the stream buffer that was emptied last, for the next one to fill.
char* g_spareBuffer = nullptr;

using Clock = std::chrono::steady_clock;

// How long the reader rests after a read failed for another reason than an empty socket.
constexpr auto kRestAfterFault = std::chrono::milliseconds(10);
// The longest rest between two drains while datagrams keep coming: a frame, so that what
// comes meanwhile is still on the screen by the next one.
constexpr auto kLongestRest = std::chrono::milliseconds(16);
// During a rest the kernel may fill this share of the socket's receive buffer, so that a
// wake-up that comes late on a busy machine still finds room.
constexpr size_t kRestShareOfBuffer = 4;
// In a flood the reader drains about this many batches at a time: it reads the socket about
// as often as a batched loop, which holds a fast sender back as that loop does.
constexpr size_t kRestBatches = 8;
// A rest is at most twice the one before, this long after none: a rate timed over a spell
// quieter than what comes next, as at a flood's start, cannot make the reader sleep through
// more than the kernel's buffer holds.
constexpr auto kFirstRest = std::chrono::milliseconds(1);
// The buffer the system gives a socket when it does not say.
constexpr size_t kDefaultReceiveBuffer = 212992;

// What datagrams take of the receive buffer, at most: the kernel rounds a datagram's bytes
// up (to twice them for large ones) and adds its own record to each.
size_t BufferCost(size_t datagrams, size_t bytes) { return 2 * bytes + 1024 * datagrams; }

size_t ReceiveBufferSize(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0 || size <= 0)
        return kDefaultReceiveBuffer;
    return static_cast<size_t>(size);
}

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
        if (received == 0) errno = EAGAIN;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    }
    return false;
}

size_t DatagramRing::Bytes() const {
    size_t bytes = 0;
    for (int i = m_next; i < m_count; ++i) bytes += m_messages[i].msg_len;
    return bytes;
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

// ---------------------------------------------------------------- the reader

// Mapped with its pages in place: a fraction of what touching each page costs.
char* TakeQueueMemory(size_t size) {
    void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return bytes == MAP_FAILED ? nullptr : static_cast<char*>(bytes);
}

void ReleaseQueueMemory(char* bytes, size_t size) {
    if (bytes != nullptr) munmap(bytes, size);
}

DatagramReader::DatagramReader(int fd)
    : m_fd(fd), m_bufferSize(ReceiveBufferSize(fd)), m_queue([this] { SignalEvent(m_nudge); }) {
    m_ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_nudge = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_ready < 0 || m_nudge < 0) return;
    if (!m_queue.Allocated()) {
        errno = ENOMEM;
        return;
    }
    try {
        m_thread = std::thread(&DatagramReader::Run, this);
    } catch (const std::system_error&) {
        errno = EAGAIN;
    }
}

DatagramReader::~DatagramReader() {
    if (m_thread.joinable()) {
        m_stopping = true;
        SignalEvent(m_nudge);
        m_thread.join();
    }
    for (const int fd : {m_ready, m_nudge})
        if (fd >= 0) close(fd);
}

// The reader waits for the socket, then drains it: batch after batch, until one is not
// full. While datagrams keep coming it rests between drains instead, as long as the kernel's
// buffer safely holds what comes meanwhile, eight batches, a frame and twice the rest before
// at most: at a device's pace each thread wakes about once a frame, in a flood about once
// per eight batches. A datagram after a quiet spell is read, and told, at once; a drain that
// finds nothing sends the reader back to waiting for the socket.
void DatagramReader::Run() {
    DatagramRing batch;
    // The socket was empty then: what the next drain takes came since.
    Clock::time_point lastEmpty = Clock::now() - kLongestRest;
    Clock::duration rest{};
    bool resting = false;
    while (!m_stopping) {
        if (resting ? !Rest(rest) : !WaitForSocket()) return;
        // After a quiet spell, what comes is timed from when it began to come.
        const Clock::time_point woken = Clock::now();
        const bool afterQuiet = !resting && woken - lastEmpty >= kLongestRest;
        if (afterQuiet) lastEmpty = woken;
        size_t datagrams = 0;
        size_t bytes = 0;
        bool failed = false;
        Clock::time_point emptied;
        do {
            const bool filled = batch.Fill(m_fd);
            emptied = Clock::now();
            if (!filled) {
                failed = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
            datagrams += static_cast<size_t>(batch.Left());
            bytes += batch.Bytes();
            while (!Queue(batch))
                if (!WaitForRoom()) return;
        } while (batch.WasFull());
        if (failed) {
            resting = false;
            if (!Rest(kRestAfterFault)) return;
            continue;
        }
        const Clock::duration since = emptied - lastEmpty;
        lastEmpty = emptied;
        // Datagrams came during a rest, soon after the last drain, or more than a batch: more
        // will, about as fast.
        const Clock::duration longest = resting ? 2 * rest : Clock::duration(kFirstRest);
        resting = datagrams > 0 && (resting || !afterQuiet ||
                                    datagrams > static_cast<size_t>(DatagramRing::kSlots));
        if (resting) rest = std::min(longest, RestAfter(since, datagrams, bytes));
    }
}

// As long as what came in since takes to fill the kernel's share or eight batches, a frame
// at most.
Clock::duration DatagramReader::RestAfter(Clock::duration since, size_t datagrams,
                                          size_t bytes) const {
    const double share = static_cast<double>(m_bufferSize / kRestShareOfBuffer);
    const double came = static_cast<double>(BufferCost(datagrams, bytes));
    const double batches = static_cast<double>(kRestBatches * DatagramRing::kSlots);
    const double fill = std::min(share / came, batches / static_cast<double>(datagrams));
    return std::min<Clock::duration>(kLongestRest,
                                     std::chrono::duration_cast<Clock::duration>(since * fill));
}

bool DatagramReader::Rest(Clock::duration time) {
    pollfd stop{m_nudge, POLLIN, 0};
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    timespec timeout{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    if (ppoll(&stop, 1, &timeout, nullptr) > 0) DrainEvent(m_nudge);
    return !m_stopping;
}

bool DatagramReader::WaitForSocket() {
    pollfd entries[2] = {{m_nudge, POLLIN, 0}, {m_fd, POLLIN, 0}};
    for (;;) {
        if (m_stopping) return false;
        if (poll(entries, 2, -1) < 0) continue;  // interrupted
        if (entries[0].revents != 0) DrainEvent(m_nudge);
        if (m_stopping) return false;
        if (entries[1].revents != 0) return true;
    }
}

bool DatagramReader::WaitForRoom() {
    pollfd stop{m_nudge, POLLIN, 0};
    while (poll(&stop, 1, -1) < 0) {
    }
    DrainEvent(m_nudge);
    return !m_stopping;
}

bool DatagramReader::Queue(DatagramRing& batch) {
    while (!batch.Empty() &&
           m_queue.Put(batch.NextBytes(), batch.NextSize(), SenderOf(batch.NextSender())))
        batch.DropNext();
    if (m_queue.Tell(1)) {
        SignalEvent(m_ready);
        m_signalled = true;  // after the write: the window reads it once it sees this
    }
    return batch.Empty();
}

void DatagramReader::Looking() {
    if (m_signalled.exchange(false)) DrainEvent(m_ready);
    m_queue.GiveBack();
}

int DatagramReader::Take(void* buffer, int length, bool peek, sockaddr_in* from) {
    platform::DatagramSender sender;
    const int size = m_queue.Take(buffer, length, peek, &sender);
    if (size != SOCKET_ERROR && from != nullptr) *from = SenderAddress(sender);
    return size;
}

bool DatagramReader::WaitForDatagram(int timeoutMs) {
    if (!m_queue.Waiting()) SignalEvent(m_nudge);  // a resting reader drains at once
    return m_queue.WaitForDatagram(timeoutMs);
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
