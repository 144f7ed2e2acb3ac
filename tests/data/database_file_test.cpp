// Tests of the database files: round trips of every block layout and version, damage, missing files, LoadAllDatabases.
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/system/process.h"
#include "support/database_writer.h"
#include "support/report_recorder.h"

namespace tarn {
namespace {

using test::DatabaseFileOptions;
using test::MakeDatabaseType;
using test::MakeTypeDefinition;
using test::TypeBlockLayout;

// Two types: three integers, two strings and a code of no kind in mixed order; and one string item
// without data.
Database SampleDatabase() {
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 2000, 1001, 3000, 2001, 1002}, 2, 2));
    // The loaded marker is expected to follow the layout used for writing (-2, -1 or -3), not this
    // stored value, so the -3 here matters only to the writer.
    database.types[0].layoutMarker = -3;
    // The extreme int32 values and a text holding low control bytes check that numbers and raw
    // bytes come back unchanged. An empty text sits beside them.
    database.types[0].records[0] = {{-1, 2147483647, -2147483647 - 1}, {"\x83\x5c\x01\x02\x01", ""}};
    // The 6000-character text is where the short-read test below makes its cut, by dropping the
    // last 3000 bytes of the block.
    database.types[0].records[1] = {{4, 5, 6}, {"a", std::string(6000, 'z')}};
    // No data and name mode 10001. The round trip expects that mode back only from the
    // MarkerAndMode layout.
    database.types.push_back(MakeDatabaseType({2000}, 0, 10001));
    // One default per item, six in all; version 0xC0 files are expected to read them back as six
    // zeros.
    DatabaseTypeDefinition first =
        MakeTypeDefinition("T0", {"i0", "s0", "i1", "x", "s1", "i2"}, {"d0", "d1"}, {7, 0, -9, 0, 0, 3});
    first.typeNote = "note";
    // Index 99 is the last of the 100 setting bytes that a 0xC0 load produces as zeros.
    first.itemSettingBytes[0] = 5;
    first.itemSettingBytes[99] = 0xFF;
    first.itemSettingTexts[1] = "setting";
    first.itemTextLists[2] = {"one", "two"};
    first.itemNumberLists[3] = {1, -2, 3};
    database.definitions.push_back(first);
    // A definition with no data names, checked at the end of the round trip to come back as an
    // empty list.
    database.definitions.push_back(MakeTypeDefinition("T1", {"name"}, {}));
    return database;
}

// Each test points DataFolder at "Data/" and writes its files under the recorder's folder. Load
// then builds paths such as "Data/DB.dat" from the folder and the database name.
class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep the global so TearDown can restore it for later tests.
        savedFolder_ = DataFolder;
        DataFolder = "Data/";
    }
    void TearDown() override { DataFolder = savedFolder_; }
    void Write(const std::string& name, const Database& database, const DatabaseFileOptions& options = {}) {
        // The writer puts the file pair (.dat and .project) for name under the recorder's Data
        // folder.
        test::WriteDatabaseFiles(recorder_.folder() / "Data" / name, database, options);
    }
    // The message boxes' texts.
    std::vector<std::string> Boxes() const {
        // Joining caption and text with "|" lets each test compare every box with one vector of
        // strings.
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : recorder_.messageBoxes)
            texts.push_back(box.caption + "|" + box.text);
        return texts;
    }

    // Captures message boxes and reports that the load code raises instead of showing them.
    test::ReportRecorder recorder_;
    std::string savedFolder_;
};

// Compares only item codes and each record's integers and strings. Markers, modes and definitions
// depend on layout and version, so the round-trip test checks them itself.
void ExpectSameValues(const Database& loaded, const Database& written) {
    ASSERT_EQ(loaded.types.size(), written.types.size());
    for (size_t t = 0; t < written.types.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(loaded.types[t].itemCodes, written.types[t].itemCodes);
        ASSERT_EQ(loaded.types[t].records.size(), written.types[t].records.size());
        for (size_t d = 0; d < written.types[t].records.size(); ++d) {
            EXPECT_EQ(loaded.types[t].records[d].ints, written.types[t].records[d].ints);
            EXPECT_EQ(loaded.types[t].records[d].strings, written.types[t].records[d].strings);
        }
    }
}

