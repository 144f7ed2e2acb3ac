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
        {"a branch missing a case line stays plain",
         {Command({111, 2, kVar0, 1, 0x10, kVar0, 2, 0x10}), Command({401, 1}), Command({499}), Command({-1})},
         {{0, 111, {}}, {1, 401, {1, 2}}}},
        {"every case marker is a target whatever its value; a fourth has no line",
         {Command({111, 1, kVar0, 1, 0x10}), Command({401, 2}), Command({401, -100}), Command({401, 7}),
          Command({401, 1}), Command({420, 0}), Command({499}), Command({-1})},
         {{0, 111000, {1, 1, 0, 0, 0, 1, 2, 3, 5}},
          {1, 401, {2, 6}},
          {2, 401, {2, 6}},
          {3, 401, {2, 6}},
          {4, 401, {2, 6}},
          {5, 420, {2, 6}}}},
        {"more than three conditions stay plain",
         {Command({111, 4, kVar0, 1, 0x10, kVar0, 2, 0x10, kVar0, 3, 0x10, kVar0, 4, 0x10}), Command({401, 1}),
          Command({401, 2}), Command({401, 3}), Command({401, 4}), Command({499}), Command({-1})},
         {{0, 111, {}}, {1, 401, {1, 2}}}},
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
        {"label jumps: same indent, either side; the upper of two labels wins",
         {Command({212}, 0, {"a"}), Command({213}, 0, {"a"}), Command({213}, 0, {"b"}), Command({212}, 0, {"b"}),
          Command({212}, 0, {"a"}), Command({-1})},
         {{1, 213, {1, 0, 0}}, {2, 213, {1, 3, 0}}}},
        {"label jumps: out of the loop that holds the jump pops it once",
         {Command({170}), Command({213}, 1, {"out"}), Command({498}), Command({212}, 0, {"out"}), Command({-1})},
         {{1, 213, {1, 3, 1, -1, -1}}}},
        {"label jumps: into a counted loop and into an endless one push them",
         {Command({170}), Command({213}, 1, {"in"}), Command({179, 3}, 1), Command({212}, 2, {"in"}), Command({498}, 1),
          Command({498}), Command({213}, 0, {"again"}), Command({170}), Command({212}, 1, {"again"}), Command({498}),
          Command({-1})},
         {{1, 213, {1, 3, 1, 1, 0}}, {6, 213, {1, 8, 1, 0, 2000000000}}}},
        {"label jumps: back into an endless loop re-pushes it; back over a closed loop undoes what it did",
         {Command({212}, 0, {"top"}), Command({179, 2}), Command({498}), Command({170}), Command({212}, 1, {"in"}),
          Command({498}), Command({213}, 0, {"in"}), Command({213}, 0, {"top"}), Command({-1})},
         {{6, 213, {1, 4, 1, 0, 2000000000}}, {7, 213, {1, 0, 4, 0, 2000000000, -1, -1, 0, 0, -1, -1}}}},
        // Shift-JIS "表" (0x95 0x5C) holds a backslash byte only as a trail byte: it is no code.
        {"label jumps: a missing label and a name with codes get no jump data",
         {Command({213}, 0, {"nowhere"}), Command({213}, 0, {"\\v[0]"}), Command({212}, 0, {"\\v[0]"}),
          Command({213}, 0, {"\x95\x5c"}), Command({212}, 0, {"\x95\x5c"}), Command({-1})},
         {{0, 213, {}}, {1, 213, {}}, {3, 213, {1, 4, 0}}}},
        {"loop ends find their loop",
         {Command({170}), Command({179, 3}, 1), Command({103}, 2), Command({498}, 1), Command({498}), Command({-1})},
         {{3, 498, {1, 1}}, {4, 498, {1, 0}}}},
    };
    // Each case compiles its own copy of the command list against a new fixture, so no case sees
    // state left by another; only the lines listed in `expected` are checked, and an empty `jump`
    // means the line must carry no jump data.
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        CommandList list = c.list;
        // Test play is off here, which is why the first case turns its debug texts (106 and 107
        // with text) into 103. The `107` line with no text keeps its code.
        PrecompileCommandList(list, 0, fixture.store(), false);
        for (const Expected& e : c.expected) {
            // Tracing the line index as well as the case name makes a failure point at the exact
            // command.
            SCOPED_TRACE(e.line);
            EXPECT_EQ(list[e.line].code(), e.code);
            EXPECT_EQ(list[e.line].jumpData(), e.jump);
        }
    }
}

