// The label table: which jumps it resolves, which it leaves to the run-time search, and that both agree.
#include <gtest/gtest.h>

#include "events/label_table.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

using Kind = TabledJump::Kind;

TEST(LabelTable, NamesThatMayHoldTextCodes) {
    for (const char* name : {"\\v[0]", "a\\n", "a\rb", "<C>", "x<L>y", "<R>", "\x95\x5c"})
        EXPECT_TRUE(MayHoldTextCode(name)) << name;
    for (const char* name : {"", "top", "<c>", "<X>", "a<b>", "<L", "L>"})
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
        LabelTable table;
        for (int pass = 0; pass < 2; ++pass) { // found, then kept
            const TabledJump jump = table.Find(c.list, c.jumpLine);
            EXPECT_EQ(jump.kind, c.kind);
            if (c.kind != Kind::kLabel) continue;
            EXPECT_EQ(jump.line, c.line);
            EXPECT_EQ(std::vector<LoopStackOperation>(jump.operations.begin(), jump.operations.end()), c.operations);
        }
    }
}

// A table asked about a list of another length starts again rather than reading lines of the old one.
TEST(LabelTable, AnotherListIsNotReadFromTheOld) {
    LabelTable table;
    const CommandList first = {Command({213}, 0, {"a"}), Command({212}, 0, {"a"}), Command({-1})};
    const CommandList second = {Command({213}, 0, {"a"}), Command({103}), Command({212}, 0, {"a"}), Command({-1})};
    EXPECT_EQ(table.Find(first, 0).line, 1);
    EXPECT_EQ(table.Find(second, 0).line, 2);
    table.Clear();
    const CommandList third = {Command({213}, 0, {"a"}), Command({212}, 0, {"b"}), Command({-1}), Command({-1})};
    EXPECT_EQ(table.Find(third, 0).kind, Kind::kNoLabel);
    EXPECT_EQ(table.Find(third, 7).kind, Kind::kSearch) << "a line beyond the list";
}

} // namespace
} // namespace tarn::test
