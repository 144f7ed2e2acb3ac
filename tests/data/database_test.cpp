// Tests of the database model: counts, growing and shrinking a type, raw writes, the storage generation.
#include <gtest/gtest.h>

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

// Type 0: an integer item, a string item, another integer item (defaults 7 and, missing, 0); two data.
Database MixedDatabase() {
    // Items 0 and 2 hold integers and item 1 a string. Each record keeps one slot per integer item
    // in ints and one per string item in strings.
    Database database;
    database.types.push_back(MakeDatabaseType({1000, 2000, 1001}, 2));
    database.definitions.push_back(MakeTypeDefinition("Type", {"a", "b", "c"}, {"d0", "d1"}, {7}));
    database.definitions[0].itemDefaults.resize(1); // fewer defaults than items
    // Record 1 gets marked values that resizing must keep.
    database.types[0].records[1].ints = {11, 12};
    database.types[0].records[1].strings = {"kept"};
    return database;
}

TEST(DatabaseModel, FreshObjectsAndEmptyTypes) {
    // Constructing a Database is expected to turn UseSaveBuffer off and set the global version to
    // 0xC1.
    SetUseSaveBuffer(true);
    DatabaseFileVersion = 0xC0;
    Database database;
    EXPECT_FALSE(UseSaveBuffer());
    EXPECT_EQ(DatabaseFileVersion, 0xC1);
    EXPECT_EQ(database.GetTypeCount(), 0);

    // A default type holds one string item and one record with one empty text.
    DatabaseType type;
    EXPECT_EQ(type.itemCodes, std::vector<int32_t>{2000});
    ASSERT_EQ(type.records.size(), 1u);
    EXPECT_TRUE(type.records[0].ints.empty());
    EXPECT_EQ(type.records[0].strings, std::vector<std::string>{""});

    database.types.push_back(MakeDatabaseType({1000}, 0));
    EXPECT_EQ(database.GetDataCount(0), -1); // no data reads like no type
    EXPECT_EQ(database.GetDataCount(1), -1);
    EXPECT_EQ(database.GetDataCount(-1), -1);
    EXPECT_EQ(database.GetItemCount(0), 1);
    // An out-of-range type counts 0 items, whereas its data count is -1.
    EXPECT_EQ(database.GetItemCount(5), 0);
}

