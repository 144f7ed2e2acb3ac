// The database operation's general form beside its fast codes, its names, counts and resets, and the CSV command.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/precompiler.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"

namespace tarn::test {
namespace {

// kStr0 is an operand that names a string variable, read back with ReadString.
constexpr int32_t kWrite = 0, kRead = 1;
constexpr int32_t kStr0 = 3000000;

// The optional `more` bits are ORed into the flags word above bit 15, where the name-lookup flags
// sit, and `strings` carries the names that those flags select.
EventCommand DbOp(int32_t database, int32_t direction, int32_t op, int32_t type, int32_t data, int32_t item,
                  int32_t operand, uint32_t more = 0, std::vector<std::string> strings = {}) {
    return Command(
        {250, type, data, item, static_cast<int32_t>((op << 4) | (database << 8) | (direction << 12) | more), operand},
        0, std::move(strings));
}

// A fixture that also holds what a compiled run needs and puts the name tables back.
class DbFixture : public StoreFixture {
public:
    DbFixture() { Interpreter::CellResolver() = &ResolveStoreOperand; }
    // The name indexes and CDataBaseLoadedDataCounts are global tables that tests fill directly,
    // so each fixture empties them on the way out.
    ~DbFixture() {
        Interpreter::CellResolver() = nullptr;
        for (size_t k = 0; k < 3; ++k) {
            DatabaseTypeNameIndex[k].clear();
            DatabaseDataNameIndex[k].clear();
            DatabaseItemNameIndex[k].clear();
        }
        CDataBaseLoadedDataCounts.clear();
    }
    // 0 gives cDataBase, 1 sysDataBase and any other number dataBase.
    Database& ByNumber(int32_t k) { return k == 0 ? cDataBase : k == 1 ? sysDataBase : dataBase; }
    bool Run(const EventCommand& command, bool compiled) {
        CommandList list = {command, Command({-1})};
        if (compiled) PrecompileCommandList(list, 0, store(), false);
        // Fast codes such as 250100 are at least 100000 while the plain code 250 is below it, so
        // this checks that precompiling happened exactly when asked.
        EXPECT_EQ(list[0].code() >= 100000, compiled) << "the command must take the form under test";
        return RunList(list);
    }
};

struct ParityCase {
    const char* name;
    int32_t database, direction, op, data;
    int32_t cell, variable;  // before: cell (type 2, item 4, in every database) and V0
    // Worked values: INT_MAX + 1 wraps to INT_MIN; INT_MIN * -1 and INT_MIN / -1 stay INT_MIN;
    // INT_MIN % -1 is 0; 5 + 77 = 82; 5 - 7 = -2.
    int32_t plain, compiled; // after: the cell written (a write) or V0 (a read)
    size_t plainReports = 0; // reports of the plain run; the compiled one reports none
};

// The written cell: the plain form always writes "CDataBase", the fast form the database it names.
TEST(DatabaseOperation, PlainAndCompiledFormsAgreeButWhereDocumented) {
    // A read past the count adds a default of 0 to V0's 5 in both forms, but only the plain run
    // reports, twice.
    const ParityCase cases[] = {
        {"write =", 0, kWrite, 0, 3, 77, 5, 5, 5},
        {"write operand 0", 0, kWrite, 0, 3, 77, 0, 0, 0},
        {"write += wraps", 0, kWrite, 1, 3, INT_MAX, 1, INT_MIN, INT_MIN},
        {"write -= INT_MIN wraps", 0, kWrite, 2, 3, 0, INT_MIN, INT_MIN, INT_MIN},
        {"write *= -1 of INT_MIN", 0, kWrite, 3, 3, INT_MIN, -1, INT_MIN, INT_MIN},
        {"write /= 0 keeps", 0, kWrite, 4, 3, 9, 0, 9, 9},
        {"write INT_MIN /= -1", 0, kWrite, 4, 3, INT_MIN, -1, INT_MIN, INT_MIN},
        {"write %= 0: 0 plain, 1 compiled", 0, kWrite, 5, 3, 9, 0, 0, 1},
        {"write %= -1", 0, kWrite, 5, 3, INT_MIN, -1, 0, 0},
        {"write larger", 0, kWrite, 6, 3, 3, -1, 3, 3},
        {"write smaller", 0, kWrite, 7, 3, 3, -1, -1, -1},
        {"write operator 9 does nothing", 0, kWrite, 9, 3, 3, 8, 3, 3},
        {"write beyond the count grows the type", 0, kWrite, 0, 15, 0, 6, 6, 6},
        {"write to SysDataBase", 1, kWrite, 1, 3, 40, 2, 42, 42},
        {"write to DataBase", 2, kWrite, 0, 3, 40, 2, 2, 2},
        {"read =", 2, kRead, 0, 3, 77, 5, 77, 77},
        {"read from CDataBase", 0, kRead, 1, 3, 77, 5, 82, 82},
        {"read from SysDataBase", 1, kRead, 2, 3, 7, 5, -2, -2},
        {"read %= 0: 0 plain, 1 compiled", 2, kRead, 5, 3, 0, 9, 0, 1},
        {"read INT_MIN /= -1", 2, kRead, 4, 3, -1, INT_MIN, INT_MIN, INT_MIN},
        {"read beyond the count: the range reports, the default", 2, kRead, 1, 15, 0, 5, 5, 5, 2},
    };
    for (const ParityCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool compiled : {false, true}) {
            SCOPED_TRACE(compiled ? "compiled" : "plain");
            DbFixture fixture;
            for (int32_t k = 0; k < 3; ++k)
                fixture.ByNumber(k).WriteInt(2, 3, 4, c.cell);
            fixture.store().WriteInt(kVar0, c.variable);
            fixture.Run(DbOp(c.database, c.direction, c.op, 2, c.data, 4, kVar0), compiled);
            const int32_t expected = compiled ? c.compiled : c.plain;
            if (c.direction == kWrite) {
                // The plain form's write always lands in cDataBase, whichever database the command
                // names, so the named database's cell keeps its starting value there.
                Database& written = compiled ? fixture.ByNumber(c.database) : fixture.cDataBase;
                EXPECT_EQ(written.ReadInt(2, c.data, 4), expected);
                if (!compiled && c.database != 0)
                    EXPECT_EQ(fixture.ByNumber(c.database).ReadInt(2, c.data, 4), c.cell) << "left alone";
            } else {
                EXPECT_EQ(fixture.store().ReadInt(kVar0), expected);
            }
            EXPECT_EQ(fixture.reports().size(), compiled ? 0 : c.plainReports);
        }
    }
}

TEST(DatabaseOperation, AVariableDatabaseReadBeyondItsCountGrowsItOnlyInThePlainForm) {
    for (bool compiled : {false, true}) {
        DbFixture fixture;
        fixture.Run(DbOp(0, kRead, 0, 2, 15, 4, kVar0), compiled);
        // The plain read of data 15 grows cDataBase's type 2 from 10 to 16 data, while the
        // compiled read leaves it at 10.
        EXPECT_EQ(fixture.cDataBase.GetDataCount(2), compiled ? 10 : 16) << compiled;
    }
}

TEST(DatabaseOperation, NamesResolveOrAreReported) {
    // Bit 16 asks for the type by name, and the three bits of 7 << 16 ask for type, data and item
    // by name, taken from strings 1, 2 and 3.
    constexpr uint32_t kAllNames = 7u << 16;
    struct Case {
        const char* name;
        EventCommand command;
        int32_t expected;
        size_t reports;
    };
    // When a name does not resolve, V0 keeps its -5 and one report is made; with only three
    // strings the name bits are ignored and the numbers are used.
    const Case cases[] = {
        {"type by name", DbOp(2, kRead, 0, 0, 3, 4, kVar0, 1u << 16, {"", "Items", "", ""}), 77, 0},
        {"all three by name", DbOp(2, kRead, 0, 0, 0, 0, kVar0, kAllNames, {"", "Items", "Sword", "Attack"}), 77, 0},
        {"a missing type name", DbOp(2, kRead, 0, 0, 3, 4, kVar0, 1u << 16, {"", "Nothing", "", ""}), -5, 1},
        {"a missing item name", DbOp(2, kRead, 0, 0, 0, 0, kVar0, kAllNames, {"", "Items", "Sword", "HP"}), -5, 1},
        {"three strings: the bits are ignored", DbOp(2, kRead, 0, 2, 3, 4, kVar0, kAllNames, {"", "x", "y"}), 77, 0},
        {"the type number by name", DbOp(2, kRead, 1, 0, -3, -3, kVar0, 1u << 16, {"", "Items", "", ""}), -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbFixture fixture;
        // The names map type "Items" to 2, data "Sword" to 3 and item "Attack" to 4, matching the
        // numbered cell that holds 77.
        DatabaseTypeNameIndex[2]["Items"] = 2;
        DatabaseDataNameIndex[2].resize(3);
        DatabaseDataNameIndex[2][2]["Sword"] = 3;
        DatabaseItemNameIndex[2].resize(3);
        DatabaseItemNameIndex[2][2]["Attack"] = 4;
        fixture.store().WriteInt(kVar0, -5);
        fixture.Run(c.command, false);
        EXPECT_EQ(fixture.store().ReadInt(kVar0), c.expected);
        EXPECT_EQ(fixture.reports().size(), c.reports);
    }
}

TEST(DatabaseOperation, CountsNamesAndTheItemNumberMarker) {
    DbFixture fixture;
    fixture.sysDataBase.SetDataCount(1, 15);
    fixture.dataBase.definitions.resize(5);
    fixture.dataBase.definitions[2].typeName = "Items";
    fixture.dataBase.definitions[2].itemNames = {"a", "b", "c", "HP\\d[10]", "x"};
    const struct {
        EventCommand command;
        int32_t expected;
    } counts[] = {
        {DbOp(2, kRead, 0, 2, -1, 0, kVar0), 10},  {DbOp(2, kRead, 0, 2, 0, -1, kVar0), 20},
        {DbOp(2, kRead, 0, 2, -1, -1, kVar0), 20}, {DbOp(1, kRead, 0, 1, -1, 0, kVar0), 5},
        {DbOp(2, kRead, 1, 2, -1, 0, kVar0), 15},
    };
    for (const auto& c : counts) {
        fixture.store().WriteInt(kVar0, 5);
        fixture.Run(c.command, false);
        EXPECT_EQ(fixture.store().ReadInt(kVar0), c.expected);
    }
    fixture.store().WriteInt(kVar0, 5);
    // Type 9 does not exist, so V0 keeps 5 and the missing-type message is reported.
    fixture.Run(DbOp(2, kRead, 0, 9, -1, 0, kVar0), false);
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 5) << "a missing type has no count";
    ASSERT_EQ(fixture.reports().size(), 1u);
    EXPECT_EQ(fixture.recorder.reports[0].message, Translate(kMsgDbReadTypeMissing));

    // Data -3 with item 3 reads item 3's name into the string variable, and data -3 with item -3
    // reads the type name.
    fixture.Run(DbOp(2, kRead, 0, 2, -3, 3, kStr0), false);
    EXPECT_EQ(fixture.store().ReadString(kStr0), "HP13");
    fixture.Run(DbOp(2, kRead, 1, 2, -3, -3, kStr0), false);
    EXPECT_EQ(fixture.store().ReadString(kStr0), "HP13Items") << "+= appends";
    fixture.Run(DbOp(2, kRead, 3, 2, -3, -3, kStr0), false);
    EXPECT_EQ(fixture.store().ReadString(kStr0), "HP13Items") << "other operators leave a string alone";
}

TEST(DatabaseOperation, InitialisationResetsTheVariableDatabaseToItsLoadedCounts) {
    DbFixture fixture;
    // Gives each of types 0 to 4 a loaded count of 10 to reset back to.
    CDataBaseLoadedDataCounts.assign(5, 10);
    fixture.store().WriteInt(kVar0, 9);
    // Although this command names database 2, the plain form writes into cDataBase, and data 15
    // grows its type 2 to 16.
    fixture.Run(DbOp(2, kWrite, 0, 2, 15, 4, kVar0), false);
    fixture.Run(DbOp(0, kWrite, 0, 2, 3, 4, kVar0), false);
    fixture.Run(DbOp(0, kWrite, 0, 2, 5, 4, kVar0), false);
    ASSERT_EQ(fixture.cDataBase.GetDataCount(2), 16);
    // Item -2 resets only data 3 to 0; data 5 keeps its 9.
    fixture.Run(DbOp(0, kWrite, 0, 2, 3, -2, 0), false);
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 3, 4), 0) << "item -2 resets one data";
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 5, 4), 9);
    // Data -2 resets the whole type to its loaded count of 10, dropping data 5 and its value.
    fixture.Run(DbOp(0, kWrite, 0, 2, -2, 0, 0), false);
    EXPECT_EQ(fixture.cDataBase.GetDataCount(2), 10);
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 5, 4), 0);
    EXPECT_TRUE(fixture.reports().empty());
    // Type 7 is past the five loaded counts, so the reset reports.
    fixture.Run(DbOp(0, kWrite, 0, 7, -2, 0, 0), false);
    EXPECT_EQ(fixture.reports().size(), 1u) << "a type with no loaded count";
}