TEST_F(DatabaseFileTest, EveryLayoutAndVersionRoundTrips) {
    const Database written = SampleDatabase();
    // Load stores the version it read in the global DatabaseFileVersion, which is checked after
    // each load.
    for (uint8_t version : {0xC0, 0xC1}) {
        for (TypeBlockLayout layout :
             {TypeBlockLayout::Count, TypeBlockLayout::Marker, TypeBlockLayout::MarkerAndMode}) {
            SCOPED_TRACE(::testing::Message() << std::hex << int{version} << " layout " << static_cast<int>(layout));
            DatabaseFileOptions options;
            options.version = version;
            // Both types get the same block layout, so every combination of version and layout is
            // covered.
            options.layouts = {layout, layout};
            options.head.scrambled = layout == TypeBlockLayout::Marker; // the checksum verify passes too
            Write("DB", written, options);
            Database loaded;
            ASSERT_TRUE(loaded.Load("DB"));
            EXPECT_EQ(DatabaseFileVersion, version);
            ExpectSameValues(loaded, written);

            // The expected marker follows from the layout: Count reads -2, Marker reads -1 and
            // MarkerAndMode reads -3.
            const int32_t marker = layout == TypeBlockLayout::Count ? -2 : layout == TypeBlockLayout::Marker ? -1 : -3;
            const bool modeStored = layout == TypeBlockLayout::MarkerAndMode;
            EXPECT_EQ(loaded.types[0].layoutMarker, marker);
            // Only MarkerAndMode stores the name mode; the other layouts leave it 0 for both
            // types.
            EXPECT_EQ(loaded.types[0].nameMode, modeStored ? 2 : 0);
            EXPECT_EQ(loaded.types[1].nameMode, modeStored ? 10001 : 0);

            ASSERT_EQ(loaded.definitions.size(), 2u);
            const DatabaseTypeDefinition& got = loaded.definitions[0];
            const DatabaseTypeDefinition& want = written.definitions[0];
            EXPECT_EQ(got.typeName, "T0");
            EXPECT_EQ(got.typeNote, "note");
            EXPECT_EQ(got.itemNames, want.itemNames);
            EXPECT_EQ(got.dataNames, want.dataNames);
            EXPECT_EQ(loaded.definitions[1].dataNames, std::vector<std::string>{});
            // Only 0xC1 carries the per-item sections. A 0xC0 load yields 100 zero setting bytes,
            // six zero defaults and six empty text lists for the six items of T0.
            if (version == 0xC1) {
                EXPECT_EQ(got.itemSettingBytes, want.itemSettingBytes);
                EXPECT_EQ(got.itemSettingTexts, want.itemSettingTexts);
                EXPECT_EQ(got.itemTextLists, want.itemTextLists);
                EXPECT_EQ(got.itemNumberLists, want.itemNumberLists);
                EXPECT_EQ(got.itemDefaults, want.itemDefaults);
            } else {
                EXPECT_EQ(got.itemSettingBytes, std::vector<uint8_t>(100, 0));
                EXPECT_EQ(got.itemDefaults, std::vector<int32_t>(6, 0));
                EXPECT_EQ(got.itemTextLists, std::vector<std::vector<std::string>>(6));
            }
        }
    }
    // None of the six loads may raise a box or a report.
    EXPECT_TRUE(recorder_.messageBoxes.empty());
    EXPECT_TRUE(recorder_.reports.empty());
}

TEST_F(DatabaseFileTest, ASaveBlockReadShortStopsWithTheRecordSized) {
    const DatabaseType written = SampleDatabase().types[0];
    // The image holds one type block alone, not a whole database file.
    std::vector<uint8_t> image = test::WriteImage(
        [&](DataFileBuffer& cursor) { test::WriteTypeBlock(cursor, written, TypeBlockLayout::MarkerAndMode); });
    image.resize(image.size() - 3000); // inside the long text of data 1

    // While UseSaveBuffer is on, DatabaseType::Read takes its bytes from the save buffer. It is
    // switched off straight after so later reads go back to files.
    TheSaveBuffer().Assign(image);
    SetUseSaveBuffer(true);
    DatabaseType type;
    const bool read = type.Read();
    SetUseSaveBuffer(false);
    // The read fails, yet the data count came before the cut, so both records already exist and
    // keep what was read.
    EXPECT_FALSE(read);
    EXPECT_TRUE(TheSaveBuffer().ShortRead());
    ASSERT_EQ(type.records.size(), 2u);
    EXPECT_EQ(type.records[0].strings, written.records[0].strings);
    EXPECT_EQ(type.records[1].ints, written.records[1].ints);
    // Record 1 got its first text "a"; the cut text is left empty rather than partly filled.
    EXPECT_EQ(type.records[1].strings, (std::vector<std::string>{"a", ""}));
    // Frees the buffer so no later test sees this image.
    TheSaveBuffer().Release();
}

