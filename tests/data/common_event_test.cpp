// Common events: "CommonEvent.dat" round trips with 0 to 4 optional blocks, damage, ".common" imports, the name index.
#include <gtest/gtest.h>

#include "data/common_event.h"
#include "data/data_file_buffer.h"
#include "data/translation.h"
#include "support/game_data_writer.h"
#include "support/game_folder_scope.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Builds an event whose fields and optional-block fields all differ from a fresh event's defaults,
// so a round trip shows which blocks were read; the name is "Common" plus the number, e.g. 2 gives
// "Common2", which the import test checks.
CommonEvent RichEvent(int32_t number) {
    CommonEvent event;
    event.number = number;
    event.name = "Common" + std::to_string(number);
    event.trigger = 0x12;
    event.conditionVariable = 2000010;
    event.conditionValue = -4;
    event.optionByte1 = 1;
    event.optionByte2 = 2;
    event.commands.resize(3);
    event.commands[0].intArgs = {121, 2000000, 0, 1};
    event.commands[1].intArgs = {201, 0};
    event.commands[1].moveRoutes.resize(1);
    event.commands[1].moveRoutes[0].commands = {{3, {1}, "x"}};
    // The last command's first int argument is -1 here; Expected replaces it with kEndOfCommands,
    // so the reader's end-of-commands value is checked, not the written one.
    event.commands[2].intArgs = {-1};
    event.byteList = {1, 2, 3};
    event.text = "memo";
    event.block1Texts = {"a", "b"};
    event.block1Bytes = {7, 7, 7};
    event.block1TextLists = {{"x", "y"}, {}};
    event.block1NumberLists = {{1, 2, 3}};
    event.block1Numbers = {9, 8, 7, 6, 5, 4};
    event.selfVariableNames.Set(0, "HP");
    event.selfVariableNames.Set(99, "Last");
    event.block2Number = 42;
    event.block4Text = "returns";
    event.resultSlot = 3;
    return event;
}

// What a reader gives back from a record with `blocks` optional blocks, read over a fresh event.
CommonEvent Expected(const CommonEvent& written, int blocks) {
    // Resets the fields of every block the record lacks to a fresh event's values; a record with 3
    // blocks expects the same as one with 2, because no field compared here comes from block 3.
    CommonEvent fresh;
    CommonEvent out = written;
    if (blocks < 1) {
        out.block1Texts = fresh.block1Texts;
        out.block1Bytes = fresh.block1Bytes;
        out.block1TextLists = fresh.block1TextLists;
        out.block1NumberLists = fresh.block1NumberLists;
        out.block1Numbers = fresh.block1Numbers;
    } else {
        // Counted lists grow to the stored count from their default lengths and are never cut.
        out.block1Texts.resize(std::max<size_t>(written.block1Texts.size(), 10));
        // With block 1 present a counted list keeps its written entries and is padded to its
        // default length: block1TextLists has 2 entries, so 10 are expected.
        out.block1TextLists.resize(std::max<size_t>(written.block1TextLists.size(), 10));
        out.block1NumberLists.resize(std::max<size_t>(written.block1NumberLists.size(), 10));
        // block1Numbers was written with 6 entries, so max(6, 5) keeps all 6 rather than cutting
        // to the default 5.
        out.block1Numbers.resize(std::max<size_t>(written.block1Numbers.size(), 5));
    }
    if (blocks < 2) {
        out.selfVariableNames = fresh.selfVariableNames;
        out.block2Number = fresh.block2Number;
    }
    if (blocks < 4) {
        out.block4Text = fresh.block4Text;
        out.resultSlot = fresh.resultSlot;
    }
    // Whatever the last command held, the reader ends the command list with kEndOfCommands.
    out.commands.back().intArgs[0] = kEndOfCommands;
    return out;
}

class CommonEventFileTest : public ::testing::Test {
protected:
    // Writes the image as BasicData/CommonEvent.dat in the temporary game folder, then loads the
    // list from that folder's path with a trailing slash.
    bool Load(const std::vector<uint8_t>& image, CommonEventList& list) {
        test::WriteBinaryFile(dir.path() / "BasicData" / "CommonEvent.dat", image);
        return list.Load(dir.str() + "/");
    }
    test::TempDir dir;
    test::ReportRecorder dialogs;
    test::GameFolderScope scope{dir.path()}; // over the recorder's: the files lie in the game folder
};

// Record i is written with i optional blocks (0 to 4), once behind a plain head and once behind a
// scrambled one.
TEST_F(CommonEventFileTest, RoundTripsRecordsOfZeroToFourBlocksPlainAndScrambled) {
    CommonEventList written;
    written.Resize(5);
    for (int32_t i = 0; i < 5; ++i)
        written[i] = RichEvent(i);
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        CommonEventList list;
        ASSERT_TRUE(Load(test::MakeCommonEventDat(written, {0, 1, 2, 3, 4}, test::CommonEventHead(scrambled)), list));
        ASSERT_EQ(list.size(), 5);
        for (int32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i], Expected(written[i], i));
        }
        // Event 0 has no block 4, so resultSlot reads as -1 even though RichEvent set 3; -1 is a
        // fresh event's value.
        EXPECT_EQ(list[0].resultSlot, -1);
        // The recorder is shared by both passes, so zero boxes here means neither the plain nor
        // the scrambled load showed one.
        EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    }
}

