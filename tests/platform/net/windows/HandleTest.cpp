// Windows hands out socket handles beyond what a select set or a small table holds.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Connections.h"

namespace {

// However many sockets are open, the next one is served: its notifications and its
// connection's come.
TEST(NetHandles, TheSocketOpenedAfterSixteenThousandOthersIsServed) {
    std::vector<std::unique_ptr<CAsyncSocket>> others(16200);
    for (auto& other : others) {
        other = std::make_unique<CAsyncSocket>();
        ASSERT_TRUE(other->Create(0, SOCK_STREAM)) << CAsyncSocket::GetLastError();
    }
    // The others hold more than half of the system's ephemeral ports (32768-60999): the
    // listener's port lies below them.
    nettest::ExpectThePeerThatLeftIsHeard(30741);
}

}  // namespace
