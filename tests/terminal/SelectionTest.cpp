// The client selection after a client leaves.
#include <gtest/gtest.h>

#include "ZarvioDlg.h"

namespace {

// Checks how AdjustSelectionAfterDrop updates the selected index and the client count in place. An
// index above the removed one moves down, a removed selection passes to the next client or, at the
// end, to the previous one, and -1 means none.
TEST(SelectionAfterDropTest, FollowsTheClientsThatStay) {
    struct Case {
        const char* what;
        short removed, current, count;
        short currentAfter, countAfter;
    };
    const Case cases[] = {
        {"one before the selected", 0, 2, 4, 1, 3},
        {"the selected, not the last", 1, 1, 4, 1, 3},
        {"the selected, the last", 3, 3, 4, 2, 3},
        {"one after the selected", 3, 1, 4, 1, 3},
        {"the only one", 0, 0, 1, -1, 0},
        {"one of two, none selected", 1, -1, 2, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies, because the call changes both through references.
        short current = c.current;
        short count = c.count;
        CTerminalDlg::AdjustSelectionAfterDrop(c.removed, current, count);
        EXPECT_EQ(c.currentAfter, current);
        EXPECT_EQ(c.countAfter, count);
    }
}

}  // namespace