// The numbers stored in the file (7, 0, -5) are ignored: each loaded event takes its position as
// its number, and the list, sized 10 beforehand, shrinks to the file's 3 records.
TEST_F(CommonEventFileTest, NumbersFollowPositionsAndTheListTakesTheFileCount) {
    CommonEventList written;
    written.Resize(3);
    written[0].number = 7;
    written[1].number = 0;
    written[2].number = -5;
    written[1].commands[0].intArgs = {999}; // the only command, and so the end
    CommonEventList list;
    list.Resize(10);
    CommonEvent* const first = &list[0];
    ASSERT_TRUE(Load(test::MakeCommonEventDat(written), list));
    ASSERT_EQ(list.size(), 3);
    // Shrinking must not move the events that stay, so a pointer taken before the load still
    // points at list[0].
    EXPECT_EQ(&list[0], first) << "events stay where they were created";
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list[i].number, i);
    ASSERT_EQ(list[1].commands.size(), 1u);
    EXPECT_EQ(list[1].commands[0].code(), kEndOfCommands);
}

// Read over events that had names: a record's block 2 sets all hundred, empty ones too; a record without the
// block leaves them.
TEST_F(CommonEventFileTest, BlockTwoSetsEveryNameOverTheOldOnes) {
    // The records carry 4 and 1 optional blocks, so only record 0 has block 2: its hundred names
    // are all set, the empty ones included, wiping "Old", while record 1 keeps the name it had.
    CommonEventList written;
    written.Resize(2);
    CommonEventList list;
    list.Resize(2);
    for (int32_t i = 0; i < 2; ++i)
        list[i].selfVariableNames.Set(5, "Old");
    ASSERT_TRUE(Load(test::MakeCommonEventDat(written, std::vector<int>{4, 1}), list));
    EXPECT_EQ(list[0].selfVariableNames[5], "");
    EXPECT_EQ(list[0].selfVariableNames, CommonEvent().selfVariableNames);
    EXPECT_EQ(list[1].selfVariableNames[5], "Old");
    EXPECT_FALSE(list[1].selfVariableNames == CommonEvent().selfVariableNames);
}

// The trailing byte lies after the end marker: it is descrambled but not added to the check sum,
// so the load still succeeds.
TEST_F(CommonEventFileTest, VerifyCoversTheBodyUpToTheEndMarkerOnly) {
    CommonEventList written;
    written[0] = RichEvent(0);
    auto image = test::MakeCommonEventDat(written, 4, test::CommonEventHead(true));
    image.push_back(0xAB); // after the end marker: descrambled but not summed
    CommonEventList list;
    EXPECT_TRUE(Load(image, list));
    EXPECT_EQ(list[0].name, "Common0");
}

TEST_F(CommonEventFileTest, MarkersMissingFileAndDamage) {
    CommonEventList written;
    written.Resize(2);
    written[1] = RichEvent(1);
    const auto good = test::MakeCommonEventDat(written, 4);
    // Position 10 is the list's start marker just after the short head; the last byte of the image
    // is the list's end marker.
    const size_t start = 10;
    const size_t end = good.size() - 1;

    CommonEventList list;
    auto badStart = good;
    badStart[start] = 0x8E;
    EXPECT_FALSE(Load(badStart, list));
    auto badEnd = good;
    badEnd[end] = 0x00;
    EXPECT_FALSE(Load(badEnd, list));
    // Both wrong markers make Load return false, and neither shows a message box.
    EXPECT_EQ(dialogs.messageBoxes.size(), 0u) << "wrong list markers fail without a message";

    // With the file gone the load fails with exactly one read-failed box.
    std::filesystem::remove(dir.path() / "BasicData" / "CommonEvent.dat");
    EXPECT_FALSE(list.Load(dir.str() + "/"));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, Translate(kMsgCommonEventDataReadFailed));

    // Every truncation point: the damaged-file box (system-modal, caption "Error") and false.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // Every prefix of the good image, from empty up to one byte short, is fed straight into
        // the shared cursor, so each truncation point fails with at least one system-modal "Error"
        // box.
        SCOPED_TRACE(cut);
        dialogs.messageBoxes.clear();
        CommonEventList truncated;
        DataFileBuffer& cursor = TheDataFileBuffer();
        cursor.Assign(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(truncated.LoadFromCursor(cursor, "Data/BasicData/CommonEvent.dat"));
        ASSERT_GE(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes.back().caption, "Error");
        EXPECT_TRUE(dialogs.messageBoxes.back().systemModal);
    }
}

