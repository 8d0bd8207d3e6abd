// The queue between a datagram socket's reader thread and the window's thread: what the
// reader puts in comes out whole and in order, within its bounds, and the window is told
// once for what it has not yet found.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/socket/DatagramQueue.h"
#include "platform/Socket.h"

namespace {

using platform::DatagramQueue;
using platform::DatagramSender;

constexpr DatagramSender kSender{0x0100007Fu, 0x2A1F};

struct Taken {
    int result;
    int error;
    std::string bytes;
};

Taken TakeOne(DatagramQueue& queue, int length, bool peek = false) {
    std::string buffer(static_cast<size_t>(length), '\0');
    DatagramSender from{};
    const int result = queue.Take(buffer.data(), length, peek, &from);
    if (result == SOCKET_ERROR) return {result, CAsyncSocket::GetLastError(), {}};
    EXPECT_EQ(from.address, kSender.address);
    EXPECT_EQ(from.port, kSender.port);
    return {result, 0, buffer.substr(0, static_cast<size_t>(result))};
}

bool Put(DatagramQueue& queue, const std::string& bytes) {
    return queue.Put(bytes.data(), static_cast<unsigned>(bytes.size()), kSender);
}

TEST(DatagramQueue, TheWindowIsToldOnceUntilItFindsTheQueueEmpty) {
    DatagramQueue queue([] {});
    ASSERT_TRUE(queue.Allocated());
    ASSERT_TRUE(Put(queue, "one"));
    EXPECT_FALSE(queue.Tell(2));  // fewer than asked for wait
    EXPECT_TRUE(queue.Tell(1));
    ASSERT_TRUE(Put(queue, "two"));
    EXPECT_FALSE(queue.Tell(1));  // told already
    queue.GiveBack();
    EXPECT_EQ(TakeOne(queue, 16).bytes, "one");
    ASSERT_TRUE(Put(queue, "three"));
    queue.GiveBack();  // the window stops with datagrams left: it comes back by itself
    EXPECT_FALSE(queue.Tell(1));
    EXPECT_EQ(TakeOne(queue, 16).bytes, "two");
    EXPECT_EQ(TakeOne(queue, 16).bytes, "three");
    EXPECT_FALSE(queue.Waiting());  // found empty: the next one is told
    EXPECT_EQ(TakeOne(queue, 16).error, WSAEWOULDBLOCK);
    ASSERT_TRUE(Put(queue, "four"));
    EXPECT_TRUE(queue.Tell(1));
    EXPECT_EQ(TakeOne(queue, 16).bytes, "four");
}

TEST(DatagramQueue, EachTakeIsWhatAReadCallGives) {
    DatagramQueue queue([] {});
    ASSERT_TRUE(Put(queue, "peeked"));
    ASSERT_TRUE(Put(queue, "longer than eight"));
    ASSERT_TRUE(queue.Put(nullptr, DatagramQueue::kTooLong, kSender));
    ASSERT_TRUE(Put(queue, ""));
    ASSERT_TRUE(Put(queue, "last"));
    const struct {
        int length;
        bool peek;
        Taken expected;
    } cases[] = {
        {16, true, {6, 0, "peeked"}},
        {16, false, {6, 0, "peeked"}},
        {8, false, {SOCKET_ERROR, WSAEMSGSIZE, ""}},  // too long for the buffer: gone
        {65536, false, {SOCKET_ERROR, WSAEMSGSIZE, ""}},  // too long for the reads
        {16, false, {0, 0, ""}},
        {4, false, {4, 0, "last"}},
        {16, false, {SOCKET_ERROR, WSAEWOULDBLOCK, ""}},
    };
    for (const auto& c : cases) {
        const Taken taken = TakeOne(queue, c.length, c.peek);
        EXPECT_EQ(taken.result, c.expected.result);
        EXPECT_EQ(taken.error, c.expected.error);
        EXPECT_EQ(taken.bytes, c.expected.bytes);
    }
}

TEST(DatagramQueue, PastEitherBoundTheReaderWaitsForRoomThatTheWindowGivesBack) {
    const std::string quarter(DatagramQueue::kByteLimit / 4, 'q');
    const struct {
        size_t count;
        std::string bytes;
    } bounds[] = {{DatagramQueue::kSlots, "x"}, {4, quarter}};
    for (const auto& bound : bounds) {
        SCOPED_TRACE(bound.count);
        int roomMade = 0;
        DatagramQueue queue([&] { ++roomMade; });
        for (size_t i = 0; i < bound.count; ++i) ASSERT_TRUE(Put(queue, bound.bytes));
        EXPECT_FALSE(Put(queue, bound.bytes));
        queue.GiveBack();
        EXPECT_EQ(roomMade, 0);  // nothing taken, no room
        const int length = static_cast<int>(bound.bytes.size());
        EXPECT_EQ(TakeOne(queue, length).bytes, bound.bytes);
        queue.GiveBack();
        EXPECT_EQ(roomMade, 1);
        // Behind the others, at the start of the ring again.
        const std::string newest(bound.bytes.size(), 'n');
        ASSERT_TRUE(Put(queue, newest));
        for (size_t i = 1; i < bound.count; ++i)
            EXPECT_EQ(TakeOne(queue, length).bytes, bound.bytes);
        EXPECT_EQ(TakeOne(queue, length).bytes, newest);
    }
}

TEST(DatagramQueue, ACallerThatWaitsHearsOfADatagramFromTheReader) {
    DatagramQueue queue([] {});
    EXPECT_FALSE(queue.WaitForDatagram(20));
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Put(queue, "late");
    });
    EXPECT_TRUE(queue.WaitForDatagram(5000));
    reader.join();
    EXPECT_EQ(TakeOne(queue, 16).bytes, "late");
}

}  // namespace