TEST(DatabaseOperation, BadNumbersAreReportedAndChangeNothing) {
    const struct {
        const char* name;
        EventCommand command;
        const char* message;
        int32_t type, data, item; // filled into the message; the detail when `data` is INT_MIN
    } cases[] = {
        {"data 10000 would spill into the next type", DbOp(0, kWrite, 0, 2, 10000, 4, kVar0), kMsgDbCellOutOfRange,
         2, 10000, 4},
        {"item 100", DbOp(0, kWrite, 0, 2, 3, 100, kVar0), kMsgDbCellOutOfRange, 2, 3, 100},
        {"a negative item in a write names the item", DbOp(0, kWrite, 0, 2, 3, -7, kVar0), kMsgDbItemNumberNegative,
         0, INT_MIN, -7},
        {"a string into an integer cell", DbOp(0, kWrite, 0, 2, 3, 4, kStr0), kMsgDbWriteError1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DbFixture fixture;
        fixture.store().WriteInt(kVar0, 5);
        fixture.Run(c.command, false);
        // Reports are held as message, detail and extra joined by '|'; the negative-item message
        // carries the item number as its detail, while the others are formatted with type, data
        // and item and matched as a prefix.
        const std::string report = c.data == INT_MIN
                                       ? std::string(Translate(c.message)) + "|" + std::to_string(c.item) + "|"
                                       : FormatText(Translate(c.message), c.type, c.data, c.item) + "|";
        ASSERT_EQ(fixture.reports().size(), 1u);
        EXPECT_EQ(fixture.reports()[0].substr(0, report.size()), report);
        EXPECT_EQ(fixture.cDataBase.GetDataCount(2), 10);
        EXPECT_EQ(fixture.cDataBase.ReadInt(2, 3, 4), 0);
    }
}

// The CSV command, on a type of 20 items (10 integers, then 10 strings) in a temporary game folder.
EventCommand Csv(int32_t database, int32_t direction, int32_t type, int32_t first, int32_t count,
                 const std::string& file, uint32_t more = 0, std::vector<std::string> names = {}) {
    // The file name is string 0 and any names follow it; the command's third argument is 0 and the
    // count is the last argument.
    std::vector<std::string> strings = {file};
    strings.insert(strings.end(), names.begin(), names.end());
    return Command({251, type, first, 0, static_cast<int32_t>((database << 8) | (direction << 12) | more), count}, 0,
                   strings);
}

// Builds a header row of 20 empty quoted fields, then one row per data whose first field is 100 +
// row, so five rows hold 100 to 104.
std::string CsvLines(int lines) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "\"\",";
    text += "\r\n";
    for (int line = 0; line < lines; ++line)
        text += std::to_string(100 + line) + ",\r\n";
    return text;
}

