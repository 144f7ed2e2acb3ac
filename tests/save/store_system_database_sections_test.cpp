// The save sections of the variable store, the system state and the variable database: round trips,
// older versions, sizing to the running game and hostile counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data/random.h"
#include "presentation/stored_byte_codes.h"
#include "save_fixture.h"
#include "section_bytes.h"
#include "events/store_fakes.h"
#include "platform/system/process.h"
#include "support/database_writer.h"

namespace tarn {
namespace {

// An old-form stored code (op 5 without its length byte) that files before 125 hold.
const std::string kOldCode = std::string("a\x01\x05", 3) + "b";
// Shift-JIS: a character whose trail byte is a backslash, then a plain backslash.
const std::string kTrailBackslash = "\x95\x5C\\x";

using test::Bytes;

class SectionTest : public ::testing::Test, public test::SaveFixture {
protected:
    // Types 14 and 15 of the system database get 1000 and 100 data, the counts that FreshStore's
    // stores are sized from.
    SectionTest() {
        runtime.commonEventList.Resize(3);
        sysDataBase_.SetDataCount(14, 1000);
        sysDataBase_.SetDataCount(15, 100);
    }
    // Written and Reading wrap the shared helpers; both act on the one global save buffer, so each
    // Reading replaces the bytes of the one before.
    template <class Write> std::vector<uint8_t> Written(Write write) { return test::WrittenSection(write); }
    SaveBuffer& Reading(std::vector<uint8_t> bytes, int16_t version = kSaveFormatVersion) {
        return test::SectionToRead(std::move(bytes), version);
    }
    // Normal variables 0..999, spare set 1 of 100, the others 10.
    VariableStore FreshStore() {
        return VariableStore(&runtime.systemState, runtime.commonEventList.size(), &sysDataBase_);
    }

