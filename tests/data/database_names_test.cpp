// Tests of range-tested database reads, name look-ups by name mode, and the name tables.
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

// Text that the string reads return when the cell cannot be read.
const std::string kError = "<<ERROR>>";

TEST(DatabaseReads, FallbackTable) {
    test::ReportRecorder recorder;
    // Sets the location that FormatErrorLocation turns into the detail of each report.
    ErrorLocation = {3, 7, 12};
    const std::string location = FormatErrorLocation();
    Database database;
    database.kind = kDatabaseKindUser;
    database.types.push_back(MakeDatabaseType({1000, 2000}, 2));
    database.definitions.push_back(MakeTypeDefinition("T", {"i", "s"}, {"a", "b"}, {42, 0}));
    // Data 1 gets -8 in its integer item 0 and "text" in its string item 1. Data 0 keeps its
    // defaults.
    database.WriteInt(0, 1, 0, -8);
    database.WriteString(0, 1, 1, "text");
    // The user database's display name, which every message below includes.
    const char* name = Translate(kMsgUserDb);

    struct Case {
        // Both data and item indexes are tested out of range on each side, as -1 and one past the
        // end.
        int32_t type, data, item;
        int32_t intValue;
        std::string stringValue;
        std::string message, detail, extra; // empty message: no report
    };
    const std::string noType5 = FormatText(Translate(kMsgDbReadMissingType), name, 5);
    const std::string noTypeMinus = FormatText(Translate(kMsgDbReadMissingType), name, -1);
    // Each case runs as an integer read and a string read. Reading an item as the other kind gives
    // 0 or kError with no report.
    const Case cases[] = {
        {0, 1, 0, -8, kError, "", "", ""}, // the other kind: no report
        {0, 1, 1, 0, "text", "", "", ""},
        {5, 0, 0, 0, kError, noType5, location, ""},
        {-1, 0, 0, 0, kError, noTypeMinus, location, ""},
        // A missing data gives the item's default to integer reads.
        {0, -1, 0, 42, kError, FormatText(Translate(kMsgDbReadMissingData), name, 0, -1), location, ""},
        {0, 2, 1, 0, kError, FormatText(Translate(kMsgDbReadMissingData), name, 0, 2), location, ""},
        {0, 0, -1, 0, kError, Translate(kMsgDbReadMissingItem),
         FormatText(Translate(kMsgDbReadPlace), name, 0, 0, -1, 2), location},
        {0, 0, 2, 0, kError, Translate(kMsgDbReadMissingItem), FormatText(Translate(kMsgDbReadPlace), name, 0, 0, 2, 2),
         location},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "," << c.data << "," << c.item);
        for (bool asString : {false, true}) {
            recorder.reports.clear();
            // Reset before every read; a read that reports sets it to 1.
            DatabaseReadError = 0;
            // Sentinels show whether the read wrote through the out pointer.
            int32_t outInt = 123;
            std::string outText = "untouched";
            if (asString) {
                EXPECT_EQ(database.ReadString(c.type, c.data, c.item, &outText), c.stringValue);
                // The out text is written only when the read found a string cell.
                EXPECT_EQ(outText, c.stringValue == kError ? "untouched" : c.stringValue);
            } else {
                // The out integer is written only for a read that found integer item 0 without a
                // report. An out-of-range data still returns the default 42 but leaves 123.
                const bool cell = c.message.empty() && c.item == 0;
                EXPECT_EQ(database.ReadInt(c.type, c.data, c.item, &outInt), c.intValue);
                EXPECT_EQ(outInt, cell ? c.intValue : 123);
            }
            EXPECT_EQ(DatabaseReadError, c.message.empty() ? 0 : 1);
            if (c.message.empty()) {
                EXPECT_TRUE(recorder.reports.empty());
            } else {
                ASSERT_EQ(recorder.reports.size(), 1u);
                EXPECT_EQ(recorder.reports[0].message, c.message);
                EXPECT_EQ(recorder.reports[0].detail, c.detail);
                EXPECT_EQ(recorder.reports[0].extra, c.extra);
            }
        }
    }
    // An item code whose slot lies beyond the record reads as the other kind does.
    database.types[0].itemCodes[0] = 1004;
    // The read returns 0 and sets no error, just like reading a string item as an integer.
    DatabaseReadError = 0;
    EXPECT_EQ(database.ReadInt(0, 1, 0), 0);
    EXPECT_EQ(DatabaseReadError, 0);
    // Clear the location so later tests format no stale place.
    ErrorLocation = {};

    // Kind 7 matches no database, so DisplayName falls back to a fixed text.
    const std::pair<int32_t, std::string> names[] = {
        {kDatabaseKindVariable, Translate(kMsgChangeableDb)},
        {kDatabaseKindSystem, Translate(kMsgSystemDb)},
        {7, "Error DB"},
    };
    for (const auto& [kind, text] : names) {
        database.kind = kind;
        EXPECT_EQ(database.DisplayName(), text);
    }
}