// With test play on, a compiled condition and a compiled variable operation carry resolved
// operands. Storage operands become `StorageCell` entries tagged with the second argument, here 2.
// Literals become `Argument(n)`, where n is their position in `intArgs`: 5 sits at index 3 of the
// condition and 7 at index 2 of the variable operation, the code itself being index 0.
TEST(Precompiler, OperandsAndTestPlay) {
    StoreFixture fixture;
    CommandList list = {
        Command({111, 1, kVar0, 5, 0x10}), Command({401, 1}), Command({499}), Command({121, kVar0, 7, kVar0 + 4, 0}),
        Command({106}, 0, {"hello"}),      Command({-1})};
    PrecompileCommandList(list, 2, fixture.store(), true);
    EXPECT_EQ(list[0].resolvedOperands(),
              (std::vector<ResolvedOperand>{ResolvedOperand::StorageCell(kVar0, 2), ResolvedOperand::Argument(3)}));
    EXPECT_EQ(list[3].resolvedOperands(),
              (std::vector<ResolvedOperand>{ResolvedOperand::StorageCell(kVar0, 2), ResolvedOperand::Argument(2),
                                            ResolvedOperand::StorageCell(kVar0 + 4, 2)}));
    // Compare the first case of the table above, where the same `hello` text compiles to 103 when
    // test play is off.
    EXPECT_EQ(list[4].code(), 106) << "test play keeps debug texts";
}

// The database field numbering of the database operation, and its packed A4.
constexpr int32_t kDbVariable = 0;
// The fourth field of a 250 command (intArgs[4]) holds its flags. Bits 16 to 18 say that the type,
// data or item is given by name in the string arguments rather than by number.
constexpr int32_t kDbUser = 2;
constexpr uint32_t kTypeName = 1u << 16, kDataName = 1u << 17, kItemName = 1u << 18;

// Packs the flag word: `bits` keeps its own positions, the operator goes to bits 4 to 7, the
// database to bits 8 to 11 and the direction to bits 12 and up. For example, DbFlags(kDbUser, 1,
// 7) = 0x70 | 0x200 | 0x1000 = 0x1270.
int32_t DbFlags(int32_t database, int32_t direction, int32_t op = 0, uint32_t bits = 0) {
    return static_cast<int32_t>(bits) | (op << 4) | (database << 8) | (direction << 12);
}

// "DataBase" (name tables index 2) names type 1 "Hero", its data 3 "Alice" and its item 4 "HP"; the
// tables are global, so they are put back afterwards.
class UserDatabaseNames {
public:
    // Copies the three global name tables before changing them. Only entries at index 2 are
    // written, and each per-type vector is sized to 5 so that index 1 (type 1) exists.
    UserDatabaseNames() : types_(DatabaseTypeNameIndex), data_(DatabaseDataNameIndex), items_(DatabaseItemNameIndex) {
        DatabaseTypeNameIndex[2] = {{"Hero", 1}};
        DatabaseDataNameIndex[2].assign(5, {});
        DatabaseDataNameIndex[2][1] = {{"Alice", 3}};
        DatabaseItemNameIndex[2].assign(5, {});
        DatabaseItemNameIndex[2][1] = {{"HP", 4}};
    }
    // Puts the saved copies back, so later tests see the tables as they were before this object
    // existed.
    ~UserDatabaseNames() {
        DatabaseTypeNameIndex = types_;
        DatabaseDataNameIndex = data_;
        DatabaseItemNameIndex = items_;
    }
    // Copying is deleted so that only one object holds the snapshot and restores it.
    UserDatabaseNames(const UserDatabaseNames&) = delete;
    UserDatabaseNames& operator=(const UserDatabaseNames&) = delete;

private:
    std::array<NameIndexMap, 3> types_;
    std::array<std::vector<NameIndexMap>, 3> data_, items_;
};

// One 250 command with the compiled code and jump data it must produce. `argsAfter` covers A1..A4,
// which are intArgs[1..4].
struct DatabaseCase {
    const char* name;
    EventCommand command;
    int32_t code;
    std::vector<int32_t> jump;
    std::vector<int32_t> argsAfter; // A1..A4 after compiling; empty: unchanged
};