    Database sysDataBase_ = test::MakeDatabase(kDatabaseKindSystem, 25, 10);
    // Declared last, versionScope_ is destroyed first; it restores the format version and releases
    // the buffer after each test, so a version set by Reading does not reach the next test.
    test::SectionVersionScope versionScope_;
};

// --- Variable store ---

TEST_F(SectionTest, StoreRoundTripsEdgeValuesAndCutsLongTexts) {
    VariableStore store = FreshStore();
    store.WriteInt(1000000 + 3 * 10 + 2, -7, nullptr, 4); // map 4, event 3, slot 2
    store.WriteInt(2000000 + 999, INT32_MIN);
    store.WriteInt(2000000, INT32_MAX);
    store.WriteString(3000000, kTrailBackslash);
    // 40000 bytes is past the 32000-byte cap on stored texts.
    store.WriteString(3000002, std::string(40000, 'z'));
    store.WriteInt(15000000 + 2 * 100 + 99, 5); // common 2, slot 99
    store.WriteString(15000000 + 1 * 100 + 9, kTrailBackslash);
    const std::vector<uint8_t> bytes = Written([&] { store.WriteSave(TheSaveBuffer()); });
    // The cut text is stored as its first 32000 bytes with the length 32001.
    const std::string cutLength("\x01\x7D\x00\x00", 4);
    // 32001 is 0x7D01, so its little-endian Int32 is 01 7D 00 00; the length counts the
    // terminating zero, as Text32 does.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), cutLength.begin(), cutLength.end()), bytes.end());

    VariableStore read = FreshStore();
    ASSERT_TRUE(read.ReadSave(Reading(bytes), false));
    // Zero bytes left shows the reader consumed exactly what the writer produced.
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_EQ(read.ReadInt(1000000 + 3 * 10 + 2, 0, nullptr, 4), -7);
    EXPECT_EQ(read.ReadInt(2000000 + 999), INT32_MIN);
    EXPECT_EQ(read.ReadInt(2000000), INT32_MAX);
    EXPECT_EQ(read.ReadString(3000000), kTrailBackslash);
    // Slot 3000001 was never written and reads back empty.
    EXPECT_EQ(read.ReadString(3000001), "");
    EXPECT_EQ(read.ReadString(3000002), std::string(32000, 'z'));
    EXPECT_EQ(read.ReadInt(15000000 + 2 * 100 + 99), 5);
    EXPECT_EQ(read.ReadString(15000000 + 1 * 100 + 9), kTrailBackslash);
    // Comparing the whole self-variable and common lists catches stray values in slots that are
    // not checked one by one.
    EXPECT_EQ(read.selfVariables(), store.selfVariables());
    EXPECT_EQ(read.commonSelfInts(), store.commonSelfInts());
}

TEST_F(SectionTest, StoreReadSizesToTheRunningGame) {
    VariableStore read = FreshStore();
    for (int i = 0; i < 100; ++i)
        read.WriteString(3000000 + i, "old");
    read.WriteInt(2000000 + 99, 9); // the normal set holds 100 values
    read.WriteInt(2100000 + 4, 9);  // spare set 1, which the file lacks
    // One map, one set of 20 values, 50 strings, one common event of the game's three.
    Bytes b;
    // A leading value, then one map with one event whose two self values are 11 and 12; the last
    // check reads the 12 back from that event's slot 1.
    b.I32(1234).I32(1).I32(1).U8(2).I32(11).I32(12);
    b.I32(1).I32(20).Repeat(20, 3);
    b.I32(50);
    for (int i = 0; i < 50; ++i)
        b.Text32("s");
    // Common ints: one common event with three slots of 8, so 15000000+2 reads 8 and 15000000+3
    // reads 0.
    b.I32(1).U8(3).Repeat(3, 8);
    // Common strings: a count of five, so the texts fill string slots 5 to 9 and the fifth, "cs",
    // is read at 15000000+9.
    b.I32(1).U8(5).Text32("").Text32("").Text32("").Text32("").Text32("cs");
    ASSERT_TRUE(read.ReadSave(Reading(b.data), false));
    // The normal set keeps the 1000 slots the database gives; values past the file's 20, such as
    // slot 99's 9, are cleared to 0.
    EXPECT_EQ(read.variableSet(0).size(), 1000u); // never shrinks
    EXPECT_EQ(read.ReadInt(2000000 + 19), 3);
    EXPECT_EQ(read.ReadInt(2000000 + 99), 0);
    // Spare set 1 is absent from the file and is cleared too.
    EXPECT_EQ(read.ReadInt(2100000 + 4), 0);
    EXPECT_EQ(read.ReadString(3000000 + 49), "s");
    EXPECT_EQ(read.ReadString(3000000 + 50), "");
    // The string list keeps the game's 100 slots, and slots 50 to 99 lose their "old" text.
    EXPECT_EQ(read.stringVariables().size(), 100u);
    // Common events the file lacks get their fresh slots; a shorter stored list clears the rest.
    ASSERT_EQ(read.commonSelfInts().size(), 3u);
    EXPECT_EQ(read.ReadInt(15000000 + 2), 8);
    EXPECT_EQ(read.ReadInt(15000000 + 3), 0);
    // 15000000+200 is common 2, which the file does not hold, so it reads 0 from its fresh slots.
    EXPECT_EQ(read.ReadInt(15000000 + 200), 0);
    ASSERT_EQ(read.commonSelfStrings().size(), 3u);
    EXPECT_EQ(read.commonSelfStrings()[2].size(), 5u);
    EXPECT_EQ(read.ReadString(15000000 + 9), "cs");
    EXPECT_EQ(read.ReadInt(1000000 + 1, 0, nullptr, 0), 12);
}

TEST_F(SectionTest, StoreStringsByVersion) {
    struct Case {
        int16_t version;
        bool sixteenBit;
        bool widened;
    };
    // Version 110 stores texts with a 16-bit length and later versions with 32 bits; files before
    // 125 get old-form codes widened, so 124 widens and 125 does not.
    for (const Case c : {Case{110, true, true}, Case{111, false, true}, Case{124, false, true}, Case{125, false, false}}) {
        Bytes b;
        // A leading value, no maps, no sets, then one string variable.
        b.I32(1).I32(0).I32(0).I32(1);
        c.sixteenBit ? b.Text16(kOldCode) : b.Text32(kOldCode);
        // One common with no int slots, then one common with one string, which is read back at
        // 15000000+5.
        b.I32(1).U8(0).I32(1).U8(1);
        c.sixteenBit ? b.Text16(kOldCode) : b.Text32(kOldCode);
        VariableStore read = FreshStore();
        ASSERT_TRUE(read.ReadSave(Reading(b.data, c.version), false)) << c.version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), 0u) << c.version;
        const std::string expected = c.widened ? WidenMessageCodes(kOldCode) : kOldCode;
        // Widening must actually change kOldCode, or the widened cases would pass without proving
        // anything.
        ASSERT_NE(WidenMessageCodes(kOldCode), kOldCode);
        EXPECT_EQ(read.ReadString(3000000), expected) << c.version;
        EXPECT_EQ(read.ReadString(15000000 + 5), expected) << c.version;
    }
}