TEST_F(CommonEventFileTest, UnexpectedBlockMarkersWarnAndReadOn) {
    CommonEventList written;
    written[0] = RichEvent(0);
    // The first block marker stands where a record without blocks has its 0x8E; the final marker
    // of a four-block record stands just before the list's end marker.
    const size_t firstMarker = test::MakeCommonEventDat(written, 0).size() - 2;
    // what names the case, blocks is the record's block count, finalMarker picks which marker is
    // overwritten, and block2Read says whether block 2's names are expected to be read.
    struct Case {
        const char* what;
        int blocks;
        bool finalMarker;
        bool block2Read;
    };
    const Case cases[] = {
        {"a first marker other than 0x8E and 0x8F still reads block 1", 1, false, false},
        {"a final marker other than 0x92 leaves the record complete", 4, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = test::MakeCommonEventDat(written, c.blocks);
        // Overwrites either the marker just before the list's end marker or the first block marker
        // with 0x77.
        image[c.finalMarker ? image.size() - 2 : firstMarker] = 0x77;
        dialogs.messageBoxes.clear();
        CommonEventList list;
        // A wrong block marker is not fatal: the load succeeds with exactly one file-version box.
        EXPECT_TRUE(Load(image, list));
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs.messageBoxes[0].text, Translate(kMsgCommonEventFileVersion));
        EXPECT_EQ(list[0].block1Texts[1], "b");
        EXPECT_EQ(list[0].selfVariableNames[99] == "Last", c.block2Read);
        // resultSlot comes from block 4, so it reads 3 only in the four-block case and stays -1
        // otherwise.
        EXPECT_EQ(list[0].resultSlot, c.blocks == 4 ? 3 : -1);
    }
}

TEST_F(CommonEventFileTest, ImportFileGrowsReplacesAndRefusesDamage) {
    const std::vector<CommonEvent> three = {RichEvent(0), RichEvent(1), RichEvent(2)};
    const auto file = dir.path() / "Import.common";
    test::WriteBinaryFile(file, test::MakeCommonFile(three));

    CommonEventList list;
    list.Resize(5);
    CommonEvent* const kept = &list[4];
    // With false the call only counts: it returns the file's 3 events and the list keeps its 5.
    EXPECT_EQ(list.ImportFile(file.string(), 10, false), 3);
    EXPECT_EQ(list.size(), 5) << "a count query changes nothing";
    // Importing at 10 places the events at 10 to 12, so the list grows from 5 to 13; events 5 to 9
    // are fresh defaults numbered by position, and existing events do not move.
    EXPECT_EQ(list.ImportFile(file.string(), 10, true), 3);
    ASSERT_EQ(list.size(), 13);
    EXPECT_EQ(&list[4], kept);
    EXPECT_EQ(list[7], [] {
        CommonEvent e;
        e.number = 7;
        return e;
    }());
    EXPECT_EQ(list[12].name, "Common2");
    // An imported event takes its position as its number, 12 here, not the 2 it was written with.
    EXPECT_EQ(list[12].number, 12);

    CommonEventList twenty;
    twenty.Resize(20);
    // Importing at 1 into 20 events overwrites events 1 to 3 in place; the size stays 20 and event
    // 4 is untouched.
    EXPECT_EQ(twenty.ImportFile(file.string(), 1, true), 3);
    EXPECT_EQ(twenty.size(), 20);
    EXPECT_EQ(twenty[1].name, "Common0");
    EXPECT_EQ(twenty[4].name, "");

    auto image = test::MakeCommonFile(three);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t first;
    };
    // Each damaged image and bad first number must fail with -1, leaving a copy of the
    // twenty-event list unchanged.
    auto wrongMagic = image;
    wrongMagic[0] ^= 1;
    auto hugeCount = image;
    // Overwriting byte 7 of the image gives a count larger than the records that follow.
    hugeCount[7] = 0x7F;
    auto truncated = image;
    truncated.resize(image.size() - 5);
    const Case cases[] = {
        {"wrong magic", wrongMagic, 0},
        {"count beyond the data", hugeCount, 0},
        {"damaged last record", truncated, 0},
        {"negative first number", image, -1},
        {"first number beyond the range", image, 0x7FFFFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteBinaryFile(file, c.bytes);
        CommonEventList target = twenty;
        EXPECT_EQ(target.ImportFile(file.string(), c.first, true), -1);
        EXPECT_EQ(target.size(), 20);
        EXPECT_EQ(target[1].name, "Common0") << "nothing was overwritten";
    }
    // A missing file also returns -1.
    EXPECT_EQ(list.ImportFile((dir.path() / "missing.common").string(), 0, true), -1);
}

// Empty names are skipped, a name held by several events maps to the highest number (Shop: 0 and 2
// give 2), and the stale entry from before the rebuild is gone.
TEST(CommonEventNames, IndexTakesNonEmptyNamesAndTheHighestNumberWins) {
    CommonEventList list;
    list.Resize(4);
    list[0].name = "Shop";
    list[2].name = "Shop";
    list[3].name = "Inn";
    CommonEventNameIndex index{{"Stale", 9}};
    RebuildCommonEventNameIndex(index, list);
    EXPECT_EQ(index, (CommonEventNameIndex{{"Shop", 2}, {"Inn", 3}}));
}

} // namespace
} // namespace tarn
