// What the socket layer reads ahead of its caller (datagrams in batches, large stream
// reads) reaches the caller as the system would have given it.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Peer.h"
#include "platform/Socket.h"

namespace {

using nettest::Peer;
using nettest::WaitUntil;

// Sends known bytes from Peer sockets and compares what the handlers of the layer's sockets
// collect. The reader classes differ in how they read: DatagramReader takes each datagram at once,
// CyclingReader varies its read sizes, and LateReader holds off until told. Their handlers run
// only while the test thread runs the event loop, in WaitUntil or Pump, so the readers' fields
// need no locking. Most tests pump a little longer after the expected count, to catch a
// notification too many.
struct Datagram {
    int result;
    int error;
    std::string bytes;
    std::string sender;
    UINT senderPort;
};

// Takes each notified datagram into a buffer of the given size.
class DatagramReader : public CAsyncSocket {
public:
    // The buffer's size is also the limit given to ReceiveFrom, and so decides which datagrams are
    // too long.
    explicit DatagramReader(int bufferSize) : m_buffer(static_cast<size_t>(bufferSize)) {}
    void OnReceive(int) override {
        // Marker values: a failed read must leave both sender and port as they are.
        CString sender = "untouched";
        UINT senderPort = 0;
        const int n =
            ReceiveFrom(m_buffer.data(), static_cast<int>(m_buffer.size()), sender, senderPort);
        // The error is asked for straight after the read and only when it failed; n is then
        // negative, so the text is built with length 0.
        got.push_back({n, n == SOCKET_ERROR ? GetLastError() : 0,
                       std::string(m_buffer.data(), n > 0 ? static_cast<size_t>(n) : 0),
                       sender.GetString(), senderPort});
    }
    std::vector<Datagram> got;

private:
    std::vector<char> m_buffer;
};

TEST(NetReadAhead, DatagramsBeyondOneBatchComeInOrderEachWithItsSender) {
    constexpr int kCount = 300;  // several batches, all waiting before the first is read
    DatagramReader reader(1024);
    ASSERT_TRUE(reader.Create(47040, SOCK_DGRAM, FD_READ, "127.0.0.1"));
    std::vector<Peer> senders;
    // The vector may move its peers as it grows; Peer's move constructor hands the handle on, so
    // the sockets stay open.
    for (uint16_t port = 47041; port < 47044; ++port) senders.push_back(Peer::Udp(port));
    // The event loop does not run during these sends, so the datagrams pile up. Senders take
    // turns: datagram 4 comes from senders[1], port 47042, so a sender mixed up within a batch
    // shows.
    for (int i = 0; i < kCount; ++i)
        senders[static_cast<size_t>(i % 3)].SendTo("datagram " + std::to_string(i), 47040);

    ASSERT_TRUE(WaitUntil([&] { return reader.got.size() >= kCount; }));
    nettest::Pump(30);
    ASSERT_EQ(reader.got.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.got[i].bytes, "datagram " + std::to_string(i));
        EXPECT_EQ(reader.got[i].senderPort, senders[static_cast<size_t>(i % 3)].LocalPort());
    }
}