// In the expectations, direction 0 compiles to 250100 and direction 1 to 250101. The name case and
// the count case show the operator reaching the jump data, not the code. Where the names say so,
// the jump data reads {1, slot, operator, direction, data exists}.
TEST(Precompiler, DatabaseOperations) {
    // All three name bits at once, used by the case that resolves type, data and item together.
    const int32_t byNames = static_cast<int32_t>(kTypeName | kDataName | kItemName);
    // String arguments 1 to 3 hold the type, data and item names. The first case that uses them
    // rewrites these to 1, 3 and 4 from the tables set by UserDatabaseNames.
    const std::vector<std::string> names = {"", "Hero", "Alice", "HP"};
    const std::vector<DatabaseCase> cases = {
        {"integer item by number: its slot, operator, direction; the data exists",
         Command({250, 4, 3, 3, DbFlags(kDbUser, 0, 1), kVar0}),
         250100,
         {1, 1, 1, 0, 1},
         {}},
        {"read by names: numbers in place of the names, the name bits cleared",
         Command({250, 0, 0, 0, DbFlags(kDbUser, 1, 7, byNames), kVar0}, 0, names),
         250101,
         {1, 4, 7, 1, 1},
         {1, 3, 4, DbFlags(kDbUser, 1, 7)}},
        {"a name request (data -3) keeps the name bits and stays plain",
         Command({250, 0, -3, 0, DbFlags(kDbUser, 1, 0, kTypeName | kItemName), kVar0}, 0, names),
         250,
         {},
         {1, -3, 4, DbFlags(kDbUser, 1, 0, kTypeName | kItemName)}},
        {"type name not found: nothing rewritten",
         Command({250, 0, 0, 0, DbFlags(kDbUser, 0, 0, kTypeName), kVar0}, 0, {"", "Nobody"}),
         250,
         {},
         {}},
        {"data name not found: the type stays rewritten, the command plain",
         Command({250, 0, 0, 4, DbFlags(kDbUser, 0, 0, kTypeName | kDataName), kVar0}, 0, {"", "Hero", "Bob"}),
         250,
         {},
         {1, 0, 4, DbFlags(kDbUser, 0, 0, kDataName)}},
        {"string item", Command({250, 1, 3, 12, DbFlags(kDbUser, 0), kVar0}), 250, {}, {}},
        {"type given by a variable", Command({250, kVar0, 3, 4, DbFlags(kDbUser, 0), kVar0 + 1}), 250, {}, {}},
        {"type beyond the database", Command({250, 5, 3, 4, DbFlags(kDbUser, 0), kVar0}), 250, {}, {}},
        {"operand mode 1", Command({250, 1, 3, 4, DbFlags(kDbUser, 0) | 1, kVar0}), 250, {}, {}},
        {"string operand", Command({250, 1, 3, 4, DbFlags(kDbUser, 0), 3000000}), 250, {}, {}},
        {"direction 2", Command({250, 1, 3, 4, DbFlags(kDbUser, 2), kVar0}), 250, {}, {}},
        {"data beyond the count", Command({250, 1, 10, 4, DbFlags(kDbUser, 0), kVar0}), 250100, {1, 4, 0, 0, 0}, {}},
        {"data given by a variable",
         Command({250, 1, kVar0 + 1, 4, DbFlags(kDbUser, 0), kVar0}),
         250100,
         {1, 4, 0, 0, 0},
         {}},
        {"the variable database grows, so its data is never known to exist",
         Command({250, 1, 3, 4, DbFlags(kDbVariable, 1), kVar0}),
         250101,
         {1, 4, 0, 1, 0},
         {}},
    };
    for (const DatabaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        UserDatabaseNames userNames;
        // Type 4 mixes item kinds. Per the existing comment, item 3 is the integer in slot 1,
        // which is why the first case gets slot 1 in its jump data.
        DatabaseType& mixed = fixture.dataBase.types[4];
        mixed.itemCodes = {2000, 1000, 2001, 1001}; // item 3 is the integer in slot 1
        // Ten data entries in type 4 give the existence check its bound.
        fixture.dataBase.SetDataCount(4, 10);
        CommandList list = {c.command, Command({-1})};
        PrecompileCommandList(list, 0, fixture.store(), false);
        EXPECT_EQ(list[0].code(), c.code);
        EXPECT_EQ(list[0].jumpData(), c.jump);
        // A1..A4 are taken as intArgs[1..4]. An empty `argsAfter` means these must equal the
        // command's original arguments.
        const std::vector<int32_t> args(list[0].intArgs.begin() + 1, list[0].intArgs.begin() + 5);
        const std::vector<int32_t> source(c.command.intArgs.begin() + 1, c.command.intArgs.begin() + 5);
        EXPECT_EQ(args, c.argsAfter.empty() ? source : c.argsAfter);
        // Compiling the compiled list again must change nothing, whether or not the first pass
        // rewrote names or codes.
        CommandList again = list;
        PrecompileCommandList(again, 0, fixture.store(), false);
        EXPECT_EQ(again, list) << "compiling twice";
    }
}

