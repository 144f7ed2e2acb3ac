// Tests of resetting a data to its defaults and of the CSV writer and reader.
#include <gtest/gtest.h>

#include <fstream>

#include "data/database.h"
#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "support/database_writer.h"
#include "support/report_recorder.h"

namespace tarn {
namespace {

using test::MakeDatabaseType;
using test::MakeTypeDefinition;

// One data as the tests see it: the integer item and the two string items.
struct Cells {
    // The integer item's value, followed by the two string items' values.
    int32_t a;
    std::string b, c;
    bool operator==(const Cells&) const = default;
};

// Lets gtest print Cells values in failure messages.
std::ostream& operator<<(std::ostream& out, const Cells& cells) {
    return out << "{" << cells.a << ", \"" << cells.b << "\", \"" << cells.c << "\"}";
}

// Type 0: an integer item, two string items; three data holding 9, "old", "old".
Database CsvDatabase() {
    // Type 0 with three data whose cells all start as 9, "old", "old", so any cell the CSV reader
    // does not store stays recognisably unchanged.
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 2000, 2001}, 3));
    database.definitions.push_back(MakeTypeDefinition("T", {"a", "b", "c"}, {"", "", ""}));
    for (int32_t data = 0; data < 3; ++data) {
        database.WriteInt(0, data, 0, 9);
        database.WriteString(0, data, 1, "old");
        database.WriteString(0, data, 2, "old");
    }
    return database;
}

// Takes ints[0] and strings[0], strings[1]: integer and string items are kept in separate arrays,
// so the second item is the first string.
std::vector<Cells> AllCells(const Database& database) {
    std::vector<Cells> cells;
    for (const DatabaseRecord& record : database.types[0].records)
        cells.push_back({record.ints[0], std::string(record.strings[0]), std::string(record.strings[1])});
    return cells;
}

