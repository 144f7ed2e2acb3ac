// Tests of the variable store: the whole address space as one table, growth, the map override, pointers, copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>

#include "data/error_location.h"
#include "data/random.h"
#include "data/translation_keys.h"
#include "events/store_fixture.h"

namespace tarn {
namespace {

using test::StoreFixture;

// Runs a table of rows through the variable store, each row one operation on one id with the
// expected result and the single report it should raise, or none, so every range of the id space
// is checked the same way. Fill, Report, ReportLocationFirst and Refused build the expected report
// texts from the store's own message formats, and "@" is replaced by the formatted error location
// when a row is checked. Further tests cover how self variables and databases grow, the per-call
// map override, writes that move characters, pointers and their generation counters, and copying a
// store together with its system state.
enum class Op { IsInt, ReadInt, WriteInt, ReadString, WriteString };

// The message formats are printf-style, so the expected text is built the same way; anything past
// 511 bytes would be cut off.
std::string Fill(const char* format, int32_t a) {
    char text[512];
    std::snprintf(text, sizeof text, format, a);
    return text;
}
std::string Fill(const char* format, int32_t a, int32_t b) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
std::string Fill(const char* format, int32_t a, const char* b) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}
// A report's three texts joined by '|', with "@" standing for the script location text.
std::string Report(const std::string& message, const std::string& extra = "") {
    return message + "|@|" + extra;
}
// Reports about a variable set that is too small put the location first and the id as the extra
// text.
std::string ReportLocationFirst(const std::string& message, const std::string& extra) {
    return "@|" + message + "|" + extra;
}
// The report for a string written to an id that cannot hold strings, with the id and the text in
// the message.
std::string Refused(int32_t id, const char* text) {
    return Report(Fill(kMsgVariableIntoStringStorage, id, text));
}

struct Row {
    const char* name;
    Op op;
    int32_t id;
    int32_t value = 0;           // WriteInt
    const char* text = "";       // WriteString
    int32_t expectInt = 0;       // IsInt (0/1), ReadInt, WriteInt: ReadInt(readId) afterwards
    const char* expectText = ""; // ReadString, WriteString: ReadString(id) afterwards (null: not read)
    std::string report = {};     // the one report's texts (see Report); empty: no report at all
    int32_t readId = INT_MIN;    // WriteInt: the id read back (INT_MIN: the id itself)
    // Runs on the fresh fixture before the operation, for rows that need a grown string list or an
    // advanced random generator first.
    std::function<void(StoreFixture&)> setup = {};
};

// gtest calls this to name a row in failure output instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// What ReadString is expected to return for an id that holds no string.
const char* const kError = "<<ERROR>>";

// Worked cases from the rows: 1100037 writes the self variable read back at 1000037; 2000100 is
// normal variable 100, so the report asks for 101; 2999999 is spare set 9 index 99999, so it asks
// for 100000; 2100020 is spare set 1 index 20, so it asks for 21. A null expectText skips reading
// back after a string write.
const Row kRows[] = {
    // Literals.
    {"literal negative", Op::ReadInt, -5, 0, "", -5},
    {"literal last", Op::ReadInt, 999999, 0, "", 999999},
    {"literal is integer", Op::IsInt, -5, 0, "", 1},
    {"literal write ignored", Op::WriteInt, 5, 1, "", 5},
    {"literal as string", Op::ReadString, 5, 0, "", 0, kError},
    {"literal string write refused", Op::WriteString, 5, 0, "a", 0, kError, Refused(5, "a")},
    // Map-event self variables.
    {"self never written", Op::ReadInt, 1000000, 0, "", 0},
    {"self first id", Op::WriteInt, 1000000, 3, "", 3},
    {"self last id", Op::WriteInt, 1499999, 4, "", 4},
    {"self hundred-thousands digit ignored", Op::WriteInt, 1100037, 6, "", 6, "", {}, 1000037},
    {"self as string", Op::ReadString, 1000000, 0, "", 0, kError},
    {"self string write refused", Op::WriteString, 1000001, 0, "t", 0, kError, Refused(1000001, "t")},
    // The old common-self range.
    {"old range read", Op::ReadInt, 1500000, 0, "", 0, "", Report(kMsgReadOldCommonSelfRange)},
    {"old range read last", Op::ReadInt, 1599999, 0, "", 0, "", Report(kMsgReadOldCommonSelfRange)},
    {"old range string read", Op::ReadString, 1500000, 0, "", 0, kError, Report(kMsgReadOldCommonSelfRange)},
    {"old range string write", Op::WriteString, 1500000, 0, "a", 0, nullptr, Report(kMsgStorageOldCommonSelfRange)},
    {"old range write ignored", Op::WriteInt, 1599999, 1, "", 0, "", {}, 0},
    // The running common event's ids, not rebased.
    {"running common string slot", Op::IsInt, 1600005, 0, "", 0},
    {"running common integer slot", Op::IsInt, 1600004, 0, "", 1},
    {"running common reads 0", Op::ReadInt, 1600003, 0, "", 0},
    {"running common last", Op::WriteString, 1999999, 0, "a", 0, kError, Refused(1999999, "a")},
    // Variable sets.
    {"normal first", Op::WriteInt, 2000000, 5, "", 5},
    {"normal last of 100", Op::WriteInt, 2000099, 6, "", 6},
    {"normal beyond", Op::WriteInt, 2000100, 1, "", 0, "",
     ReportLocationFirst(Fill(kMsgNormalVariableTooSmall, 101), "2000100")},
    {"normal beyond reads 0", Op::ReadInt, 2000100, 0, "", 0},
    {"spare 1 last of 20", Op::WriteInt, 2100019, 7, "", 7},
    {"spare 1 beyond", Op::WriteInt, 2100020, 1, "", 0, "",
     ReportLocationFirst(Fill(kMsgSpareVariableTooSmall, 1, 21), "2100020")},
    {"spare 9 last id", Op::WriteInt, 2999999, 1, "", 0, "",
     ReportLocationFirst(Fill(kMsgSpareVariableTooSmall, 9, 100000), "2999999")},
    {"set as string", Op::ReadString, 2000000, 0, "", 0, kError},
    // String variables.
    {"string as number", Op::ReadInt, 3000000, 0, "", -1, "", Report(Fill(kMsgVariableCallIdInvalid, 3000000))},
    {"string not integer", Op::IsInt, 3999999, 0, "", 0},
    {"string grows on write", Op::WriteString, 3000010, 0, "a", 0, "a"},
    {"string beyond after growth",
     Op::ReadString,
     3000011,
     0,
     "",
     0,
     "",
     {},
     INT_MIN,
     [](StoreFixture& f) { f.store().WriteString(3000010, "a"); }},
    {"string last id empty", Op::ReadString, 3999999, 0, "", 0, ""},
    {"string integer write ignored", Op::WriteInt, 3000000, 1, "", 0, "", {}, 0},
    // Empty ranges below the random numbers.
    {"empty 4000000", Op::ReadInt, 4000000, 0, "", 0},
    {"empty 7999999", Op::ReadInt, 7999999, 0, "", 0},
    {"empty string write refused", Op::WriteString, 4000000, 0, "a", 0, kError, Refused(4000000, "a")},
    // Random numbers (seed 1: the next state is 16807).
    {"random 0 to 0", Op::ReadInt, 8000000, 0, "", 0},
    {"random 0 to 1", Op::ReadInt, 8000001, 0, "", 1, "", {}, INT_MIN, [](StoreFixture&) { NextRandom(RandomSet, 1); }},
    {"random last id",
     Op::ReadInt,
     8999999,
     0,
     "",
     16807,
     "",
     {},
     INT_MIN,
     [](StoreFixture&) { NextRandom(RandomSet, 1); }},
    // System values.
    {"system value first", Op::ReadInt, 9000000, 0, "", 0},
    {"system value write", Op::WriteInt, 9000009, 77, "", 77},
    {"system value unlisted", Op::ReadInt, 9000122, 0, "", -1},
    {"system value last id", Op::ReadInt, 9099999, 0, "", -1},
    {"system value as string", Op::ReadString, 9000000, 0, "", 0, kError},
    // Map-event information.
    {"event x in tiles", Op::ReadInt, 9100030, 0, "", 5},
    {"event x in half tiles", Op::ReadInt, 9100032, 0, "", 10},
    {"event shadow byte", Op::ReadInt, 9100035, 0, "", 200},
    {"event not on map", Op::ReadInt, 9100040, 0, "", 0},
    {"event graphic not integer", Op::IsInt, 9100039, 0, "", 0},
    {"event graphic", Op::ReadString, 9100039, 0, "", 0, "ev.png"},
    {"event graphic write", Op::WriteString, 9100039, 0, "new.png", 0, "new.png"},
    {"event other field as string", Op::ReadString, 9100038, 0, "", 0, kError},
    {"event info last id", Op::ReadInt, 9179999, 0, "", 0},
    // Hero and party.
    {"hero x in tiles", Op::ReadInt, 9180000, 0, "", 2},
    {"party member beyond", Op::ReadInt, 9180020, 0, "", -1},
    {"hero odd direction", Op::WriteInt, 9180006, 3, "", 2},
    {"member eight directions", Op::WriteInt, 9180016, 12, "", 9},
    {"member five", Op::WriteInt, 9180016, 5, "", 2},
    // The running map event's ids, not rebased.
    {"running event reads 0", Op::ReadInt, 9190000, 0, "", 0},
    {"running event graphic", Op::IsInt, 9190009, 0, "", 0},
    {"running event string refused", Op::WriteString, 9199999, 0, "a", 0, kError, Refused(9199999, "a")},
    {"empty 9200000", Op::ReadInt, 9200000, 0, "", 0},
    {"empty 9899999", Op::ReadInt, 9899999, 0, "", 0},
    // System strings.
    {"system string not integer", Op::IsInt, 9900000, 0, "", 0},
    {"system string reads 0", Op::ReadInt, 9900051, 0, "", 0},
    {"system string write", Op::WriteString, 9900051, 0, "free", 0, "free"},
    {"system string last id", Op::ReadString, 9999999, 0, "", 0, ""},
    {"empty 10000000", Op::ReadInt, 10000000, 0, "", 0},
    {"empty 14999999", Op::ReadInt, 14999999, 0, "", 0},
    // Common-event self variables (three common events).
    {"common integer slot", Op::WriteInt, 15000203, 8, "", 8},
    {"common integer slot 99", Op::WriteInt, 15000299, 9, "", 9},
    {"common string slot integer write", Op::WriteInt, 15000207, 1, "", 0, "",
     Report(kMsgIntegerIntoCommonSelfString, "15000207")},
    {"common integer slot string write", Op::WriteString, 15000203, 0, "x", 0, kError,
     Report(kMsgStringIntoCommonSelfInteger, Fill(kMsgStorageLocation, 15000203))},
    {"common slot 10 string write", Op::WriteString, 15000210, 0, "x", 0, kError,
     Report(kMsgStringIntoCommonSelfInteger, Fill(kMsgStorageLocation, 15000210))},
    {"common string slot", Op::WriteString, 15000207, 0, "x", 0, "x"},
    {"common string slot reads 0", Op::ReadInt, 15000207, 0, "", 0},
    {"common beyond the events ignored", Op::WriteInt, 15999999, 1, "", 0},
    {"common string grows", Op::WriteString, 15999909, 0, "far", 0, "far"},
    {"common string beyond", Op::ReadString, 15999905, 0, "", 0, ""},
    {"empty 16000000", Op::ReadInt, 16000000, 0, "", 0},
    {"empty 999999999", Op::ReadInt, 999999999, 0, "", 0},
    // Databases: items 0..9 integers, 10..19 strings.
    {"DataBase cell", Op::ReadInt, 1002000304, 0, "", 77},
    {"DataBase integer item", Op::IsInt, 1002000304, 0, "", 1},
    {"DataBase string item", Op::IsInt, 1002000310, 0, "", 0},
    {"DataBase write grows", Op::WriteInt, 1002004001, 5, "", 5},
    {"DataBase integer into string item", Op::WriteInt, 1002000310, 1, "", 0, "",
     Report(kMsgStringVarIntoUserDbVariable, Fill(kMsgStorageLocation, 1002000310)), 0},
    {"DataBase string", Op::WriteString, 1002000310, 0, "s", 0, "s"},
    {"DataBase string into integer item", Op::WriteString, 1002000301, 0, "s", 0, kError,
     Report(kMsgStringIntoUserDbVariable, Fill(kMsgStorageLocation, 1002000301))},
    {"CDataBase write grows", Op::WriteInt, 1102004000, 6, "", 6},
    {"CDataBase refused", Op::WriteInt, 1102000310, 1, "", 0, "",
     Report(kMsgStringVarIntoChangeableDbVariable, Fill(kMsgStorageLocation, 1102000310)), 0},
    {"SysDataBase cell", Op::WriteInt, 1314009900, 5, "", 5},
    {"SysDataBase refused", Op::WriteString, 1314009901, 0, "s", 0, kError,
     Report(kMsgStringIntoSystemDbVariable, Fill(kMsgStorageLocation, 1314009901))},
    // The two ranges without a database.
    {"invalid target", Op::WriteInt, 1200000005, 1, "", 0, "",
     Report(Fill(kMsgStorageValueCannotAssign, 1200000005, 1))},
    {"invalid target is integer", Op::IsInt, 1299999999, 0, "", 1},
    {"above the databases", Op::ReadInt, 1400000000, 0, "", 0},
    {"largest id", Op::WriteInt, INT_MAX, 2, "", 0, "", Report(Fill(kMsgStorageValueCannotAssign, INT_MAX, 2))},
    {"invalid target string refused", Op::WriteString, 1250000000, 0, "a", 0, kError, Refused(1250000000, "a")},
};

class AddressSpace : public ::testing::TestWithParam<Row> {};

// Each row gets its own StoreFixture, so no row sees another row's writes or reports.
TEST_P(AddressSpace, EachRangeReadsWritesAndRefusesAsItShould) {
    const Row& row = GetParam();
    StoreFixture fixture;
    VariableStore& store = fixture.store();
    // The setup runs before the operation so that the operation sees the state it prepared.
    if (row.setup) row.setup(fixture);
    switch (row.op) {
    case Op::IsInt:
        EXPECT_EQ(store.IsIntegerId(row.id) ? 1 : 0, row.expectInt);
        break;
    case Op::ReadInt:
        EXPECT_EQ(store.ReadInt(row.id), row.expectInt);
        break;
    case Op::WriteInt:
        store.WriteInt(row.id, row.value);
        // Reading at readId lets a row check that a write landed on a different id, or that it did
        // nothing.
        EXPECT_EQ(store.ReadInt(row.readId == INT_MIN ? row.id : row.readId), row.expectInt);
        break;
    case Op::ReadString:
        EXPECT_EQ(store.ReadString(row.id), row.expectText);
        break;
    case Op::WriteString:
        store.WriteString(row.id, row.text);
        // Rows whose write goes to a range with nothing to read back leave expectText null, and
        // the read is skipped.
        if (row.expectText) {
            EXPECT_EQ(store.ReadString(row.id), row.expectText);
        }
        break;
    }
    // With no report expected, any report is a failure, and the first one is printed to show what
    // was raised.
    if (row.report.empty()) {
        EXPECT_TRUE(fixture.reports().empty()) << fixture.reports().front();
    } else {
        std::string expected = row.report;
        // The report embeds the script location, which is only known at run time, so "@" in the
        // expected text is replaced by it here.
        expected.replace(expected.find('@'), 1, FormatErrorLocation());
        // ASSERT stops here, because indexing reports[0] after a wrong count would be meaningless.
        ASSERT_EQ(fixture.reports().size(), 1u);
        EXPECT_EQ(fixture.reports()[0], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(VariableStore, AddressSpace, ::testing::ValuesIn(kRows));

TEST(VariableStoreGrowth, SelfVariableWriteCreatesEveryLevelUpToTheSlot) {
    StoreFixture f;
    // 1000127 is slot 7 of event 12 (12 * 10 + 7) on map 5, given by the last argument.
    f.store().WriteInt(1000000 + 12 * 10 + 7, 9, nullptr, 5);
    const auto& maps = f.store().selfVariables();
    // Maps 0 to 5 exist (6), map 5 has events 0 to 12 (13) and event 12 has slots 0 to 7 (8),
    // while map 4 stays empty.
    ASSERT_EQ(maps.size(), 6u);
    ASSERT_EQ(maps[5].size(), 13u);
    EXPECT_EQ(maps[5][12].size(), 8u);
    EXPECT_TRUE(maps[4].empty());
    EXPECT_EQ(f.store().ReadInt(1000127, 0, nullptr, 5), 9);
    // The same id on map 4 reads 0, so each map keeps its own slots.
    EXPECT_EQ(f.store().ReadInt(1000127, 0, nullptr, 4), 0);
}

TEST(VariableStoreGrowth, DatabaseReadsGrowOnlyTheLiveVariableDatabase) {
    StoreFixture f;
    // Data 40 of type 2 is past the 10 entries, and the read is reported.
    f.store().ReadInt(1002004000);
    EXPECT_EQ(f.dataBase.GetDataCount(2), 10); // reading "DataBase" never grows it...
    EXPECT_EQ(f.reports().size(), 1u);         // ...and the database reports the read itself
    DatabaseReadError = 0;
    f.store().ReadInt(1102004000);
    // The changeable database grows to reach data 40, so it now holds 41 entries.
    EXPECT_EQ(f.cDataBase.GetDataCount(2), 41);
    Database snapshot = test::MakeDatabase(kDatabaseKindVariable, 5, 10);
    // A snapshot passed in is read without growing it, and the out-of-range read raises the second
    // report.
    f.store().ReadInt(1102004500, 0, &snapshot);
    EXPECT_EQ(snapshot.GetDataCount(2), 10); // a given copy is read as it stands...
    f.store().WriteInt(1102004500, 3, &snapshot);
    // Writing data 45 grows the snapshot to 46 entries while the live changeable database keeps
    // 41.
    EXPECT_EQ(snapshot.GetDataCount(2), 46); // ...but writes grow it
    EXPECT_EQ(snapshot.ReadInt(2, 45, 0), 3);
    EXPECT_EQ(f.cDataBase.GetDataCount(2), 41);
    EXPECT_EQ(f.reports().size(), 2u);
    // DatabaseReadError is a global, so the test clears it before ending to leave it at 0 for the
    // tests after it.
    DatabaseReadError = 0;
}

TEST(VariableStoreGrowth, SetsStayEmptyWithoutEnoughSystemDatabaseTypes) {
    StoreFixture f;
    Database small = test::MakeDatabase(kDatabaseKindSystem, 15, 100);
    // With only 15 system types the store cannot size the normal set, so it stays empty and the
    // first write reports a size of 1.
    f.store().Resize(3, &small);
    f.store().WriteInt(2000000, 1);
    ASSERT_EQ(f.reports().size(), 1u);
    EXPECT_NE(f.reports()[0].find(Fill(kMsgNormalVariableTooSmall, 1)), std::string::npos);
    // A type without data gives its set no entries.
    Database gaps = test::MakeDatabase(kDatabaseKindSystem, 24, 10);
    gaps.types[14].records.clear(); // a type without data
    // Resizing with type 14 emptied leaves set 0 empty, while set 1 still gets 10 entries.
    f.store().Resize(3, &gaps);
    EXPECT_TRUE(f.store().variableSet(0).empty());
    EXPECT_EQ(f.store().variableSet(1).size(), 10u);
}

TEST(VariableStoreMapOverride, AppliesToOneCallOnly) {
    StoreFixture f;
    // The map number 4 applies only to this write.
    f.store().WriteInt(1000030, 11, nullptr, 4);
    // A string read in between changes nothing: no override is left behind for the next caller.
    f.store().ReadString(3000000);
    // Without an override the current map, 1, is used, and it has nothing at this id.
    EXPECT_EQ(f.store().ReadInt(1000030), 0); // the current map (1)
    EXPECT_EQ(f.store().ReadInt(1000030, 0, nullptr, 4), 11);
}

TEST(VariableStoreMapOverride, NoMapReadsZeroAndDropsWrites) {
    StoreFixture f;
    // A map number of -1 means no map: writes to self variables are dropped and reads give 0.
    f.map.mapNumber = -1;
    f.store().WriteInt(1000030, 11);
    EXPECT_TRUE(f.store().selfVariables().empty());
    EXPECT_EQ(f.store().ReadInt(1000030), 0);
    // With no map state, character ids read 0 for an event and -1 for the hero.
    f.runtime.links.mapState = nullptr;
    EXPECT_EQ(f.store().ReadInt(1000030), 0);
    EXPECT_EQ(f.store().ReadInt(9100030), 0); // no map: no event either
    EXPECT_EQ(f.store().ReadInt(9180000), -1);
}

TEST(VariableStoreCharacters, WritesMoveTheCharacterAndMirrorShadows) {
    StoreFixture f;
    // Tile coordinates are stored doubled, so x 7 becomes 14.
    f.store().WriteInt(9100030, 7);       // x in tiles
    f.store().WriteInt(9100031, INT_MAX); // doubled without overflow
    f.store().WriteInt(9100034, 12);
    // Only the low byte is kept: 0x1FF is stored as 0xFF.
    f.store().WriteInt(9100035, 0x1FF);
    EXPECT_EQ(f.map.events[3].x, 14);
    EXPECT_EQ(f.map.events[3].y, INT_MAX);
    EXPECT_EQ(f.map.events[3].height, 12);
    EXPECT_EQ(f.map.events[3].extraByte, 0xFF);
    // The hero's byte gets 300 % 256 = 44 while system value 36 keeps the whole 300.
    f.store().WriteInt(9180005, 300); // the hero: its byte and system value 36
    EXPECT_EQ(f.map.hero.extraByte, 300 % 256);
    EXPECT_EQ(f.store().ReadInt(9000036), 300);
    f.map.party[0].hasExtraByte = false;
    // A member without the byte keeps it at 0 and reads back 0, but system value 87 still holds
    // -2.
    f.store().WriteInt(9180015, -2); // member 1 without a byte: only system value 87
    EXPECT_EQ(f.map.party[0].extraByte, 0);
    EXPECT_EQ(f.store().ReadInt(9000087), -2);
    EXPECT_EQ(f.store().ReadInt(9180015), 0);
    EXPECT_EQ(f.runtime.gameSystem.reloadEventGraphics, 0);
    // Changing a graphic moves reloadEventGraphics from 0 to 1 so the graphics are loaded again.
    f.store().WriteString(9180009, "h2.png");
    EXPECT_EQ(f.map.hero.graphic, "h2.png");
    EXPECT_EQ(f.runtime.gameSystem.reloadEventGraphics, 1);
    EXPECT_TRUE(f.reports().empty());
}

TEST(VariableStorePointers, ResolveOnlyFixedCellsAndTellWhenToResolveAgain) {
    StoreFixture f;
    VariableStore& store = f.store();
    // Only cells at a fixed place resolve: normal variable 99 is inside the set of 100, while
    // index 100 gives null.
    int32_t* normal = store.ResolvePointer(2000099, -1);
    ASSERT_NE(normal, nullptr);
    *normal = 42;
    EXPECT_EQ(store.ReadInt(2000099), 42);
    EXPECT_EQ(store.ResolvePointer(2000100, -1), nullptr);
    EXPECT_EQ(store.ResolvePointer(1600003, -1), nullptr); // no common event given
    // The running-common ids need a common event that exists: none given, common slot ids, a
    // string slot and event 3 of three all give null.
    EXPECT_EQ(store.ResolvePointer(15000003, 2), nullptr);
    EXPECT_EQ(store.ResolvePointer(1600007, 2), nullptr);
    EXPECT_EQ(store.ResolvePointer(1600003, 3), nullptr); // only three common events
    // 1600003 with common event 2 points at the same cell as 15000203.
    int32_t* own = store.ResolvePointer(1600003, 2);
    ASSERT_NE(own, nullptr);
    *own = 5;
    EXPECT_EQ(store.ReadInt(15000203), 5);
    // A database integer cell resolves to the database's own cell, but a string item and a cell
    // that would need growth give null.
    EXPECT_EQ(store.ResolvePointer(1002000304, -1), f.dataBase.FindIntCell(2, 3, 4));
    EXPECT_EQ(store.ResolvePointer(1002000310, -1), nullptr); // a string item
    EXPECT_EQ(store.ResolvePointer(1002009900, -1), nullptr); // nothing grows

    // Adding a common event moves the store's storage, which changes the generation, so pointers
    // resolved before must be resolved again.
    const uint64_t storeGeneration = store.GetStorageGeneration();
    store.AddCommonEvent();
    EXPECT_NE(store.GetStorageGeneration(), storeGeneration);
    EXPECT_EQ(store.ReadInt(15000203), 5); // the value moved with its storage
    // Common event 3 now exists, so its id resolves.
    EXPECT_NE(store.ResolvePointer(1600003, 3), nullptr);
    const uint64_t databaseGeneration = f.dataBase.storageGeneration.Value();
    // A write that grows the database changes that database's own generation counter.
    store.WriteInt(1002005000, 1);
    EXPECT_NE(f.dataBase.storageGeneration.Value(), databaseGeneration);
}

// The live store and a snapshot's store, each with its own SystemState.
struct StatePair {
    SystemState state;
    // Each store is built on the address of its own pair's state.
    VariableStore store{&state, 2, nullptr};
};

TEST(VariableStoreCopy, AssigningAPairKeepsEachStoreOnItsOwnSystemState) {
    StoreFixture f;
    StatePair live, snapshot;
    live.store.WriteString(3000002, "kept");
    // The write reports because slot 105 of common event 1 is a string slot; the test only needs
    // the store to have been used.
    live.store.WriteInt(15000105, 0); // reported: a string slot
    live.store.WriteInt(9000009, 33);
    // After assigning the pair, each store must still point at its own pair's state, not the
    // source's.
    snapshot = live;
    EXPECT_EQ(snapshot.store.systemState(), &snapshot.state);
    EXPECT_EQ(live.store.systemState(), &live.state);
    EXPECT_EQ(snapshot.store.ReadString(3000002), "kept");
    EXPECT_EQ(snapshot.store.ReadInt(9000009), 33);
    // System value 9 is kept in SystemState::messageSpeed, so writes through each store land in
    // its own state.
    snapshot.store.WriteInt(9000009, 44);
    EXPECT_EQ(live.state.messageSpeed, 33);
    EXPECT_EQ(snapshot.state.messageSpeed, 44);
    // String variables are copied too, so changing the snapshot leaves the live value as it was.
    snapshot.store.WriteString(3000002, "changed");
    EXPECT_EQ(live.store.ReadString(3000002), "kept");
}

TEST(VariableStoreCopy, StoreWithoutSystemStateReadsZero) {
    StoreFixture f;
    // A store with no SystemState reads 0 for system values and an empty text for system strings,
    // and a write to a system value does not fail.
    VariableStore store(nullptr, 0, nullptr);
    EXPECT_EQ(store.ReadInt(9000009), 0);
    store.WriteInt(9000009, 5);
    EXPECT_EQ(store.ReadInt(9000115), 0);
    EXPECT_EQ(store.ReadString(9900026), "");
}

} // namespace
} // namespace tarn
