// The pre-compiled database operation: each operator both ways, growth, defaults, the negative data number.
#include <gtest/gtest.h>

#include <climits>

#include "data/language.h"
#include "data/translation.h"
#include "events/precompiler.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"

namespace tarn::test {
namespace {

// Database numbers go into bits 8 to 11 of the flags argument and directions start at bit 12;
// database 0 resolves to cDataBase and 2 to dataBase, as the growth test checks.
constexpr int32_t kDbVariable = 0;
constexpr int32_t kDbUser = 2;
constexpr int32_t kWrite = 0;
constexpr int32_t kRead = 1;

// Builds a code-250 command whose fifth argument packs the operator in bits 4 to 7, the database
// in bits 8 to 11 and the direction from bit 12. For example, a user-database read with operator 1
// gives (1<<4)|(2<<8)|(1<<12) = 16 + 512 + 4096 = 4624.
EventCommand DbOp(int32_t database, int32_t direction, int32_t op, int32_t type, int32_t data, int32_t item,
                  int32_t operand) {
    return Command({250, type, data, item, (op << 4) | (database << 8) | (direction << 12), operand});
}

// A fixture whose interpreters reach storage operands, as after the start-up's pre-compile.
class CompiledFixture : public StoreFixture {
public:
    // CellResolver is a static slot shared by every interpreter, so it is set here for compiled
    // operands to reach storage and cleared in the destructor so that later tests do not inherit
    // it.
    CompiledFixture() { Interpreter::CellResolver() = &ResolveStoreOperand; }
    ~CompiledFixture() { Interpreter::CellResolver() = nullptr; }
};

// Compiles `list` as common event 0, checks that each command became a fast code, and runs it once.
void CompileAndRun(CompiledFixture& fixture, CommandList& list) {
    // The bound i + 1 < size skips the final Command({-1}) terminator, which is not expected to
    // become 250100 or 250101.
    PrecompileCommandList(list, 0, fixture.store(), false);
    for (size_t i = 0; i + 1 < list.size(); ++i)
        EXPECT_TRUE(list[i].code() == 250100 || list[i].code() == 250101) << "line " << i << " stayed plain";
    EXPECT_TRUE(fixture.RunList(list));
}

struct OperatorCase {
    const char* name;
    int32_t direction, op;
    int32_t cell, variable;
    // Worked values: 2000000000 + 2000000000 = 4000000000, less 2^32 gives -294967296; 65536 *
    // 65536 = 2^32 wraps to 0; -7 / 2 truncates to -3; -7 % 3 keeps the dividend's sign, -1;
    // larger of 3 and 8 is 8, smaller is 3.
    int32_t expected; // the cell after a write, the variable after a read
};

TEST(FastDatabaseOperation, OperatorsWrapAndDivideDefined) {
    const std::vector<OperatorCase> cases = {
        {"write =", kWrite, 0, 77, 5, 5},
        {"write += wraps", kWrite, 1, 2000000000, 2000000000, -294967296},
        {"write -= wraps", kWrite, 2, INT_MIN, 1, INT_MAX},
        {"write *= wraps", kWrite, 3, 65536, 65536, 0},
        {"write /= truncates", kWrite, 4, -7, 2, -3},
        {"write /= 0 keeps", kWrite, 4, 9, 0, 9},
        {"write INT_MIN /= -1", kWrite, 4, INT_MIN, -1, INT_MIN},
        {"write %=", kWrite, 5, -7, 3, -1},
        {"write %= 0 gives 1", kWrite, 5, 9, 0, 1},
        {"write larger", kWrite, 6, 3, 8, 8},
        {"write smaller", kWrite, 7, 3, 8, 3},
        {"write operator 8 does nothing", kWrite, 8, 3, 8, 3},
        {"read =", kRead, 0, 77, 5, 77},
        {"read += wraps", kRead, 1, 2000000000, 2000000000, -294967296},
        {"read -=", kRead, 2, 3, 10, 7},
        {"read /= 0 keeps", kRead, 4, 0, 9, 9},
        {"read %= 0 gives 1", kRead, 5, 0, 9, 1},
        {"read smaller", kRead, 7, -4, 8, -4},
        {"read operator 15 does nothing", kRead, 15, 3, 8, 8},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps one case's cell or variable from leaking into the next.
        CompiledFixture fixture;
        // The cell at type 2, data 3, item 4 matches the type, data and item passed to DbOp below.
        fixture.dataBase.WriteInt(2, 3, 4, c.cell);
        fixture.store().WriteInt(kVar0, c.variable);
        CommandList list = {DbOp(kDbUser, c.direction, c.op, 2, 3, 4, kVar0), Command({-1})};
        CompileAndRun(fixture, list);
        const int32_t* cell = fixture.dataBase.FindIntCell(2, 3, 4);
        // A write leaves its result in the cell, a read in the variable; the next check confirms
        // the opposite side is unchanged.
        EXPECT_EQ(c.direction == kWrite ? *cell : fixture.store().ReadInt(kVar0), c.expected);
        EXPECT_EQ(c.direction == kWrite ? fixture.store().ReadInt(kVar0) : *cell,
                  c.direction == kWrite ? c.variable : c.cell)
            << "the other side is left alone";
        EXPECT_TRUE(fixture.reports().empty());
    }
}

TEST(FastDatabaseOperation, WritingBeyondTheCountGrowsTheNamedDatabase) {
    CompiledFixture fixture;
    fixture.store().WriteInt(kVar0 + 1, 15);
    // The first command takes its data number from kVar0 + 1, which holds 15, so the variable
    // database's type 1 grows to 16 data; the second adds 3 to an empty cell at data 12, growing
    // the user database to 13.
    CommandList list = {DbOp(kDbVariable, kWrite, 0, 1, kVar0 + 1, 4, 9), DbOp(kDbUser, kWrite, 1, 1, 12, 4, 3),
                        Command({-1})};
    CompileAndRun(fixture, list);
    EXPECT_EQ(fixture.cDataBase.GetDataCount(1), 16);
    EXPECT_EQ(fixture.cDataBase.ReadInt(1, 15, 4), 9);
    EXPECT_EQ(fixture.dataBase.GetDataCount(1), 13) << "the user database grows as well";
    EXPECT_EQ(fixture.dataBase.ReadInt(1, 12, 4), 3);
    // Type 2 keeps its count of 10: only the type named by the command grows.
    EXPECT_EQ(fixture.dataBase.GetDataCount(2), 10);
    EXPECT_TRUE(fixture.reports().empty());
}

TEST(FastDatabaseOperation, ReadingBeyondTheCountGivesTheDefaultAndKeepsTheCount) {
    CompiledFixture fixture;
    for (Database* database : {&fixture.cDataBase, &fixture.dataBase}) {
        database->definitions.resize(5);
        // Item 4 of type 1 defaults to 55, so a read past the data count yields 55, and the +=
        // read adds 55 to the 1 in kVar0 + 1 to give 56.
        database->definitions[1].itemDefaults = {0, 0, 0, 0, 55};
    }
    fixture.store().WriteInt(kVar0 + 1, 1);
    // Data 10 and data 40 both lie past type 1's count of 10, since data numbers run from 0 to 9.
    CommandList list = {DbOp(kDbVariable, kRead, 0, 1, 10, 4, kVar0), DbOp(kDbUser, kRead, 1, 1, 40, 4, kVar0 + 1),
                        DbOp(kDbUser, kRead, 0, 1, 3, 4, 5), Command({-1})};
    CompileAndRun(fixture, list);
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 55);
    EXPECT_EQ(fixture.store().ReadInt(kVar0 + 1), 56);
    EXPECT_EQ(fixture.cDataBase.GetDataCount(1), 10);
    EXPECT_EQ(fixture.dataBase.GetDataCount(1), 10);
    EXPECT_EQ(list[2].intArgs[5], 5) << "a read into a literal keeps its result nowhere";
    EXPECT_TRUE(fixture.reports().empty());
}

TEST(FastDatabaseOperation, ANegativeDataNumberIsReportedAndChangesNothing) {
    CompiledFixture fixture;
    // Selects the language whose text the report message below is compared against.
    LanguageIndex = 1; // the fixture puts the language back
    fixture.store().WriteInt(kVar0 + 1, -4);
    fixture.store().WriteInt(kVar0, 6);
    // Both commands take the data number from kVar0 + 1, which holds -4, so each reports once and
    // neither touches V0 or the counts.
    CommandList list = {DbOp(kDbVariable, kWrite, 0, 1, kVar0 + 1, 4, kVar0),
                        DbOp(kDbUser, kRead, 0, 2, kVar0 + 1, 4, kVar0), Command({-1})};
    CompileAndRun(fixture, list);
    ASSERT_EQ(fixture.recorder.reports.size(), 2u);
    for (const RecordedReport& report : fixture.recorder.reports) {
        EXPECT_EQ(report.message, "DB operation: data number is negative!");
        EXPECT_FALSE(report.detail.empty()) << "the event location";
        EXPECT_EQ(report.extra, "");
    }
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 6);
    EXPECT_EQ(fixture.cDataBase.GetDataCount(1), 10);
}