// Version 0xC2 is refused with no box. The global version is expected to read 0xC0 afterwards, and
// no types are kept.
TEST_F(DatabaseFileTest, VersionAndClosingBytes) {
    DatabaseFileOptions options;
    options.version = 0xC2;
    Write("DB", SampleDatabase(), options);
    Database wrongVersion;
    EXPECT_FALSE(wrongVersion.Load("DB"));
    EXPECT_EQ(DatabaseFileVersion, 0xC0);
    EXPECT_EQ(wrongVersion.GetTypeCount(), 0);
    EXPECT_TRUE(recorder_.messageBoxes.empty()); // silent

    options.version = 0xC1;
    // A wrong closing byte fails the load only after the types are read. The definitions stay
    // empty and one "file broken" box names the database.
    options.closing = 0x00;
    Write("DB", SampleDatabase(), options);
    Database wrongClosing;
    EXPECT_FALSE(wrongClosing.Load("DB"));
    EXPECT_EQ(wrongClosing.GetTypeCount(), 2); // keeps the types read, but has no names
    EXPECT_TRUE(wrongClosing.definitions.empty());
    const std::string broken = FormatText(Translate(kMsgDatabaseFileBroken), "DB");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"MsgBox|" + broken});
}

// A missing .dat or .project file raises ExitRequested with code 1. Its box names the path built
// from DataFolder, the name and the extension.
TEST_F(DatabaseFileTest, AMissingFileEndsTheProgramNamingIt) {
    const std::string caption = Translate(kMsgReadError);
    for (const char* missing : {".dat", ".project"}) {
        SCOPED_TRACE(missing);
        // Cleared on each pass so the check below sees exactly the one box of this pass.
        recorder_.messageBoxes.clear();
        // Both files are written again because the previous pass removed one of them.
        Write("DB", SampleDatabase());
        std::filesystem::remove(recorder_.folder() / "Data" / (std::string("DB") + missing));
        Database database;
        try {
            database.Load("DB");
            ADD_FAILURE() << "no exit";
        } catch (const ExitRequested& exit) {
            EXPECT_EQ(exit.code, 1);
        }
        const std::string path = std::string("Data/DB") + missing;
        EXPECT_EQ(Boxes(), std::vector<std::string>{caption + "|" +
                                                    FormatText(Translate(kMsgDatabaseReadFailedExit), path.c_str())});
    }
}

// Every cut of a file, and counts and lengths that cannot fit, are damage: false and a message, never
// a read outside the image (AddressSanitizer watches) or a huge allocation.
TEST_F(DatabaseFileTest, CutAndHostileValuesFailCleanly) {
    // Every prefix shorter than the full image must fail. The step is 1 byte below 200 and 97
    // after that, so sizes run 0 to 199, then 200, 297, 394 and so on.
    const std::vector<uint8_t> image = test::MakeDatabaseDat(SampleDatabase());
    for (size_t size = 0; size + 1 < image.size(); size += size < 200 ? 1 : 97) {
        DataFileBuffer cursor;
        cursor.Assign(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<ptrdiff_t>(size)));
        Database database;
        // The loop stops before the full size, so every size checked here is truly cut.
        EXPECT_FALSE(database.ReadValues(cursor, "DB", "")) << size;
    }
    // Offsets in the plain image: 10 version, 11 type count, 15 marker, 19 mode, 23 item count,
    // 27 codes, 51 data count, 55 the first integer, 67 the first text's length.
    struct Patch {
        // Byte offset into the unscrambled image, as listed in the comment above.
        size_t offset;
        // Written over four bytes, lowest byte first.
        uint32_t value;
    };
    // The counts and a text length are set to huge or negative values. A zero text length is
    // expected to fail too, because the bytes after it no longer line up with the fields the
    // reader expects.
    for (Patch patch : {Patch{11, 0x7FFFFFFF}, Patch{11, 0x80000000}, Patch{23, 0x40000000}, Patch{23, 0xFFFFFFFF},
                        Patch{51, 0x7FFFFFFF}, Patch{51, 0xFFFFFFF0}, Patch{67, 0xFFFFFFFF}, Patch{67, 0}}) {
        SCOPED_TRACE(patch.offset);
        std::vector<uint8_t> hostile = image;
        for (int i = 0; i < 4; ++i)
            hostile[patch.offset + i] = static_cast<uint8_t>(patch.value >> (8 * i));
        DataFileBuffer cursor;
        cursor.Assign(hostile);
        Database database;
        EXPECT_FALSE(database.ReadValues(cursor, "DB", ""));
    }

    const std::vector<uint8_t> project = test::MakeDatabaseProject(SampleDatabase());
    // Project prefixes from size 0 up to one byte short of the whole. The step is 1 below 300 and
    // 89 after that.
    for (size_t size = 0; size < project.size(); size += size < 300 ? 1 : 89) {
        DataFileBuffer cursor;
        cursor.Assign(std::vector<uint8_t>(project.begin(), project.begin() + static_cast<ptrdiff_t>(size)));
        Database database;
        EXPECT_FALSE(database.ReadDefinitions(cursor)) << size;
    }
    // A text above the editor's limit, and item sections longer than the item count.
    Database tooLong = SampleDatabase();
    tooLong.definitions[0].typeNote.assign(50000, 'n');
    Database tooManyBytes = SampleDatabase();
    // One byte more than the 100 setting bytes an item section is expected to hold.
    tooManyBytes.definitions[1].itemSettingBytes.resize(101);
    for (const Database* source : {&tooLong, &tooManyBytes}) {
        DataFileBuffer cursor;
        cursor.Assign(test::MakeDatabaseProject(*source));
        Database database;
        EXPECT_FALSE(database.ReadDefinitions(cursor));
    }
    // Eight bytes from the end falls on that count, four bytes ahead of its one four-byte number.
    // Setting it to 2 claims a default the image does not hold.
    std::vector<uint8_t> extraDefaults = project;
    // The defaults section of the last definition: its count (1) is followed by one number at the end.
    extraDefaults.at(extraDefaults.size() - 8) = 2;
    DataFileBuffer cursor;
    cursor.Assign(extraDefaults);
    Database database;
    EXPECT_FALSE(database.ReadDefinitions(cursor));
}