// Type 1's item 4 defaults to 55. Both commands name item 4 of type 1, and that default shows up
// as the last resolved operand.
TEST(Precompiler, DatabaseOperationOperands) {
    StoreFixture fixture;
    fixture.dataBase.definitions.resize(5);
    fixture.dataBase.definitions[1].itemDefaults = {0, 0, 0, 0, 55};
    CommandList list = {Command({250, 1, 3, 4, DbFlags(kDbUser, 0), 7}),
                        Command({250, 1, kVar0 + 1, 4, DbFlags(kDbUser, 1), 1600002}), Command({-1})};
    PrecompileCommandList(list, 2, fixture.store(), false);
    // Builds a plain `Value` operand carrying a number. Here it carries the database number and
    // the item default, neither of which is read from `intArgs`.
    const auto value = [](int32_t number) { return ResolvedOperand{.kind = Kind::Value, .index = number}; };
    EXPECT_EQ(list[0].resolvedOperands(), (std::vector<ResolvedOperand>{value(kDbUser), ResolvedOperand::Argument(2),
                                                                        ResolvedOperand::Argument(5), value(55)}));
    EXPECT_EQ(list[1].resolvedOperands(),
              (std::vector<ResolvedOperand>{value(kDbUser), ResolvedOperand::StorageCell(kVar0 + 1, 2),
                                            ResolvedOperand::StorageCell(1600002, 2), value(55)}));
}

// The source mixes a compiled branch holding a plain nested branch and stray 401/420 lines after a
// loop. It also has a label jump out of a loop and a database read. A second pass must leave the
// compiled list as it is, and `RestoreSourceForm` must give back exactly the uncompiled commands.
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
                                Command({170}),
                                Command({213}, 1, {"out"}),
                                Command({498}),
                                Command({212}, 0, {"out"}),
                                Command({250, 1, 3, 4, DbFlags(kDbUser, 1, 1), kVar0}),
                                Command({-1})};
    CommandList once = source;
    PrecompileCommandList(once, 0, fixture.store(), false);
    CommandList twice = once;
    PrecompileCommandList(twice, 0, fixture.store(), false);
    EXPECT_EQ(twice, once);
    // Restoring is applied to the twice-compiled list, so this also checks that a second pass
    // leaves nothing that restoring misses.
    RestoreSourceForm(twice);
    EXPECT_EQ(twice, source);
}

TEST(Precompiler, CompiledOperandHitsTheRightCellAfterTheDatabaseGrows) {
    StoreFixture fixture;
    // The interpreter's global resolver is set to `ResolveStoreOperand` for this test and cleared
    // again at its end.
    Interpreter::CellResolver() = &ResolveStoreOperand;
    // The database cell is the left side of the variable operation and kVar0 is the right. Assign
    // mode 1 compiles to 210010, as in the variable-operations case.
    CommandList list = {Command({121, kCDataCell, kVar0, 0, VarOpFlags(1, 0)}), Command({-1})};
    PrecompileCommandList(list, 0, fixture.store(), false);
    ASSERT_EQ(list[0].code(), 210010);
    // With the cell at 0 and kVar0 at 5, running once leaves the cell at 5.
    fixture.store().WriteInt(kVar0, 5);
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.cDataBase.FindIntCell(1, 2, 3)[0], 5);
    // Growing the type moves every cell of it; the compiled command is not compiled again.
    fixture.cDataBase.SetDataCount(1, 5000);
    // The 105 below shows two things. Assign mode 1 adds, since 100 + 5 = 105. The compiled
    // operand also found the cell at its place after growth rather than the place it had when
    // compiled.
    fixture.cDataBase.WriteInt(1, 2, 3, 100);
    EXPECT_TRUE(fixture.RunList(list));
    // The cell is read back through the store's own numbering, so both addressing paths must
    // agree.
    EXPECT_EQ(fixture.store().ReadInt(kCDataCell), 105);
    // After the whole database is replaced, the result is 5: the addition landed on the new
    // database's cell, which held 0.
    fixture.cDataBase = MakeDatabase(kDatabaseKindVariable, 5, 3); // replaced whole
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.store().ReadInt(kCDataCell), 5);
    Interpreter::CellResolver() = nullptr;
}

} // namespace
} // namespace tarn::test