class CsvFixture : public DbFixture {
public:
    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps the "\r\n" line ends exactly as written and read.
        std::ofstream(recorder.folder() / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(recorder.folder() / name, std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(recorder.folder() / path); }
};

TEST(DatabaseCsv, ReadsGrowOnlyWhenTheFileAsksForMore) {
    CsvFixture fixture;
    fixture.Write("five.csv", CsvLines(5));
    fixture.dataBase.SetDataCount(1, 3);
    fixture.Run(Csv(2, 0, 1, 1, 10, "five.csv"), false);
    // Reading 10 data from data 1 meets a 5-row file, so only data 1 to 5 are filled, growing the
    // count from 3 to 6, and data d holds 99 + d.
    EXPECT_EQ(fixture.dataBase.GetDataCount(1), 6);
    for (int32_t data = 1; data <= 5; ++data)
        EXPECT_EQ(fixture.dataBase.ReadInt(1, data, 0), 99 + data);

    // Two rows into data 0 and 1 of type 2 fit in its 10 data, so the count stays 10 and data 2
    // keeps 0.
    fixture.Run(Csv(2, 0, 2, 0, 2, "five.csv"), false);
    EXPECT_EQ(fixture.dataBase.GetDataCount(2), 10);
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 1, 0), 101);
    EXPECT_EQ(fixture.dataBase.ReadInt(2, 2, 0), 0);
    EXPECT_TRUE(fixture.reports().empty());
}