TEST_F(SectionTest, StoreLiveReadContinuesTheRandomSequence) {
    VariableStore store = FreshStore();
    // After seeding with 4242, the store image carries the generator state, and next is the step
    // that follows it. Reseeding to 99 tells the two reads apart: a non-live read leaves 99 in
    // place, and a live read restores the saved state.
    NextRandom(RandomSet, 4242);
    const std::vector<uint8_t> bytes = Written([&] { store.WriteSave(TheSaveBuffer()); });
    const int32_t next = NextRandom(RandomStep, 0);
    NextRandom(RandomSet, 99);
    ASSERT_TRUE(FreshStore().ReadSave(Reading(bytes), false));
    EXPECT_EQ(NextRandom(RandomRead, 0), 99);
    ASSERT_TRUE(FreshStore().ReadSave(Reading(bytes), true));
    EXPECT_EQ(NextRandom(RandomStep, 0), next);
}

TEST_F(SectionTest, StoreHostileCountsFailCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool shortRead;
    };
    // Negative counts are refused without a short read, while huge counts and a negative text
    // length fail by running out of bytes. The 10001-commons case fails without a short read even
    // though 12000 bytes of zeros follow.
    const std::vector<Case> cases = {
        {"negative maps", Bytes().I32(0).I32(-1), false},
        {"huge maps", Bytes().I32(0).I32(INT32_MAX), true},
        {"negative events", Bytes().I32(0).I32(1).I32(-5), false},
        {"negative set length", Bytes().I32(0).I32(0).I32(1).I32(-1), false},
        {"huge set length", Bytes().I32(0).I32(0).I32(1).I32(0x20000000), true},
        {"huge string count", Bytes().I32(0).I32(0).I32(0).I32(0x40000000), true},
        {"negative text length", Bytes().I32(0).I32(0).I32(0).I32(1).I32(-3), true},
        {"commons over 10000", Bytes().I32(0).I32(0).I32(0).I32(0).I32(10001).Repeat(3000, 0), false},
        {"negative commons", Bytes().I32(0).I32(0).I32(0).I32(0).I32(-1), false},
        {"cut in a common", Bytes().I32(0).I32(0).I32(0).I32(0).I32(1).U8(100).I32(1), true},
    };
    for (const Case& c : cases) {
        VariableStore read = FreshStore();
        EXPECT_FALSE(read.ReadSave(Reading(c.bytes.data), false)) << c.what;
        // ShortRead separates a failure from running out of bytes from a count that was refused
        // outright.
        EXPECT_EQ(TheSaveBuffer().ShortRead(), c.shortRead) << c.what;
    }
}

// --- System state ---

