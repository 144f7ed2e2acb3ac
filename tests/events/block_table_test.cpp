// The block table: the walks by indent it keeps give what the walks themselves give.
#include <gtest/gtest.h>

#include "events/block_table.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

TEST(BlockTable, LoopStartsAndSkipEnds) {
    // 0 loop; 1 count loop; 2 comment; 3 loop end; 4 branch; 5 case; 6 op; 7 branch end; 8 loop end; 9 end
    const CommandList list = {Command({170}),    Command({179, 3}, 1), Command({103}, 2), Command({498}, 1),
                              Command({111}, 1), Command({401, 1}, 1), Command({121}, 2), Command({499}, 1),
                              Command({498}),    Command({-1}, 0)};
    BlockTable table;
    for (int pass = 0; pass < 2; ++pass) { // walked, then kept
        EXPECT_EQ(table.LoopStart(list, 3), 1);
        EXPECT_EQ(table.LoopStart(list, 8), 0);
        EXPECT_EQ(table.LoopStart(list, 0), BlockTable::kNone) << "nothing above the first line";
        EXPECT_EQ(table.SkipEnd(list, 5), 6) << "the case block ends before the branch end";
        EXPECT_EQ(table.SkipEnd(list, 4), 4) << "the next line is at the same indent";
        EXPECT_EQ(table.SkipEnd(list, 1), 2);
        EXPECT_EQ(table.SkipEnd(list, 9), 9) << "the last line";
    }
    const CommandList unclosed = {Command({401, 1}, 1), Command({121}, 2), Command({121}, 3)};
    EXPECT_EQ(table.SkipEnd(unclosed, 0), 2) << "a list of another length; a block to the list's end";
    EXPECT_EQ(table.LoopStart(unclosed, 2), BlockTable::kNone) << "no line above at its indent";
}

} // namespace
} // namespace tarn::test
