// The label table: which jumps it resolves, which it leaves to the run-time search, and that both agree.
#include <gtest/gtest.h>

#include "events/label_table.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

using Kind = TabledJump::Kind;

TEST(LabelTable, NamesThatMayHoldTextCodes) {
    // Long names are tested eight bytes at a time: codes on either side of and across a word's edge.
    for (const char* name : {"\\v[0]", "a\\n", "a\rb", "<C>", "x<L>y", "<R>", "\x95\x5c", "abcdefg\\", "abcdefgh\\v[1]",
                             "abcdef<C>", "abcdefg<R>x", "0123456789abcde\r", "abcdefgh<L>"})
        EXPECT_TRUE(MayHoldTextCode(name)) << name;
    for (const char* name : {"", "top", "<c>", "<X>", "a<b>", "<L", "L>", "abcdefghijklmnopq", "abcdefgh<X>",
                             "abcdefg<C", "a string operand"})
        EXPECT_FALSE(MayHoldTextCode(name)) << name;
}

TEST(LabelTable, ResolvesWhatCannotDependOnValues) {
    struct Case {
        const char* name;
        CommandList list;
        int32_t jumpLine;
        Kind kind = Kind::kSearch;
        int32_t line = 0;
        std::vector<LoopStackOperation> operations = {};
    };
    const LoopStackOperation pop{};
    const std::vector<Case> cases = {
        {"a plain label after the jump",
         {Command({213}, 0, {"a"}), Command({212}, 0, {"a"}), Command({-1})},
         0,
         Kind::kLabel,
         1,
         {}},
        {"out of a loop: one pop",
         {Command({170}), Command({213}, 1, {"out"}), Command({498}), Command({212}, 0, {"out"}), Command({-1})},
         1,
         Kind::kLabel,
         3,
         {pop}},
        {"back into an endless loop: pushed again",
         {Command({170}), Command({212}, 1, {"in"}), Command({498}), Command({213}, 0, {"in"}), Command({-1})},
         3,
         Kind::kLabel,
         1,
         {{0, kEndlessLoopCount}}},
        {"no label of the name",
         {Command({213}, 0, {"a"}), Command({212}, 0, {"b"}), Command({-1})},
         0,
         Kind::kNoLabel},
        {"a name with a code", {Command({213}, 0, {"\\v[0]"}), Command({212}, 0, {"0"}), Command({-1})}, 0},
        {"a label with a code above the named one",
         {Command({212}, 0, {"\\v[0]"}), Command({213}, 0, {"a"}), Command({212}, 0, {"a"}), Command({-1})},
         1},
        {"a label with a code below the named one does not matter",
         {Command({212}, 0, {"a"}), Command({213}, 0, {"a"}), Command({212}, 0, {"\\v[0]"}), Command({-1})},
         1,
         Kind::kLabel,
         0,
         {}},
        {"no label of the name, but one with a code", {Command({213}, 0, {"a"}), Command({212}, 0, {"<C>"})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 2; ++pass) { // found, then kept
            const TabledJump jump = FindTabledJump(c.list, c.jumpLine);
            EXPECT_EQ(jump.kind, c.kind);
            if (c.kind != Kind::kLabel) continue;
            EXPECT_EQ(jump.line, c.line);
            EXPECT_EQ(std::vector<LoopStackOperation>(jump.operations.begin(), jump.operations.end()), c.operations);
        }
    }
}

// The table is the list's own: a copy of the list (a page copied at each start) finds its jumps
// resolved, sharing the entries; a list of another length, or a jump moved to another line, is
// resolved afresh rather than read from the old entries.
TEST(LabelTable, CopiesOfTheListShareItsTable) {
    const CommandList page = {Command({213}, 0, {"a"}), Command({212}, 0, {"a"}), Command({-1})};
    EXPECT_EQ(FindTabledJump(page, 0).line, 1);
    const CommandList started = page;
    ASSERT_NE(started[0].Side().labelJump, nullptr);
    EXPECT_EQ(started[0].Side().labelJump, page[0].Side().labelJump) << "the copy shares the entry: no search again";
    EXPECT_EQ(FindTabledJump(started, 0).line, 1);
    EXPECT_EQ(started[0].Side().labelJump, page[0].Side().labelJump);

    CommandList longer = page;
    longer.insert(longer.begin() + 1, Command({103}));
    EXPECT_EQ(FindTabledJump(longer, 0).line, 2) << "a list of another length";
    CommandList moved = {Command({103}), page[0], Command({212}, 0, {"a"})};
    EXPECT_EQ(FindTabledJump(moved, 1).line, 2) << "the jump on another line";
    const CommandList other = {Command({213}, 0, {"a"}), Command({212}, 0, {"b"}), Command({-1}), Command({-1})};
    EXPECT_EQ(FindTabledJump(other, 0).kind, Kind::kNoLabel);
    EXPECT_EQ(FindTabledJump(other, 7).kind, Kind::kSearch) << "a line beyond the list";
}

} // namespace
} // namespace tarn::test