TEST_F(SectionTest, SystemStateRoundTripsAndWritesItsRules) {
    // With sound lists of 20, 10 and 5 entries, keptBgm 19 reads back as stored while keptBgs 10
    // reads back as -3.
    runtime.gameSystem.soundListSizes = {20, 10, 5};
    SystemState state;
    state.keptBgm = 19;
    state.keptBgs = 10; // a number registered at run time
    // Three key codes, then three pad masks; the image interleaves them as (301,1), (302,2),
    // (303,4).
    state.keyConfig = {301, 302, 303, 1, 2, 4};
    state.drawSpeedMode = 2;
    state.messagePrefix = kTrailBackslash;
    state.panoramaFile = "pano.png";
    state.spareSystemStrings[2] = "spare";
    state.characterCommandTexts = {"a", "", "c"};
    state.partyShadows = {1, 2, 3, 4, 5};
    state.tone = {1, 2, 3, -4, -5, -6, 7, 8, 9};
    state.flashFramesLeft = 7;
    state.heroShadow = -2;
    state.followerDistance = 3;
    state.tileDrawMode = 1;
    state.lineSpacing = 12;
    state.mouseCursorShown = 0;
    state.playSeconds = 3600;
    state.frameCount = 216000;
    const std::vector<uint8_t> bytes = Written([&] { state.WriteSave(TheSaveBuffer()); });
    // Row 29 pairs key and pad mask per button.
    const std::vector<uint8_t> keys = Bytes().I32(301).I32(1).I32(302).I32(2).I32(303).I32(4).data;
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), keys.begin(), keys.end()), bytes.end());

    SystemState read;
    // The reader presets draw speed 1 and four command texts. The draw speed is kept, and the
    // three stored texts replace only the first three, leaving "kept".
    read.drawSpeedMode = 1;
    read.characterCommandTexts = {"x", "y", "z", "kept"};
    ASSERT_TRUE(read.ReadSave(Reading(bytes), false));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_EQ(read.keptBgm, 19);
    EXPECT_EQ(read.keptBgs, -3);
    EXPECT_EQ(read.keyConfig, state.keyConfig);
    EXPECT_EQ(read.drawSpeedMode, 1); // the player's draw speed survives
    EXPECT_EQ(read.messagePrefix, kTrailBackslash);
    EXPECT_EQ(read.characterCommandTexts, (std::vector<std::string>{"a", "", "c", "kept"}));
    EXPECT_EQ(read.tone, state.tone);
    EXPECT_EQ(read.mouseCursorShown, 0);
    // Writing what was read gives the same bytes, but for the numbers that were stored as -3.
    read.keptBgs = 10;
    // These lines undo what the read kept from the reader's side (the draw speed, its factor and
    // the extra text), so the rewrite can match byte for byte.
    read.drawSpeedMode = 2;
    read.drawSpeedFactor = state.drawSpeedFactor;
    read.characterCommandTexts.pop_back();
    EXPECT_EQ(Written([&] { read.WriteSave(TheSaveBuffer()); }), bytes);
}

TEST_F(SectionTest, SystemStateRowsByVersion) {
    // Rows 1 to 20 (every version), as one block; then the rows each version adds.
    auto common = [](Bytes& b) {
        b.U8(0).U8(0).I32(77).I32(0).I32(4).I32(-1).I32(0).I32(2);
        b.Repeat(9, 1);
        for (int i = 0; i < 9 + 2 + 3 + 2; ++i)
            b.I16(5);
        b.Repeat(9, 6).U8(1).I16(3).I32(20).I32(6);
        for (int i = 0; i < 4; ++i)
            b.I16(-1);
        b.I32(50).I32(60).I32(70).U8(0);
    };
    struct Case {
        int16_t version;
    };
    // Each version must consume its whole image; fields a version lacks keep a fresh SystemState's
    // values, as the other branch of each check shows.
    for (int16_t version : {96, 97, 100, 101, 110, 124, 125}) {
        Bytes b;
        common(b);
        if (version <= 96) b.I32(999); // row 21
        b.I32(1);                      // scroll lock
        if (version >= 98) b.I32(2).I32(1);
        if (version >= 100) {
            b.I32(3).I32(30).U8(1);
            b.I32(2).Text32("h").Text32("p");
            b.I32(1).I32(4);
            b.Repeat(5, 9);
        }
        if (version >= 101) b.I32(111).I32(16).I32(112).I32(32).I32(113).I32(64);
        if (version >= 102) b.I16(4);
        if (version >= 103) b.Text16("pre").Text16("post");
        if (version >= 104) b.I32(500);
        if (version >= 106) b.I32(90).I32(80).I32(70);
        if (version >= 108) b.Text16("bgm").Repeat(3, 1).Text16("bgs").Repeat(3, 2);
        if (version >= 109) b.Text16(kOldCode).Text16("fog").U8(0);
        if (version >= 110) b.U8(0);
        if (version >= 119) b.Text16("").Text16(kOldCode).Text16("");
        if (version >= 121) b.I32(-8);
        if (version >= 122) b.I32(2);
        if (version >= 124) b.I32(1);
        SystemState read;
        ASSERT_TRUE(read.ReadSave(Reading(b.data, version), false)) << version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), 0u) << version;
        const SystemState fresh;
        EXPECT_EQ(read.playSeconds, 77) << version;
        EXPECT_EQ(read.scrollLock, 1) << version;
        const std::array<int32_t, 6> keys = {111, 112, 113, 16, 32, 64};
        // Keys and masks are stored interleaved: 111,16,112,32,113,64 becomes keyConfig
        // {111,112,113,16,32,64}.
        EXPECT_EQ(read.keyConfig, version >= 101 ? keys : fresh.keyConfig) << version;
        EXPECT_EQ(read.transitionDefaultFrames, version >= 100 ? 30 : fresh.transitionDefaultFrames) << version;
        EXPECT_EQ(read.partyShadows[0], version >= 100 ? 4 : -1) << version;
        EXPECT_EQ(read.bgmVolumeScale, version >= 106 ? 90 : 100) << version;
        // From 110 the stored 0 sets partyFollows, while earlier files leave it at 1.
        EXPECT_EQ(read.partyFollows, version >= 110 ? 0 : 1) << version;
        if (version >= 109) {
            EXPECT_EQ(read.panoramaFile, version < 125 ? WidenMessageCodes(kOldCode) : kOldCode) << version;
        }
        if (version >= 119) {
            EXPECT_EQ(read.spareSystemStrings[1], version < 125 ? WidenMessageCodes(kOldCode) : kOldCode) << version;
        }
        EXPECT_EQ(read.moveRouteAtOnce, version >= 124 ? 1 : 0) << version;
        // No version here stores the line spacing, so it stays fresh.
        EXPECT_EQ(read.lineSpacing, fresh.lineSpacing) << version;
    }
}

