// "TileSetData.dat": the three format levels, the old-format conversion, markers and damage.
#include <gtest/gtest.h>

#include "data/data_file_buffer.h"
#include "data/tile_set.h"
#include "data/translation.h"
#include "support/game_data_writer.h"
#include "support/game_folder_scope.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Tags cycle through 0 to 99. Each flag is the index times 0x10001, so both 16-bit halves are
// nonzero; chip 3, for example, gets 0x30003.
TileSet Sample(const std::string& name, size_t chips) {
    TileSet set;
    set.name = name;
    for (size_t i = 0; i < TileSet::kImageCount; ++i)
        set.imageFiles[i] = "MapChip/" + name + std::to_string(i) + ".png";
    set.tags.resize(chips);
    set.flags.resize(chips);
    for (size_t i = 0; i < chips; ++i) {
        set.tags[i] = static_cast<uint8_t>(i % 100);
        set.flags[i] = static_cast<uint32_t>(i * 0x10001);
    }
    return set;
}

class TileSetFileTest : public ::testing::Test {
protected:
    // Writes the image as BasicData/TileSetData.dat under the temporary folder, then loads from
    // that folder with a trailing slash.
    bool Load(const std::vector<uint8_t>& image, TileSetList& list) {
        test::WriteBinaryFile(dir.path() / "BasicData" / "TileSetData.dat", image);
        return list.Load(dir.str() + "/");
    }
    test::TempDir dir;
    test::ReportRecorder dialogs;
    test::GameFolderScope scope{dir.path()}; // over the recorder's: the files lie in the game folder
};

TEST_F(TileSetFileTest, LevelThreeRoundTripsPlainAndScrambled) {
    TileSetList written;
    written.sets = {Sample("Town", 40), Sample("Cave", 8), TileSet()};
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        TileSetList list;
        // The same list is loaded from a plain header and from a scrambled one, and both must give
        // the written sets with no message box.
        ASSERT_TRUE(Load(test::MakeTileSetDat(written, TileSetFormat::Level3, test::TileSetHead(scrambled)), list));
        EXPECT_EQ(list.sets, written.sets);
        EXPECT_EQ(list.lastFormat, TileSetFormat::Level3);
        EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    }
}