// A system and a user database, each linked to both, so that name modes 10000 and up can reach
// system types and 20000 and up can reach user types.
class DatabaseNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_.kind = kDatabaseKindSystem;
        user_.kind = kDatabaseKindUser;
        for (Database* database : {&system_, &user_}) {
            database->linkSystem = &system_;
            database->linkUser = &user_;
        }
    }
    // One type with a single item, data names from dataNames and one data per name. The item is a
    // string unless codes says otherwise.
    static void AddType(Database& database, int32_t mode, std::vector<std::string> dataNames,
                        std::vector<int32_t> codes = {2000}) {
        const int32_t count = static_cast<int32_t>(dataNames.size());
        database.types.push_back(MakeDatabaseType(std::move(codes), count, mode));
        database.definitions.push_back(MakeTypeDefinition("T", {"item"}, std::move(dataNames)));
    }
    Database system_, user_;
};

TEST_F(DatabaseNameTest, NameModesAndChains) {
    const std::string noData = Translate(kMsgNoData);
    const std::string loop = Translate(kMsgLoopError);
    AddType(user_, 0, {"u0", "u1", "u2"});     // 0
    AddType(user_, 2, {"", "", ""});           // 1: names of type 0
    AddType(user_, 2, {"", "", "", ""});       // 2: names of type 0 too, one more data than it
    AddType(user_, 1, {"", ""}, {1000, 2000}); // 3: its first string
    AddType(user_, 10000, {"", "", ""});       // 4: system type 0, one more data than it
    AddType(user_, 10001, {""});               // 5: system type 1, which has the same mode
    AddType(user_, 10002, {""});               // 6: system type 2, which points back at this type
    AddType(user_, 5, {"own"});                // 7: no such mode
    AddType(user_, 0, {"only"}, {1000});       // 8: its records have no string
    // Mode 1 is set after the type is made. Its only item is an integer, so there is no first
    // string to name the data, and the name is empty.
    user_.types[8].nameMode = 1;
    // Data 1 of type 3 gets a first string; data 0 keeps an empty one. Mode 1 names each data from
    // that string.
    user_.WriteString(3, 1, 1, "from the cell");
    AddType(system_, 0, {"s0", "s1"});
    AddType(system_, 10001, {""});
    AddType(system_, 20006, {""});
    // System type 3 has a definition but no values, and its data name is still found.
    system_.definitions.push_back(MakeTypeDefinition("no values", {}, {"nv"})); // 3: a definition without values

    struct Case {
        const Database* database;
        int32_t type, data, depth;
        std::string name;
    };
    // depth is the number of chain steps already taken. Starting at 50 still resolves, but 51 is
    // reported as a loop.
    const Case cases[] = {
        {&user_, 0, 1, 0, "u1"},    {&user_, 0, 3, 0, noData},
        {&user_, 0, -1, 0, noData}, {&user_, 9, 0, 0, noData},
        {&user_, 0, 0, 51, loop},   {&user_, 0, 0, 50, "u0"},
        {&user_, 1, 2, 0, "u2"},    {&user_, 2, 2, 0, "u2"}, // two steps back over a type of mode 2
        {&user_, 2, 3, 0, noData},  {&user_, 3, 1, 0, "from the cell"},
        {&user_, 3, 0, 0, ""},      {&user_, 8, 0, 0, ""},
        {&user_, 4, 1, 0, "s1"},    {&user_, 4, 2, 0, noData}, // beyond the names of the other type
        {&user_, 5, 0, 0, noData},                             // equal modes stop the chain
        {&user_, 6, 0, 0, loop},                               // user 6 and system 2 name each other
        {&user_, 7, 0, 0, ""},      {&system_, 3, 0, 0, "nv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.database == &user_ ? "user " : "system ") << c.type << "," << c.data);
        // Every lookup goes through the linked pair, so a chain may cross between the two
        // databases.
        EXPECT_EQ(c.database->GetDataName(c.type, c.data, c.depth), c.name);
    }

    Database first;
    AddType(first, 2, {"x"});
    // Mode 2 on the first type has no earlier type to take names from.
    EXPECT_EQ(first.GetDataName(0, 0), noData); // mode 2 on type 0
    first.types[0].nameMode = 30000;
    // Mode 30000 gives an empty name, unlike the noData of missing data.
    EXPECT_EQ(first.GetDataName(0, 0), ""); // no link
}

TEST_F(DatabaseNameTest, TypeItemNamesAndKinds) {
    const std::string noData = Translate(kMsgNoData);
    // Three codes but two item names below, so item 2 has a kind but no name.
    AddType(user_, 0, {"a"}, {1000, 2000, 3000});
    user_.definitions[0].typeName = "Type";
    user_.definitions[0].itemNames = {"n0", "n1"};
    EXPECT_EQ(user_.GetTypeName(0), "Type");
    EXPECT_EQ(user_.GetTypeName(1), noData);
    EXPECT_EQ(user_.GetTypeName(-1), noData);
    EXPECT_EQ(user_.GetItemName(0, 1), "n1");
    EXPECT_EQ(user_.GetItemName(0, 2), noData); // a code without a name
    EXPECT_EQ(user_.GetItemName(0, -1), noData);
    EXPECT_EQ(user_.GetItemName(1, 0), noData);
    // The kind follows the code's thousands: 1000 gives 1 and 3000 gives 3. An item index past the
    // codes or a bad type gives -1.
    EXPECT_EQ(user_.GetItemKind(0, 0), 1);
    EXPECT_EQ(user_.GetItemKind(0, 2), 3);
    EXPECT_EQ(user_.GetItemKind(0, 3), -1);
    EXPECT_EQ(user_.GetItemKind(-1, 0), -1);
}

// LinkDatabases links all three globals to each other and fills name tables indexed 0 for the
// variable, 1 for the system and 2 for the user database. Each name maps to its lowest index.
TEST(DatabaseLink, NameTablesKeepTheLowestNumberPerDatabase) {
    Database& variable = TheVariableDatabase();
    Database& system = TheSystemDatabase();
    Database& user = TheUserDatabase();
    variable = Database();
    system = Database();
    user = Database();
    // Both system types are named "Same", and the table keeps type 0.
    system.types = {MakeDatabaseType({2000}, 1), MakeDatabaseType({2000}, 1)};
    system.definitions = {MakeTypeDefinition("Same", {"x"}, {"only"}), MakeTypeDefinition("Same", {"x"}, {"only"})};
    user.types = {MakeDatabaseType({2000}, 1), MakeDatabaseType({1000, 2000, 1001}, 4, 20000)};
    user.definitions = {MakeTypeDefinition("Other", {"x"}, {"linked"}),
                        MakeTypeDefinition("Same", {"dup", "s", "dup"}, {"n", "m", "n", "n"})};
    // The mode set at creation is cleared so that type 1 indexes its own names. Item "dup" keeps 0
    // over 2, and data "n" keeps 0 over 2 and 3.
    user.types[1].nameMode = 0;
    // Mode 10000 takes data names from system type 0, which has one name for two data, so data 1
    // is indexed under the noData text.
    variable.types = {MakeDatabaseType({2000}, 2, 10000)};
    variable.definitions = {MakeTypeDefinition("V", {"x"}, {"", ""})};

    LinkDatabases();
    for (Database* database : {&variable, &system, &user}) {
        EXPECT_EQ(database->linkSystem, &system);
        EXPECT_EQ(database->linkUser, &user);
        EXPECT_EQ(database->linkVariable, &variable);
    }
    EXPECT_EQ(DatabaseTypeNameIndex[0], (NameIndexMap{{"V", 0}}));
    EXPECT_EQ(DatabaseTypeNameIndex[1], (NameIndexMap{{"Same", 0}}));
    EXPECT_EQ(DatabaseTypeNameIndex[2], (NameIndexMap{{"Other", 0}, {"Same", 1}}));
    EXPECT_EQ(DatabaseDataNameIndex[2][1], (NameIndexMap{{"n", 0}, {"m", 1}}));
    EXPECT_EQ(DatabaseItemNameIndex[2][1], (NameIndexMap{{"dup", 0}, {"s", 1}}));
    // Names found through the type's name mode: data 1 has no name in system type 0.
    EXPECT_EQ(DatabaseDataNameIndex[0][0], (NameIndexMap{{"only", 0}, {Translate(kMsgNoData), 1}}));

    // Reset the globals so the next test starts unlinked and empty.
    variable = Database();
    system = Database();
    user = Database();
}

} // namespace
} // namespace tarn