TEST_F(SectionTest, SystemStateCutAndHostileListsFail) {
    SystemState state;
    const std::vector<uint8_t> bytes = Written([&] { state.WriteSave(TheSaveBuffer()); });
    // Cuts at zero bytes, three bytes in, halfway and one byte short all fail as short reads.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        SystemState read;
        EXPECT_FALSE(read.ReadSave(Reading({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)}), false));
        EXPECT_TRUE(TheSaveBuffer().ShortRead());
    }
    // The count of row 26 sits right after rows 24 and 25.
    Bytes b;
    b.data.assign(bytes.begin(), bytes.end());
    // The terms add up to 183, the offset of row 26's count in the image of a default state.
    const size_t listAt = 2 + 4 * 6 + 36 + 18 + 4 + 6 + 4 + 36 + 1 + 2 + 8 + 8 + 12 + 1 + 4 + 8 + 9;
    for (int32_t count : {-1, INT32_MAX}) {
        std::memcpy(b.data.data() + listAt, &count, 4);
        SystemState read;
        EXPECT_FALSE(read.ReadSave(Reading(b.data), false)) << count;
        EXPECT_TRUE(TheSaveBuffer().ShortRead()) << count;
    }
    // Row 27's count follows row 26's empty list.
    ASSERT_TRUE(state.characterCommandTexts.empty());
    b.data.assign(bytes.begin(), bytes.end());
    for (int32_t count : {-1, INT32_MAX, 0x40000000}) {
        // Row 27's count is the next four bytes, at offset 187. Even 0x40000000 fails, and
        // partyShadows stays at its five entries.
        std::memcpy(b.data.data() + listAt + 4, &count, 4);
        SystemState read;
        EXPECT_FALSE(read.ReadSave(Reading(b.data), false)) << count;
        EXPECT_TRUE(TheSaveBuffer().ShortRead()) << count;
        EXPECT_EQ(read.partyShadows.size(), 5u) << count;
    }
}

// --- Variable database ---