TEST_F(DatabaseFileTest, LoadAllDatabasesAddsSpareSoundsAndCachesTheVariableDatabase) {
    Database system;
    // System types hold 1, 0, 3 and 5 data. After loading, types 1 to 3 each gain ten spare data:
    // 3 becomes 13, 5 becomes 15, and the empty type, whose count reads as -1, becomes 9. Type 0
    // stays at 1.
    system.types = {MakeDatabaseType({1000}, 1), MakeDatabaseType({2000}, 0), MakeDatabaseType({2000}, 3),
                    MakeDatabaseType({2000, 1000}, 5)};
    for (int i = 0; i < 4; ++i)
        system.definitions.push_back(MakeTypeDefinition("s", {"n", "v"}, {}, {0, 4}));
    Database user;
    user.types = {MakeDatabaseType({1000}, 2)};
    user.definitions = {MakeTypeDefinition("u", {"n"}, {"a", "b"})};
    Database variable;
    variable.types = {MakeDatabaseType({1000, 2000, 1001}, 3), MakeDatabaseType({2000}, 0)};
    variable.definitions = {MakeTypeDefinition("v", {"a", "b", "c"}, {"", "", ""}, {5, 0, 6}),
                            MakeTypeDefinition("w", {"s"}, {})};
    Write("BasicData/SysDataBase", system);
    Write("BasicData/DataBase", user);
    Write("BasicData/CDataBase", variable);

    LoadAllDatabases(false);
    EXPECT_EQ(TheSystemDatabase().kind, kDatabaseKindSystem);
    EXPECT_EQ(TheUserDatabase().kind, kDatabaseKindUser);
    EXPECT_EQ(TheVariableDatabase().kind, kDatabaseKindVariable);
    EXPECT_EQ(TheSystemDatabase().GetDataCount(0), 1);
    EXPECT_EQ(TheSystemDatabase().GetDataCount(1), 9); // no data reads as -1
    EXPECT_EQ(TheSystemDatabase().GetDataCount(2), 13);
    EXPECT_EQ(TheSystemDatabase().GetDataCount(3), 15);
    EXPECT_EQ(TheSystemDatabase().ReadInt(3, 14, 1), 4); // the spare data take the defaults
    EXPECT_EQ(TheUserDatabase().GetDataCount(0), 2);
    // The load caches the variable database's data counts, item kinds and defaults. The empty
    // second type is cached as -1, kind 2 (a string) and default 0.
    EXPECT_EQ(CDataBaseLoadedDataCounts, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(CDataBaseLoadedItemKinds, (std::vector<std::vector<int32_t>>{{1, 2, 1}, {2}}));
    EXPECT_EQ(CDataBaseLoadedItemDefaults, (std::vector<std::vector<int32_t>>{{5, 0, 6}, {0}}));

    // A data reload keeps the variable database and its caches as they are.
    TheVariableDatabase().WriteInt(0, 0, 0, 77);
    // The file loses a type, so an unchanged type count after the reload shows the file was not
    // read again.
    variable.types.pop_back();
    Write("BasicData/CDataBase", variable);
    LoadAllDatabases(true);
    EXPECT_EQ(TheVariableDatabase().ReadInt(0, 0, 0), 77);
    EXPECT_EQ(TheVariableDatabase().GetTypeCount(), 2);
    EXPECT_EQ(CDataBaseLoadedDataCounts, (std::vector<int32_t>{3, -1}));
    // The system count stays 9, so the reload does not add spare data a second time.
    EXPECT_EQ(TheSystemDatabase().GetDataCount(1), 9);
    EXPECT_TRUE(recorder_.reports.empty());

    // Reset the global databases so other tests start from empty ones.
    TheSystemDatabase() = Database();
    TheUserDatabase() = Database();
    TheVariableDatabase() = Database();
}

} // namespace
} // namespace tarn