TEST(FastDatabaseOperation, AWriteBeyondTheLargestLiteralDataNumberIsReportedNotGrown) {
    CompiledFixture fixture;
    LanguageIndex = 1;
    // 2000000000 is past the largest data number that a write may grow to and is reported with the
    // number in its message, while 999999 grows the user database's type 1 to 1000000 data.
    fixture.store().WriteInt(kVar0 + 1, 2000000000);
    fixture.store().WriteInt(kVar0 + 2, 999999);
    CommandList list = {DbOp(kDbVariable, kWrite, 0, 1, kVar0 + 1, 4, 7), DbOp(kDbUser, kWrite, 0, 1, kVar0 + 2, 4, 8),
                        Command({-1})};
    CompileAndRun(fixture, list);
    ASSERT_EQ(fixture.recorder.reports.size(), 1u);
    EXPECT_NE(fixture.recorder.reports[0].message.find("2000000000"), std::string::npos);
    EXPECT_EQ(fixture.cDataBase.GetDataCount(1), 10);
    EXPECT_EQ(fixture.dataBase.GetDataCount(1), 1000000) << "the largest literal data number still grows";
    EXPECT_EQ(fixture.dataBase.ReadInt(1, 999999, 4), 8);
}

TEST(FastDatabaseOperation, CompiledCommandsHitTheRightCellAfterTheDatabaseGrowsOrIsReplaced) {
    CompiledFixture fixture;
    fixture.store().WriteInt(kVar0, 5);
    CommandList list = {DbOp(kDbUser, kWrite, 1, 2, 3, 4, kVar0), DbOp(kDbUser, kRead, 0, 2, 3, 4, kVar0 + 1),
                        Command({-1})};
    CompileAndRun(fixture, list);
    // The cell held 77 before, so += 5 gives 82.
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 3, 4), 82);
    // Growing the type moves every record of it; the commands are not compiled again.
    fixture.dataBase.SetDataCount(2, 5000);
    EXPECT_TRUE(fixture.RunList(list));
    // After SetDataCount moves the type's records, the compiled write still finds the cell: 82 + 5
    // = 87, and the read copies 87 into kVar0 + 1.
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 3, 4), 87);
    EXPECT_EQ(fixture.store().ReadInt(kVar0 + 1), 87);
    fixture.dataBase = MakeDatabase(kDatabaseKindUser, 5, 10); // replaced whole
    EXPECT_TRUE(fixture.RunList(list));
    // The replacement starts the cell at 0, so += 5 gives 5.
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 3, 4), 5);
    EXPECT_EQ(fixture.store().ReadInt(kVar0 + 1), 5);
    // A replacement with fewer data: the data is tested again, so the write grows the type back.
    fixture.dataBase = MakeDatabase(kDatabaseKindUser, 5, 2);
    EXPECT_TRUE(fixture.RunList(list));
    // Data 3 needs four data, so the count of 2 grows to 4.
    EXPECT_EQ(fixture.dataBase.GetDataCount(2), 4);
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 3, 4), 5);
}

} // namespace
} // namespace tarn::test