class DatabaseSectionTest : public SectionTest {
protected:
    // DataFolder is set to "Data/" while the test runs. The destructor restores it and empties the
    // loaded item kinds, defaults and data counts, so one test's layouts do not reach the next.
    DatabaseSectionTest() {
        savedDataFolder_ = DataFolder;
        DataFolder = "Data/";
    }
    ~DatabaseSectionTest() override {
        DataFolder = savedDataFolder_;
        CDataBaseLoadedItemKinds.clear();
        CDataBaseLoadedItemDefaults.clear();
        CDataBaseLoadedDataCounts.clear();
    }
    // The game's "CDataBase" as it is now: files written, then loaded as the player loads them.
    void InstallGameDatabase(const Database& now) {
        // Empty system and base databases are written beside CDataBase before LoadAllDatabases
        // runs.
        const auto base = recorder.folder() / "Data/BasicData";
        std::filesystem::create_directories(base);
        test::WriteDatabaseFiles(base / "CDataBase", now);
        test::WriteDatabaseFiles(base / "SysDataBase", Database());
        test::WriteDatabaseFiles(base / "DataBase", Database());
        LoadAllDatabases(false);
    }
    static Database WithTypes(std::vector<DatabaseType> types, std::vector<DatabaseTypeDefinition> definitions) {
        Database database;
        database.types = std::move(types);
        database.definitions = std::move(definitions);
        return database;
    }
    std::vector<uint8_t> Saved(Database& database) {
        // Saved gives the image that Database::WriteSave makes through both writer passes.
        return Written([&] { database.WriteSave(); });
    }

    std::string savedDataFolder_;
};

TEST_F(DatabaseSectionTest, RoundTripAndTextsByVersion) {
    DatabaseType type = test::MakeDatabaseType({1000, 2000, 1001}, 2);
    type.records[0].ints = {INT32_MIN, 7};
    type.records[0].strings = {kTrailBackslash};
    type.records[1].strings = {kOldCode};
    Database saved = WithTypes({type, test::MakeDatabaseType({2000}, 1)},
                               {test::MakeTypeDefinition("A", {"i", "s", "j"}, {"d0", "d1"}),
                                test::MakeTypeDefinition("B", {"s"}, {"d0"})});
    InstallGameDatabase(saved);
    const std::vector<uint8_t> bytes = Saved(saved);
    // The image starts with the byte 111, as every hostile image below does.
    EXPECT_EQ(bytes[0], 111);
    // Version 124 widens old-form codes in texts, while 125 and 128 keep them.
    for (int16_t version : {124, 125, 128}) {
        Database read;
        Reading(bytes, version);
        ASSERT_TRUE(read.ReadSave()) << version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
        // The save-buffer switch is off again after a read.
        EXPECT_FALSE(UseSaveBuffer());
        ASSERT_EQ(read.GetTypeCount(), 2);
        EXPECT_EQ(read.types[0].itemCodes, (std::vector<int32_t>{1000, 2000, 1001}));
        // Item indexes follow itemCodes {1000, 2000, 1001}: indexes 0 and 2 are ints, filled in
        // order with INT32_MIN and 7, and index 1 is the string.
        EXPECT_EQ(read.ReadInt(0, 0, 0), INT32_MIN);
        EXPECT_EQ(read.ReadInt(0, 0, 2), 7);
        EXPECT_EQ(read.ReadString(0, 0, 1), kTrailBackslash);
        EXPECT_EQ(read.ReadString(0, 1, 1), version < 125 ? WidenMessageCodes(kOldCode) : kOldCode) << version;
        EXPECT_EQ(read.GetItemName(0, 2), "j");
    }
}

TEST_F(DatabaseSectionTest, AnOlderLayoutWidensToTheGamesLayout) {
    // Saved: type 0 with an integer and a string item, two data.
    DatabaseType old = test::MakeDatabaseType({1000, 2000}, 2);
    old.records[1].ints = {41};
    old.records[1].strings = {"kept"};
    Database saved = WithTypes({old}, {test::MakeTypeDefinition("A", {"i", "s"}, {"", ""})});
    const std::vector<uint8_t> bytes = Saved(saved);
    // Now: type 0 gained an integer (default 5) and a string; a second type with defaults 3 and 4 exists.
    DatabaseType now0 = test::MakeDatabaseType({1000, 2000, 1001, 2001}, 1);
    DatabaseType now1 = test::MakeDatabaseType({1000, 1001}, 1);
    InstallGameDatabase(WithTypes({now0, now1}, {test::MakeTypeDefinition("A", {"i", "s", "n", "t"}, {""}, {0, 0, 5, 0}),
                                                 test::MakeTypeDefinition("B", {"x", "y"}, {""}, {3, 4})}));
    Database read;
    Reading(bytes);
    ASSERT_TRUE(read.ReadSave());
    ASSERT_EQ(read.GetTypeCount(), 2);
    EXPECT_EQ(read.types[0].itemCodes, (std::vector<int32_t>{1000, 2000, 1001, 2001}));
    // Both saved data get the new int item's default 5 and an empty new string, while datum 1
    // keeps its saved 41 and "kept".
    for (int32_t data : {0, 1}) {
        EXPECT_EQ(read.ReadInt(0, data, 2), 5) << data;
        EXPECT_EQ(read.ReadString(0, data, 3), "") << data;
    }
    EXPECT_EQ(read.ReadInt(0, 1, 0), 41);
    EXPECT_EQ(read.ReadString(0, 1, 1), "kept");
    // Type B is absent from the file, so it gets the game's one datum filled with its defaults.
    EXPECT_EQ(read.GetDataCount(1), 1);
    EXPECT_EQ(read.ReadInt(1, 0, 0), 3);
    EXPECT_EQ(read.ReadInt(1, 0, 1), 4);
    EXPECT_EQ(read.GetItemName(0, 2), "n");
}