// ParseCsv skips the first line as the header and returns a line count; the counting pass (false)
// must leave every cell as it was, while the storing pass writes the cells from data `first` on,
// up to `limit` rows.
TEST(DatabaseCsv, ParseTableInBothPasses) {
    const Cells old{9, "old", "old"};
    struct Case {
        const char* name;
        std::string text;
        int32_t first, limit;
        int32_t storeLines, countLines;
        std::vector<Cells> cells; // after the storing pass
    };
    // Only the last case counts and stores different line counts (1 against 2); "from data 2"
    // counts 2 lines but stores only the first, since the three data end at data 2.
    const Case cases[] = {
        {"quoted comma", "h\n1,\"x,y\",\"z\",\n", 0, 100, 1, 1, {{1, "x,y", "z"}, old, old}},
        {"doubled quote, empty field", "h\n2,\"say \"\"hi\"\"\",,\n", 0, 100, 1, 1, {{2, "say \"hi\"", ""}, old, old}},
        {"quoted line feed",
         "h\r\n3,\"a\r\nb\",\"c\",\r\n4,\"d\",\r\n",
         0,
         100,
         2,
         2,
         {{3, "a\r\nb", "c"}, {4, "d", "old"}, old}},
        {"no final line feed", "h\n5,\"e\",\"f\",\n6,xyz", 0, 100, 2, 2, {{5, "e", "f"}, {6, "old", "old"}, old}},
        {"closing quote at the end", "h\n7,\"g\"", 0, 100, 1, 1, {{7, "g", "old"}, old, old}},
        {"header only", "h\r\n", 0, 100, 0, 0, {old, old, old}},
        {"header without line feed", "h,\"x\",", 0, 100, 1, 1, {old, old, old}},
        {"empty", "", 0, 100, 1, 1, {old, old, old}},
        {"control sequence in quotes",
         "h\n7,\"p\x01\x03,\"q\",\n",
         0,
         100,
         1,
         1,
         {{7, "p\x01\x03,\"q", "old"}, old, old}},
        {"control sequence unquoted", "h\n8,r\x01\x03\n,s,\n", 0, 100, 1, 1, {{8, "r\x01\x03\n,s", "old"}, old, old}},
        {"row limit", "h\n1,\"a\",\n2,\"b\",\n3,\"c\",\n", 0, 2, 2, 2, {{1, "a", "old"}, {2, "b", "old"}, old}},
        {"not numeric, extra fields", "h\nx1,\"a\",\"b\",\"c\",\"d\",\n", 0, 100, 1, 1, {{0, "a", "b"}, old, old}},
        {"from data 2, past the records", "h\n1,\"a\",\n2,\"b\",\n", 2, 100, 2, 2, {old, old, {1, "a", "old"}}},
        // The counting pass opens quotes at a quote inside an unquoted field, the storing pass drops it.
        {"quote inside unquoted field",
         "h\n1,a\"b\n2,\"c\",\n",
         0,
         100,
         2,
         1,
         {{1, "ab", "old"}, {2, "c", "old"}, old}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database counted = CsvDatabase();
        EXPECT_EQ(counted.ParseCsv(c.text, 0, c.first, c.limit, false), c.countLines);
        EXPECT_EQ(AllCells(counted), AllCells(CsvDatabase()));
        Database stored = CsvDatabase();
        EXPECT_EQ(stored.ParseCsv(c.text, 0, c.first, c.limit, true), c.storeLines);
        EXPECT_EQ(AllCells(stored), c.cells);
    }
}

// Reads a file from the recorder's folder in binary mode, so the CR LF line ends reach the
// comparison unchanged.
class DatabaseCsvFileTest : public ::testing::Test {
protected:
    std::string ReadFile(const std::string& name) {
        std::ifstream in(recorder_.folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    test::ReportRecorder recorder_;
};

TEST_F(DatabaseCsvFileTest, ExportWritesTheExactBytes) {
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 3000, 2000}, 2));
    database.definitions.push_back(MakeTypeDefinition("T", {"num", "other", "text"}, {"", ""}));
    database.WriteInt(0, 0, 0, -5);
    database.WriteString(0, 0, 2, "abc");
    database.WriteString(0, 1, 2, "a\"b");

    // Export fails while the "out" folder does not exist.
    ASSERT_TRUE(database.ExportCsv("out\\Export.csv", 0, 0, 2) == false); // no such folder yet
    std::filesystem::create_directory(recorder_.folder() / "out");
    // The path uses other letter case and backslashes than the folder on disk, yet the file is
    // written into "out".
    ASSERT_TRUE(database.ExportCsv("OUT\\export.csv", 0, 0, 2));
    // The header quotes all three item names, but each data row holds only the num and text
    // fields; the double quote in a"b is written as it stands.
    EXPECT_EQ(ReadFile("out/export.csv"), "\"num\",\"other\",\"text\",\r\n-5,\"abc\",\r\n0,\"a\"b\",\r\n");
    EXPECT_TRUE(recorder_.reports.empty());

    // Paths that leave the game folder are refused like a file that cannot be created.
    for (const char* path : {"..\\escape.csv", "/tmp/escape.csv", "C:\\escape.csv", ""})
        EXPECT_FALSE(database.ExportCsv(path, 0, 0, 1)) << path;
    EXPECT_FALSE(std::filesystem::exists(recorder_.folder().parent_path() / "escape.csv"));

    // A data beyond the records is read (and reported) with its fallback values.
    std::string text;
    // Data 2 is beyond the two records: the row is built from fallback values, 0 and "<<ERROR>>",
    // and the two reads give two reports.
    database.BuildCsvText(text, 0, 2, 1);
    EXPECT_EQ(text, "\"num\",\"other\",\"text\",\r\n0,\"<<ERROR>>\",\r\n");
    EXPECT_EQ(recorder_.reports.size(), 2u);
    // DatabaseReadError is global and was set by the fallback reads, so it is reset for the tests
    // that follow.
    DatabaseReadError = 0;
}

