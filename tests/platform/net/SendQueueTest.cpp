// The send queue: every byte in order, messages whole or not at all, within its bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/socket/SendQueue.h"

namespace {

// The letters step by 7 and repeat only every 26 bytes (a, h, o, v, c), so neighbours differ. A
// lost block of 65536 bytes shifts the text by 16 letters and shows in a comparison.
std::string Numbered(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    return text;
}

// Writes like a system that takes at most `take` bytes a call, front parts first.
std::string Drain(platform::SendQueue& queue, size_t take, size_t maxParts) {
    std::string written;
    while (!queue.Empty()) {
        platform::SendQueue::Part parts[4];
        // maxParts must not exceed 4, the size of parts. A count of 0 from a queue that isn't
        // empty would keep this loop running for ever.
        const size_t count = queue.FrontParts(parts, maxParts);
        size_t taken = 0;
        for (size_t i = 0; i < count && taken < take; ++i) {
            // The last part may be taken only partly, so the next round has to resume inside it.
            const size_t part = std::min(parts[i].length, take - taken);
            written.append(parts[i].bytes, part);
            taken += part;
        }
        // Consumed only after the copy, since a part points to its bytes and doesn't hold them.
        queue.Consume(taken);
    }
    return written;
}

TEST(SendQueue, WritesEveryByteInOrderWhateverTheSystemTakes) {
    const std::string message = Numbered(300 * 1024 + 5);
    // The first size exceeds the whole message of 307205 bytes; the others need several rounds.
    for (const size_t take : {size_t{1} << 20, size_t{65536}, size_t{65537}, size_t{1000}}) {
        for (const size_t maxParts : {size_t{1}, size_t{4}}) {
            platform::SendQueue queue;
            ASSERT_TRUE(queue.Append(message.data(), 7));
            ASSERT_TRUE(queue.Append(message.data() + 7, message.size() - 7));
            EXPECT_EQ(queue.Pending(), message.size());
            EXPECT_EQ(Drain(queue, take, maxParts), message) << take << " " << maxParts;
            EXPECT_EQ(queue.Pending(), 0u);
            platform::SendQueue::Part part{};
            EXPECT_EQ(queue.FrontParts(&part, 1), 0u);
        }
    }
}

TEST(SendQueue, TakesAMessageWholeOrNotAtAll) {
    // Three bytes of room: "four" is one too many, "abc" fills the queue exactly.
    const std::string big(platform::kSendQueueLimit - 3, 'x');
    platform::SendQueue queue;
    ASSERT_TRUE(queue.Append(big.data(), big.size()));
    EXPECT_FALSE(queue.Append("four", 4));
    EXPECT_EQ(queue.Pending(), big.size());
    EXPECT_TRUE(queue.Append("abc", 3));
    EXPECT_EQ(queue.Pending(), platform::kSendQueueLimit);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(queue.Append("after", 5));
    EXPECT_EQ(Drain(queue, 2, 4), "after");
}

TEST(SendQueue, AllQueuesTogetherHoldNoMoreThanTheirBound) {
    constexpr size_t kQueues = platform::kAllSendQueuesLimit / platform::kSendQueueLimit;
    const std::string full(platform::kSendQueueLimit, 'x');
    // Bytes already pending elsewhere in the process count towards the shared bound, so the first
    // queue below leaves them out.
    const size_t before = platform::SendQueue::AllPending();
    {
        std::vector<platform::SendQueue> queues(kQueues);
        // One byte short, so that with the other queues full exactly one byte is left for all.
        ASSERT_TRUE(queues[0].Append(full.data(), full.size() - 1 - before));
        for (size_t i = 1; i < kQueues; ++i) ASSERT_TRUE(queues[i].Append(full.data(), full.size()));
        platform::SendQueue another;
        EXPECT_TRUE(another.Fits(1));
        EXPECT_FALSE(another.Fits(2));
        EXPECT_FALSE(another.Append("ab", 2));  // refused whole
        EXPECT_TRUE(another.Empty());
        EXPECT_TRUE(another.Append("a", 1));
        EXPECT_FALSE(another.Append("b", 1));
        EXPECT_EQ(platform::SendQueue::AllPending(), platform::kAllSendQueuesLimit);
        // Frees two bytes at the full bound, just enough for "bc".
        queues[1].Consume(2);  // written: room again
        EXPECT_TRUE(another.Append("bc", 2));
        EXPECT_EQ(Drain(another, 1, 4), "abc");
    }
    // Queues that are gone hold nothing.
    EXPECT_EQ(platform::SendQueue::AllPending(), before);
}

}  // namespace
