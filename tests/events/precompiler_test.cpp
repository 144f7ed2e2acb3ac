// The pre-compiler: codes and jump data it writes, recompiling, operands that survive storage growth.
#include <gtest/gtest.h>

#include "events/interpreter.h"
#include "events/precompiler.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"

namespace tarn::test {
namespace {

using Kind = ResolvedOperand::Kind;

int32_t VarOpFlags(int32_t assign, int32_t calc) {
    return (assign << 8) | (calc << 12);
}

constexpr int32_t kCDataCell = 1100000000 + 1 * 1000000 + 2 * 100 + 3; // "CDataBase" type 1, data 2, item 3

struct Expected {
    size_t line;
    int32_t code;
    std::vector<int32_t> jump;
};

struct CompileCase {
    const char* name;
    CommandList list;
    std::vector<Expected> expected;
};

TEST(Precompiler, CodesAndJumpData) {
    const std::vector<CompileCase> cases = {
        {"debug texts outside test play",
         {Command({106}, 0, {"hello"}), Command({106}, 0, {"MessageBox:hi"}), Command({107}), Command({107}, 0, {"x"}),
          Command({-1})},
         {{0, 103, {}}, {1, 106, {}}, {2, 107, {}}, {3, 103, {}}}},
        {"one condition with case and else",
         {Command({111, 1, kVar0, 5, 0x10}), Command({401, 1}), Command({121, kVar0 + 1, 1, 0, 0}, 1),
          Command({420, 0}), Command({103}, 1), Command({499}), Command({-1})},
         {{0, 111000, {1, 1, 0, 0, 0, 1, 0, 0, 3}}, {1, 401, {2, 5}}, {3, 420, {2, 5}}, {5, 499, {}}}},
        {"two conditions stay a branch with jump data; no else: J8 is the end",
         {Command({111, 2, kVar0, kVar0 + 1, 4, kVar0 + 2, 7, 0x12}), Command({401, 1}), Command({401, 2}),
          Command({499}), Command({-1})},
         {{0, 111, {1, 2, 4, 2, 0, 1, 2, 0, 3}}, {1, 401, {2, 3}}, {2, 401, {2, 3}}}},
        {"database left operand stays plain; the next branch compiles",
         {Command({111, 1, kCDataCell, 5, 0x10}), Command({401, 1}), Command({499}), Command({111, 1, kVar0, 5, 0x13}),
          Command({401, 1}), Command({499}), Command({-1})},
         {{0, 111, {}}, {1, 401, {1, 2}}, {3, 111003, {1, 1, 3, 0, 0, 4, 0, 0, 5}}, {4, 401, {2, 5}}}},
        {"a branch missing a case line or with misnumbered cases stays plain",
         {Command({111, 2, kVar0, 1, 0x10, kVar0, 2, 0x10}), Command({401, 1}), Command({499}),
          Command({111, 1, kVar0, 1, 0x10}), Command({401, 2}), Command({499}), Command({-1})},
         {{0, 111, {}}, {1, 401, {1, 2}}, {3, 111, {}}, {4, 401, {1, 5}}}},
        {"an unclosed branch stays plain; markers of plain branches get their next line",
         {Command({111, 1, kVar0, 1, 0x10}, 1), Command({401, 1}, 1), Command({420, 0}, 1), Command({-1})},
         {{0, 111, {}}, {1, 401, {1, 2}}, {2, 420, {}}}},
        {"variable operations",
         {Command({121, kVar0, kVar0 + 1, kVar0 + 2, VarOpFlags(1, 0)}), Command({121, kVar0, 3, 3, VarOpFlags(4, 1)}),
          Command({121, kVar0, 3, 1, VarOpFlags(4, 0)}), Command({121, kVar0, 5, 0, VarOpFlags(0, 1)}),
          Command({121, kVar0, 5, 2, VarOpFlags(0, 3)}), Command({121, kVar0, 5, 0, 4 | VarOpFlags(0, 0)}),
          Command({121, kVar0, 3000000, 0, 0}), Command({121, 1100000000, 1, 0, 0}), Command({-1})},
         {{0, 210010, {1, 1, 0, 0, 0, 0, 0, 0}},
          {1, 121, {1, 4, 1, 0, 0, 0, 0, 0}},
          {2, 210040, {1, 4, 0, 0, 0, 0, 0, 0}},
          {3, 210001, {2, 0, 1, 0, 0, 0, 0, 0}},
          {4, 121, {1, 0, 3, 0, 0, 0, 0, 0}},
          {5, 121, {}},
          {6, 121, {}},
          {7, 121, {}}}},
        {"loop ends find their loop",
         {Command({170}), Command({179, 3}, 1), Command({103}, 2), Command({498}, 1), Command({498}), Command({-1})},
         {{3, 498, {1, 1}}, {4, 498, {1, 0}}}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        CommandList list = c.list;
        PrecompileCommandList(list, 0, fixture.store(), false);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.line);
            EXPECT_EQ(list[e.line].code(), e.code);
            EXPECT_EQ(list[e.line].jumpData, e.jump);
        }
    }
}

TEST(Precompiler, OperandsAndTestPlay) {
    StoreFixture fixture;
    CommandList list = {
        Command({111, 1, kVar0, 5, 0x10}), Command({401, 1}), Command({499}), Command({121, kVar0, 7, kVar0 + 4, 0}),
        Command({106}, 0, {"hello"}),      Command({-1})};
    PrecompileCommandList(list, 2, fixture.store(), true);
    EXPECT_EQ(list[0].resolvedOperands,
              (std::vector<ResolvedOperand>{ResolvedOperand::StorageCell(kVar0, 2), ResolvedOperand::Argument(3)}));
    EXPECT_EQ(list[3].resolvedOperands,
              (std::vector<ResolvedOperand>{ResolvedOperand::StorageCell(kVar0, 2), ResolvedOperand::Argument(2),
                                            ResolvedOperand::StorageCell(kVar0 + 4, 2)}));
    EXPECT_EQ(list[4].code(), 106) << "test play keeps debug texts";
}

TEST(Precompiler, CompilingTwiceEqualsCompilingOnce) {
    StoreFixture fixture;
    const CommandList source = {Command({111, 1, kVar0, 5, 0x10}),
                                Command({401, 1}),
                                Command({121, kVar0 + 1, 1, 0, 0}, 1),
                                Command({420, 0}),
                                Command({111, 2, kVar0, 1, 0x10, kVar0, 2, 0x10}, 1),
                                Command({401, 1}, 1),
                                Command({401, 2}, 1),
                                Command({420, 0}, 1),
                                Command({499}, 1),
                                Command({499}),
                                Command({170}),
                                Command({121, kVar0, 3, 1, VarOpFlags(4, 0)}, 1),
                                Command({498}),
                                Command({401, 1}),
                                Command({420, 0}),
                                Command({-1})};
    CommandList once = source;
    PrecompileCommandList(once, 0, fixture.store(), false);
    CommandList twice = once;
    PrecompileCommandList(twice, 0, fixture.store(), false);
    EXPECT_EQ(twice, once);
    RestoreSourceForm(twice);
    EXPECT_EQ(twice, source);
}

TEST(Precompiler, CompiledOperandHitsTheRightCellAfterTheDatabaseGrows) {
    StoreFixture fixture;
    Interpreter::CellResolver() = &ResolveStoreOperand;
    CommandList list = {Command({121, kCDataCell, kVar0, 0, VarOpFlags(1, 0)}), Command({-1})};
    PrecompileCommandList(list, 0, fixture.store(), false);
    ASSERT_EQ(list[0].code(), 210010);
    fixture.store().WriteInt(kVar0, 5);
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.cDataBase.FindIntCell(1, 2, 3)[0], 5);
    // Growing the type moves every cell of it; the compiled command is not compiled again.
    fixture.cDataBase.SetDataCount(1, 5000);
    fixture.cDataBase.WriteInt(1, 2, 3, 100);
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.store().ReadInt(kCDataCell), 105);
    fixture.cDataBase = MakeDatabase(kDatabaseKindVariable, 5, 3); // replaced whole
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.store().ReadInt(kCDataCell), 5);
    Interpreter::CellResolver() = nullptr;
}

} // namespace
} // namespace tarn::test