TEST_F(TileSetFileTest, OldLevelsAreConvertedToTheLevelThreeLayout) {
    // Level 1: 8 names, 16 tags and 16 one-byte flags give 24 entries of each.
    TileSet stored = Sample("Old", 16);
    // All flags are cleared first, so only the three that are set matter in the conversion.
    for (size_t i = 0; i < 16; ++i)
        stored.flags[i] = 0;
    stored.flags[0] = 0x10;
    stored.flags[1] = 0x01;
    stored.flags[9] = 0xFF;
    TileSetList written;
    written.sets = {stored};
    TileSetList list;
    ASSERT_TRUE(Load(test::MakeTileSetDat(written, TileSetFormat::Level1), list));
    EXPECT_EQ(list.lastFormat, TileSetFormat::Level1);
    const TileSet& set = list.sets[0];
    // The conversion keeps the first 8 entries, inserts 8 empty ones, and moves stored entries 8
    // to 15 up to 16 to 23.
    ASSERT_EQ(set.tags.size(), 24u);
    ASSERT_EQ(set.flags.size(), 24u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(set.tags[i], stored.tags[i]);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(set.tags[i], 0);
    for (size_t i = 16; i < 24; ++i)
        EXPECT_EQ(set.tags[i], stored.tags[i - 8]);
    // A stored 0x10 becomes 0x210, while a stored 0x01 stays 0x01.
    EXPECT_EQ(set.flags[0], 0x210u);
    EXPECT_EQ(set.flags[1], 0x01u);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(set.flags[i], 0u);
    EXPECT_EQ(set.flags[17], 0x2FFu) << "0xFF reads as 255 (then gains 0x200), never as -1";
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(set.imageFiles[i], stored.imageFiles[i]);
    for (size_t i = 8; i < 16; ++i)
        EXPECT_EQ(set.imageFiles[i], "");

    // Level 2: 32-bit flags, still 8 names. Lists shorter than 8 are padded before the insertion.
    TileSet small = Sample("Small", 3);
    small.flags = {0x100, 0x12345678, 0};
    written.sets = {small};
    ASSERT_TRUE(Load(test::MakeTileSetDat(written, TileSetFormat::Level2), list));
    EXPECT_EQ(list.lastFormat, TileSetFormat::Level2);
    // The three stored flags are padded to 8 before the 8 inserted entries, giving 16.
    ASSERT_EQ(list.sets[0].flags.size(), 16u);
    EXPECT_EQ(list.sets[0].flags[0], 0x300u);
    EXPECT_EQ(list.sets[0].flags[1], 0x12345678u | 0x200u);
    EXPECT_EQ(list.sets[0].tags.size(), 16u);
    EXPECT_EQ(list.sets[0].imageFiles[8], "");
}

TEST_F(TileSetFileTest, MarkersVersionAndCount) {
    TileSetList written;
    written.sets = {Sample("A", 4), Sample("B", 4)};
    const auto good = test::MakeTileSetDat(written);

    TileSetList list;
    // The list starts with 5 entries, so the test shows that loading replaces the count.
    list.sets.resize(5);
    ASSERT_TRUE(Load(good, list));
    EXPECT_EQ(list.GetCount(), 2) << "a file with fewer tilesets shrinks the list";

    auto endD1 = good;
    endD1.back() = 0xD1; // the end marker is always 0xCF
    // The wrong end marker brings a single box with OK and Cancel buttons.
    EXPECT_FALSE(Load(endD1, list));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, Translate(kMsgTilesetDataReadFailed));
    EXPECT_EQ(dialogs.messageBoxes[0].buttons, MessageBoxButtons::OkCancel);

    auto unknownVersion = good;
    // Byte 10 holds the version. An unknown version fails without any box and leaves the list as
    // it was.
    unknownVersion[10] = 0xD2;
    TileSetList kept;
    kept.sets = {Sample("Kept", 2)};
    dialogs.messageBoxes.clear();
    EXPECT_FALSE(Load(unknownVersion, kept));
    EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    EXPECT_EQ(kept.sets[0].name, "Kept");
    // A missing file also fails without any box.
    EXPECT_FALSE(kept.Load(dir.str() + "/", "BasicData/Missing.dat"));
    EXPECT_EQ(dialogs.messageBoxes.size(), 0u);

    // A wrong first separator warns and reading goes on.
    auto badSeparator = test::MakeTileSetDat([] {
        TileSetList one;
        one.sets = {TileSet()};
        return one;
    }());
    // After the 10 header bytes come one byte and a 4-byte count. An empty tileset's 17 text
    // fields then take 5 bytes each, so the separator sits at 100.
    const size_t separator = 10 + 1 + 4 + 17 * 5;
    ASSERT_EQ(badSeparator[separator], 0xFF);
    badSeparator[separator] = 0x00;
    // A wrong separator still loads successfully, but it shows the load-failed box.
    EXPECT_TRUE(Load(badSeparator, list));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, Translate(kMsgTilesetLoadFailed));
}

TEST_F(TileSetFileTest, EveryTruncationFailsWithTheEndMarkerBox) {
    TileSetList written;
    written.sets = {Sample("A", 12), Sample("B", 3)};
    for (auto& set : written.sets)
        for (auto& flag : set.flags)
            flag &= 0xFF; // one-byte flags for level 1
    for (TileSetFormat level : {TileSetFormat::Level1, TileSetFormat::Level3}) {
        const auto image = test::MakeTileSetDat(written, level);
        ASSERT_FALSE(image.empty());
        // Cuts start at 11, past the 10 header bytes. Each shorter image must fail and end with
        // the data-read-failed box.
        for (size_t cut = 11; cut < image.size(); ++cut) {
            SCOPED_TRACE(cut);
            dialogs.messageBoxes.clear();
            TileSetList list;
            // The shared buffer is fed directly, so each cut image is read without writing a file.
            DataFileBuffer& cursor = TheDataFileBuffer();
            cursor.Assign(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
            EXPECT_FALSE(list.LoadFromCursor(cursor, "TileSetData.dat"));
            ASSERT_GE(dialogs.messageBoxes.size(), 1u);
            EXPECT_EQ(dialogs.messageBoxes.back().text, Translate(kMsgTilesetDataReadFailed));
        }
    }
}

} // namespace
} // namespace tarn