// Whatever was read ahead of the caller's buffer, a datagram is whole in it or lost alone:
// whether all of them wait in the system before the first read, or come after it.
TEST(NetReadAhead, ATooLongDatagramIsLostAloneAndLargeOnesFitWhole) {
    struct Case {
        int bufferSize;
        size_t size;
        int result;  // SOCKET_ERROR: reported as too long
    };
    // 1024 and 1025 bytes lie on either side of the smaller buffer's edge, an empty datagram must
    // give 0 and no error, and 60000 bytes fail or fit by the buffer alone.
    const Case cases[] = {
        {1024, 5, 5},  {1024, 1024, 1024},          {1024, 1025, SOCKET_ERROR},
        {1024, 0, 0},  {1024, 60000, SOCKET_ERROR}, {65536, 60000, 60000},
        {65536, 3, 3},
    };
    for (const bool afterTheFirstRead : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.bufferSize << " / " << c.size
                                            << (afterTheFirstRead ? ", after the first read"
                                                                  : ", all before it"));
            // Reader and peer live for one case only, which frees both ports for the next.
            DatagramReader reader(c.bufferSize);
            ASSERT_TRUE(reader.Create(47045, SOCK_DGRAM, FD_READ, "127.0.0.1"));
            Peer peer = Peer::Udp(47046);
            peer.SendTo("before", 47045);
            // Running the loop here gets the first datagram read before the other two are sent;
            // otherwise all three wait together.
            if (afterTheFirstRead) {
                ASSERT_TRUE(WaitUntil([&] { return reader.got.size() >= 1; }));
            }
            std::string middle(c.size, '\0');
            // 13 is odd, so the low byte takes all 256 values before it repeats, and bytes lost or
            // shifted inside the datagram show.
            for (size_t i = 0; i < middle.size(); ++i) middle[i] = static_cast<char>(i * 13);
            peer.SendTo(middle, 47045);
            peer.SendTo("after", 47045);

            ASSERT_TRUE(WaitUntil([&] { return reader.got.size() >= 3; }));
            nettest::Pump(20);
            ASSERT_EQ(reader.got.size(), 3u);
            EXPECT_EQ(reader.got[0].bytes, "before");
            EXPECT_EQ(reader.got[1].result, c.result);
            if (c.result == SOCKET_ERROR) {
                EXPECT_EQ(reader.got[1].error, WSAEMSGSIZE);
                EXPECT_EQ(reader.got[1].sender, "untouched");
                EXPECT_EQ(reader.got[1].senderPort, 0u);
            } else {
                // Compared inside EXPECT_TRUE so that a failure does not print up to 60000 raw
                // bytes.
                EXPECT_TRUE(reader.got[1].bytes == middle);
                EXPECT_EQ(reader.got[1].senderPort, 47046u);
            }
            EXPECT_EQ(reader.got[2].bytes, "after");
            EXPECT_EQ(reader.got[2].senderPort, 47046u);
        }
    }
}

// Keeps the sequence number at the start of each datagram.
class SequenceReader : public CAsyncSocket {
public:
    void OnReceive(int) override {
        char buffer[1024];
        CString sender;
        UINT senderPort = 0;
        const int n = ReceiveFrom(buffer, sizeof buffer, sender, senderPort);
        uint32_t sequence = 0;
        if (n >= static_cast<int>(sizeof sequence)) std::memcpy(&sequence, buffer, sizeof sequence);
        sequences.push_back(n >= static_cast<int>(sizeof sequence) ? sequence : ~0u);
    }
    std::vector<uint32_t> sequences;
};

// A sender that outruns the window: the layer queues datagrams ahead of it up to its bound
// (8,192 datagrams or 4 MiB, whichever comes first) and then leaves the rest in the
// system's own buffer, so that the window gets every datagram the system kept, in order.
TEST(NetReadAhead, ASenderThatOutrunsTheWindowIsQueuedToABoundAndNothingKeptIsLost) {
    struct Case {
        size_t size;
        size_t bound;  // datagrams the layer may queue
    };
    const Case cases[] = {{16, 8192}, {1000, (4u << 20) / 1000}};
    constexpr size_t kStep = 256;    // at a time, then the system's queue is let empty
    constexpr size_t kBeyond = 100;  // past the bound: well inside the system's own buffer
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes each");
        SequenceReader reader;
        ASSERT_TRUE(reader.Create(47050, SOCK_DGRAM, FD_READ, "127.0.0.1"));
        Peer peer = Peer::Udp(47051);
        uint32_t sent = 0;
        const auto send = [&](size_t count) {
            std::string datagram(c.size, 'x');
            for (size_t i = 0; i < count; ++i, ++sent) {
                std::memcpy(&datagram[0], &sent, sizeof sent);
                peer.SendTo(datagram, 47050);
            }
        };
        const auto heldBySystem = [&] { return nettest::HeldBySystem(reader.m_hSocket); };
        // The window is busy meanwhile: its event loop does not run.
        const auto heldUntil = [&](bool held, int timeoutMs) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while ((heldBySystem() > 0) != held && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return (heldBySystem() > 0) == held;
        };
        while (sent < c.bound) {
            send(std::min(kStep, c.bound - sent));
            ASSERT_TRUE(heldUntil(false, 5000)) << sent << " sent: not taken ahead";
        }
        send(kBeyond);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(heldUntil(true, 0)) << "queued past the bound";

        ASSERT_TRUE(WaitUntil([&] { return reader.sequences.size() >= sent; }, 30000))
            << reader.sequences.size() << " of " << sent;
        nettest::Pump(30);
        ASSERT_EQ(reader.sequences.size(), static_cast<size_t>(sent));
        for (uint32_t i = 0; i < sent; ++i) ASSERT_EQ(reader.sequences[i], i);
        EXPECT_EQ(heldBySystem(), 0u);
    }
}