TEST(DatabaseCsv, WritesStopAtTheLastData) {
    CsvFixture fixture;
    fixture.dataBase.WriteInt(2, 9, 0, 42);
    fixture.Run(Csv(2, 1, 2, 8, 5, "out.csv"), false);
    const std::string text = fixture.Read("out.csv");
    // Five data from data 8 stop at data 9, the last of 10, leaving the header and two rows, three
    // line ends in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "the header and data 8 and 9";
    // Data 9's row starts with 42 in item 0 followed by 0 in item 1.
    EXPECT_NE(text.find("\r\n42,0,"), std::string::npos);
}

TEST(DatabaseCsv, NothingHappensOnBadArguments) {
    const struct {
        const char* name;
        EventCommand command;
        size_t reports;
    } cases[] = {
        {"count 0, write", Csv(2, 1, 2, 0, 0, "x.csv"), 0},
        {"count -1, write", Csv(2, 1, 2, 0, -1, "x.csv"), 0},
        {"count 0, read", Csv(2, 0, 2, 0, 0, "x.csv"), 0},
        {"an unknown type name", Csv(2, 1, 2, 0, 5, "x.csv", 1u << 16, {"Nothing", "", ""}), 1},
        {"database 3", Csv(3, 1, 2, 0, 5, "x.csv"), 1},
        {"a negative type", Csv(2, 1, -1, 0, 5, "x.csv"), 1},
        {"a missing type", Csv(2, 1, 9, 0, 5, "x.csv"), 1},
        {"a read into a negative first data", Csv(2, 0, 2, -3, 5, "in.csv"), 1},
        {"a path out of the game folder, write", Csv(2, 1, 2, 0, 5, "../x.csv"), 0},
        {"a path out of the game folder, read", Csv(2, 0, 2, 0, 5, "../in.csv"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsvFixture fixture;
        fixture.Write("in.csv", CsvLines(5));
        fixture.Run(c.command, false);
        EXPECT_FALSE(fixture.Exists("x.csv"));
        // The parent-folder check shows that "../x.csv" did not escape the game folder.
        EXPECT_FALSE(std::filesystem::exists(fixture.recorder.folder().parent_path() / "x.csv"));
        EXPECT_EQ(fixture.dataBase.GetDataCount(2), 10);
        // Every case leaves type 2's count and its first cell untouched, whether it reports or
        // not.
        EXPECT_EQ(fixture.dataBase.ReadInt(2, 0, 0), 0);
        EXPECT_EQ(fixture.reports().size(), c.reports);
    }
}

// A write from a negative first data goes on: the file is written and each missing cell is reported.
TEST(DatabaseCsv, AWriteFromANegativeFirstDataReportsEachMissingCell) {
    CsvFixture fixture;
    fixture.Run(Csv(2, 1, 2, -1, 2, "neg.csv"), false);
    EXPECT_TRUE(fixture.Exists("neg.csv"));
    // Data -1 is missing, and so is each of its items, so more than one report follows, the first
    // being the negative data number message.
    EXPECT_GT(fixture.reports().size(), 1u);
    EXPECT_EQ(fixture.recorder.reports[0].message, Translate(kMsgDbDataNumberNegative));
}

} // namespace
} // namespace tarn::test