TEST_F(DatabaseCsvFileTest, ExportThenImportReproducesTheCells) {
    Database source = CsvDatabase();
    // Covers the int32 extremes, a comma, a CR LF, control bytes and a lone quote, all of which
    // must come back unchanged.
    const std::vector<Cells> written = {
        {-2147483647 - 1, "comma, inside", "line\r\nbreak"},
        {2147483647, "\x83\x5c\x01\x02\x01", ""},
        {0, "", "\x01\x04\"\n,end"},
    };
    for (int32_t data = 0; data < 3; ++data) {
        source.WriteInt(0, data, 0, written[data].a);
        source.WriteString(0, data, 1, written[data].b);
        source.WriteString(0, data, 2, written[data].c);
    }
    ASSERT_TRUE(source.ExportCsv("round.csv", 0, 0, 3));

    Database target = CsvDatabase();
    // The counting import returns the 3 rows and changes no cell; the storing one, opened under an
    // upper-case name, then writes them.
    EXPECT_EQ(target.ImportCsv("round.csv", 0, 0, 10, false), 3);
    EXPECT_EQ(AllCells(target), AllCells(CsvDatabase()));
    EXPECT_EQ(target.ImportCsv("ROUND.CSV", 0, 0, 10, true), 3);
    EXPECT_EQ(AllCells(target), written);
    EXPECT_TRUE(recorder_.reports.empty());

    // A double quote inside a text is not doubled on export, so the import cuts the text there.
    source.WriteString(0, 0, 1, "cut\"here");
    ASSERT_TRUE(source.ExportCsv("round.csv", 0, 0, 1));
    target.ImportCsv("round.csv", 0, 0, 10, true);
    EXPECT_EQ(target.ReadString(0, 0, 1), "cut");
}

TEST_F(DatabaseCsvFileTest, ImportOfAMissingFileIsReported) {
    // Sets the global error location so the report's extra text carries it; it is cleared at the
    // end so other tests start clean.
    ErrorLocation = {1, -1, 4};
    Database database = CsvDatabase();
    EXPECT_EQ(database.ImportCsv("missing.csv", 0, 0, 10, true), 0);
    ASSERT_EQ(recorder_.reports.size(), 1u);
    EXPECT_EQ(recorder_.reports[0].message, Translate(kMsgReadError));
    EXPECT_EQ(recorder_.reports[0].detail, FormatText(Translate(kMsgDataFileMissing), "missing.csv"));
    EXPECT_EQ(recorder_.reports[0].extra, FormatErrorLocation());
    EXPECT_EQ(AllCells(database), AllCells(CsvDatabase()));
    ErrorLocation = {};
}

// Data 3 is reset from the definition's defaults (7, 0, 9 per item): the two integer items become
// 7 and 9, and the string item becomes empty.
TEST_F(DatabaseCsvFileTest, InitializeDataResetsToTheDefaults) {
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 2000, 1001}, 4));
    database.definitions.push_back(MakeTypeDefinition("T", {"i", "s", "j"}, {"", "", "", ""}, {7, 0, 9}));
    database.WriteInt(0, 3, 0, 1);
    database.WriteString(0, 3, 1, "x");
    database.WriteInt(0, 3, 2, 2);
    database.InitializeData(0, 3);
    EXPECT_EQ(database.types[0].records[3].ints, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(database.types[0].records[3].strings, std::vector<std::string>{""});

    struct Case {
        int32_t type, data;
        std::vector<std::string> messages;
    };
    // A missing type and a negative data number are each reported, both together for (1, -2); data
    // 4, just past the last of the four data, and type -1 are ignored without a report.
    const Case cases[] = {
        {1, 0, {FormatWithInt(Translate(kMsgDbInitTypeMissing), 1)}},
        {1,
         -2,
         {FormatWithInt(Translate(kMsgDbInitTypeMissing), 1), FormatWithInt(Translate(kMsgDbInitDataNegative), -2)}},
        {0, -1, {FormatWithInt(Translate(kMsgDbInitDataNegative), -1)}},
        {0, 4, {}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "," << c.data);
        // Reports are cleared for each case so only that call's messages are compared.
        recorder_.reports.clear();
        database.InitializeData(c.type, c.data);
        std::vector<std::string> messages;
        for (const test::RecordedReport& report : recorder_.reports)
            messages.push_back(report.message);
        EXPECT_EQ(messages, c.messages);
    }
}

} // namespace
} // namespace tarn