// Reads every notification with the next size of a cycle, keeps what came and the end.
class CyclingReader : public CSocket {
public:
    void OnReceive(int) override {
        // Reads of 1 and 7 bytes leave most of what was read ahead for later notifications; 3000
        // is the largest and fills the buffer exactly. The seventh read starts again at 1024.
        static const int kSizes[] = {1024, 1, 7, 1024, 3000, 512};
        char buffer[3000];
        const int size = kSizes[m_next++ % (sizeof kSizes / sizeof kSizes[0])];
        const int n = Receive(buffer, size);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int nErrorCode) override {
        ++closeCalls;
        closeCode = nErrorCode;
        // Keeps how much had come by then; a close told before the last data would leave this
        // short of the full size.
        receivedAtClose = received.size();
    }
    std::string received;
    int closeCalls = 0;
    int closeCode = -1;
    size_t receivedAtClose = 0;

private:
    size_t m_next = 0;
};

TEST(NetReadAhead, AStreamReadAheadArrivesByteExactWithItsEndAfterTheData) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47048, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    // The system completes the connection from the listen queue, so this blocking connect returns
    // before Accept is called.
    Peer peer = Peer::ConnectedTo(47048);
    CyclingReader reader;
    ASSERT_TRUE(listener.Accept(reader));
    std::string data(6 << 20, '\0');
    // i * 31 alone repeats every 256 bytes; i >> 11 changes the pattern every 2048. Byte 0 is 0
    // and byte 2048 is 1, so neighbouring blocks that were swapped are noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) ^ (i >> 11));

    // SendAll blocks once the system's buffers are full, and this thread must meanwhile run the
    // loop that empties them.
    std::thread peerSide([&] {
        peer.SendAll(data);
        peer.Close();
    });
    const bool closed = WaitUntil([&] { return reader.closeCalls > 0; }, 30000);
    // Joined before the ASSERT, which may return: destroying a thread not yet joined ends the
    // program.
    peerSide.join();
    ASSERT_TRUE(closed) << reader.received.size() << " bytes before the end";
    nettest::Pump(30);
    EXPECT_EQ(reader.closeCalls, 1);
    EXPECT_EQ(reader.closeCode, 0);
    EXPECT_EQ(reader.receivedAtClose, data.size());
    EXPECT_TRUE(reader.received == data);
    char byte;
    EXPECT_EQ(reader.Receive(&byte, 1), 0);  // the end stays the end
}

// Reads nothing on its first notification, and everything after the first outside read.
class LateReader : public CSocket {
public:
    void OnReceive(int) override {
        ++notifications;
        // Leaving without a read is the case under test; the notification is still counted.
        if (!reading) return;
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int) override {
        ++closeCalls;
        receivedAtClose = received.size();
    }
    void ReadOnceOutside() {
        // Set before the read, so that the notifications it lets through again find a handler that
        // reads.
        reading = true;
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
    }
    bool reading = false;
    int notifications = 0;
    int closeCalls = 0;
    size_t receivedAtClose = 0;
    std::string received;
};

TEST(NetReadAhead, AHandlerThatDoesNotReadHearsNothingMoreUntilItReads) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(47049, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Peer peer = Peer::ConnectedTo(47049);
    LateReader reader;
    ASSERT_TRUE(listener.Accept(reader));
    std::string data(5000, '\0');
    // The pattern's length of 253 does not divide 1024: the second full read starts with 1024 %
    // 253 = 12, so a repeated or skipped block shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
    peer.SendAll(data);
    peer.Close();

    ASSERT_TRUE(WaitUntil([&] { return reader.notifications > 0; }));
    nettest::Pump(50);
    EXPECT_EQ(reader.notifications, 1);  // read ahead, but not notified again
    // The peer has closed already, but its end must wait behind the 5000 unread bytes.
    EXPECT_EQ(reader.closeCalls, 0);
    // Takes at most 1024 of the 5000 bytes; the remaining 3976 or more must come through
    // OnReceive, in at least four reads, before the close.
    reader.ReadOnceOutside();
    ASSERT_TRUE(WaitUntil([&] { return reader.closeCalls > 0; }));
    nettest::Pump(30);
    EXPECT_EQ(reader.closeCalls, 1);
    EXPECT_EQ(reader.receivedAtClose, data.size());
    EXPECT_TRUE(reader.received == data);
}

}  // namespace