TEST_F(DatabaseSectionTest, MoreDefinedTypesThanLoadedLayoutsAddTypesOnly) {
    Database saved = WithTypes({test::MakeDatabaseType({1000}, 1)}, {test::MakeTypeDefinition("A", {"i"}, {""})});
    const std::vector<uint8_t> bytes = Saved(saved);
    InstallGameDatabase(saved);
    // The ".project" now defines three types, while the layouts were cached for one.
    Database project = WithTypes({test::MakeDatabaseType({1000}, 1), test::MakeDatabaseType({1000}, 1),
                                  test::MakeDatabaseType({1000}, 1)},
                                 {test::MakeTypeDefinition("A", {"i"}, {""}), test::MakeTypeDefinition("B", {"i"}, {""}),
                                  test::MakeTypeDefinition("C", {"i"}, {""})});
    test::WriteBinaryFile(recorder.folder() / "Data/BasicData/CDataBase.project", test::MakeDatabaseProject(project));
    Database read;
    Reading(bytes);
    // The read adds types 1 and 2 from the project, while type 0 keeps its single item 1000.
    ASSERT_TRUE(read.ReadSave());
    EXPECT_EQ(read.GetTypeCount(), 3);
    EXPECT_EQ(read.definitions.size(), 3u);
    EXPECT_EQ(read.GetDataCount(2), 1);
    EXPECT_EQ(read.types[2].itemCodes, std::vector<int32_t>{2000});
    EXPECT_EQ(read.types[0].itemCodes, std::vector<int32_t>{1000});
}

TEST_F(DatabaseSectionTest, MissingProjectEndsTheProgramAndHostileCountsFail) {
    Database saved = WithTypes({test::MakeDatabaseType({1000}, 1)}, {test::MakeTypeDefinition("A", {"i"}, {""})});
    const std::vector<uint8_t> bytes = Saved(saved);
    Database read;
    Reading(bytes);
    // Before any database is installed, ReadSave ends the program by throwing ExitRequested after
    // exactly one message box.
    EXPECT_THROW(read.ReadSave(), ExitRequested);
    ASSERT_EQ(recorder.messageBoxes.size(), 1u);

    InstallGameDatabase(saved);
    // Each hostile image holds a negative or oversized count, or nothing after the header byte;
    // each read must fail as a short read and leave the switch off.
    const std::vector<std::vector<uint8_t>> hostile = {
        Bytes().U8(111).I32(-1).data,
        Bytes().U8(111).I32(INT32_MAX).data,
        Bytes().U8(111).I32(1).I32(-2).I32(0).I32(0x7FFFFFF0).data,
        Bytes().U8(111).I32(1).I32(-2).I32(0).I32(1).I32(1000).I32(0x10000000).data,
        // Types without items whose data take no bytes: each within bounds, together far past them.
        Bytes().U8(111).I32(3).I32(-2).I32(0).I32(0).I32(1 << 20).I32(-2).I32(0).I32(0).I32(1 << 20)
            .I32(-2).I32(0).I32(0).I32(1 << 20).data,
        Bytes().U8(111).data,
    };
    for (const auto& h : hostile) {
        Database damaged;
        Reading(h);
        EXPECT_FALSE(damaged.ReadSave());
        EXPECT_TRUE(TheSaveBuffer().ShortRead());
        EXPECT_FALSE(UseSaveBuffer());
    }
}

} // namespace
} // namespace tarn