TEST(DatabaseModel, GrowingFillsDefaultsAndKeepsValues) {
    Database database = MixedDatabase();
    // An existing record with no integers is padded with zeros, not with the defaults.
    database.types[0].records[0].ints.clear(); // a record read short
    // Growing from 2 to 4 data adds two records filled from the item defaults.
    database.SetDataCount(0, 4);

    const DatabaseType& type = database.types[0];
    ASSERT_EQ(type.records.size(), 4u);
    EXPECT_EQ(type.records[0].ints, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(type.records[1].ints, (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(type.records[1].strings, std::vector<std::string>{"kept"});
    for (size_t data : {2u, 3u}) {
        EXPECT_EQ(type.records[data].ints, (std::vector<int32_t>{7, 0})); // the missing default gives 0
        EXPECT_EQ(type.records[data].strings, std::vector<std::string>{""});
    }
    // Data names grow with the data, padded with empty names.
    EXPECT_EQ(database.definitions[0].dataNames, (std::vector<std::string>{"d0", "d1", "", ""}));
}

TEST(DatabaseModel, ShrinkingDropsTheLastDataAndTheirNames) {
    Database database = MixedDatabase();
    database.SetDataCount(0, 4);
    database.WriteInt(0, 0, 0, 5);
    database.SetDataCount(0, 1);
    ASSERT_EQ(database.GetDataCount(0), 1);
    EXPECT_EQ(database.types[0].records[0].ints, (std::vector<int32_t>{5, 0}));
    EXPECT_EQ(database.definitions[0].dataNames, std::vector<std::string>{"d0"});

    database.SetDataCount(0, -3); // refused
    EXPECT_EQ(database.GetDataCount(0), 1);
    // A count of 0 is accepted, and the type then counts -1 like an empty one.
    database.SetDataCount(0, 0);
    EXPECT_EQ(database.GetDataCount(0), -1);
}

TEST(DatabaseModel, SetDataCountOfAMissingTypeIsReported) {
    test::ReportRecorder recorder;
    Database database = MixedDatabase();
    // Each missing type gives one report with the type number and the error location. Type 0 keeps
    // its 2 data.
    for (int32_t type : {1, -1}) {
        database.SetDataCount(type, 3);
        ASSERT_FALSE(recorder.reports.empty());
        EXPECT_EQ(recorder.reports.back().message, FormatWithInt(Translate(kMsgDbTypeNotInThisDb), type));
        EXPECT_EQ(recorder.reports.back().detail, FormatErrorLocation());
    }
    EXPECT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(database.GetDataCount(0), 2);
}

TEST(DatabaseModel, RawWritesTestKindAndRange) {
    Database database = MixedDatabase();
    struct Case {
        int32_t type, data, item;
        bool intWritten, stringWritten;
    };
    // Items 0 and 2 take only integer writes and item 1 only string writes. Any index out of range
    // takes neither.
    const Case cases[] = {
        {0, 1, 0, true, false},   {0, 1, 1, false, true},   {0, 1, 2, true, false},
        {1, 0, 0, false, false},  {-1, 0, 0, false, false}, {0, 2, 0, false, false},
        {0, -1, 1, false, false}, {0, 0, 3, false, false},  {0, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "," << c.data << "," << c.item);
        // The copy shows a refused write left record 1's integers as they were.
        Database before = database;
        EXPECT_EQ(database.WriteInt(c.type, c.data, c.item, 99), c.intWritten);
        // FindIntCell finds a cell exactly where WriteInt succeeds.
        EXPECT_EQ(database.FindIntCell(c.type, c.data, c.item) != nullptr, c.intWritten);
        if (!c.intWritten) {
            EXPECT_EQ(database.types[0].records[1].ints, before.types[0].records[1].ints);
        }
        EXPECT_EQ(database.WriteString(c.type, c.data, c.item, "x"), c.stringWritten);
    }
    // The last accepted integer write, at (0, 1, 2), holds 99; the accepted string write put "x"
    // in record 1.
    EXPECT_EQ(*database.FindIntCell(0, 1, 2), 99);
    EXPECT_EQ(database.types[0].records[1].strings[0], "x");

    // An item code whose slot lies beyond the record's values is no cell.
    database.types[0].itemCodes[2] = 1005;
    // Code 1005 points past record 1's two integer slots, so the write is refused and no cell is
    // found.
    EXPECT_FALSE(database.WriteInt(0, 1, 2, 1));
    EXPECT_EQ(database.FindIntCell(0, 1, 2), nullptr);
}

TEST(DatabaseModel, TheGenerationChangesWheneverCellsMayMove) {
    Database database = MixedDatabase();
    // The generation counter tells holders of cell pointers whether the cells may have moved.
    const uint64_t start = database.storageGeneration.Value();
    database.WriteInt(0, 0, 0, 3);
    database.WriteString(0, 0, 1, "text");
    database.ReadInt(0, 0, 0);
    EXPECT_EQ(database.storageGeneration.Value(), start); // cell traffic keeps pointers good

    // Resizing changes the generation even though the count stays 2.
    database.SetDataCount(0, 2);
    const uint64_t resized = database.storageGeneration.Value();
    EXPECT_NE(resized, start);

    // A copy and a fresh assignment each get a value that differs from every earlier one.
    Database copy = database;
    EXPECT_NE(copy.storageGeneration.Value(), resized);
    EXPECT_NE(copy.storageGeneration.Value(), start);
    database = MixedDatabase();
    EXPECT_NE(database.storageGeneration.Value(), resized);
    EXPECT_NE(database.storageGeneration.Value(), copy.storageGeneration.Value());
}

} // namespace
} // namespace tarn
