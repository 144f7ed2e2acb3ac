// Map files: reading and writing plain and scrambled maps, sorting of events, damage, layers and event slots.
#include <gtest/gtest.h>

#include "data/data_file_buffer.h"
#include "data/data_file_head.h"
#include "data/map_data.h"
#include "data/translation.h"
#include "platform/system/process.h"
#include "support/game_data_writer.h"
#include "support/game_folder_scope.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Positions come from the id (x = id % 7, y = id % 5), so events stay distinguishable after
// sorting. The constructor's page stays first, and a second page with every field set is appended
// after it.
MapEventData RichEvent(int32_t id) {
    MapEventData event(id);
    event.name = "Event" + std::to_string(id);
    event.x = id % 7;
    event.y = id % 5;
    event.extraBytes = {9, 8};
    EventPage second;
    second.tileGraphic = 12;
    second.graphicFile = "CharaChip/Hero.png";
    second.direction = 8;
    second.opacity = 128;
    second.blendMode = 2;
    second.conditions.trigger = 2;
    second.conditions.comparisons = {0x21, 0x51, 0x20, 0x20};
    second.conditions.leftOperands = {2000001, 1000012, 0, 0};
    second.conditions.rightOperands = {5, 2000002, 0, 0};
    second.movement.moveType = 1;
    // One movement command has no arguments, and the other has integers and a file name. The same
    // route is also placed inside command 1, so a route nested in a command must round-trip too.
    second.movement.commands = {{2, {}, ""}, {40, {3, 100}, "se.wav"}};
    second.commands.resize(3);
    second.commands[0].intArgs = {101, 0};
    second.commands[0].stringArgs = {"Hello"};
    second.commands[1].intArgs = {201, 0, 1};
    second.commands[1].moveRoutes = {second.movement};
    // This last command's first argument reads back as kEndOfCommands after a load.
    second.commands[2].intArgs = {0};
    second.extraBytes = {255, 1, 2};
    event.pages.push_back(second);
    event.pageCount = 2;
    return event;
}

// Builds a 4 by 3 map with three layers. Each cell holds layer * 1000 + x * 10 + y, so a misplaced
// cell shows at once; for example Cell(2, 3, 1) is 2031.
MapData SampleMap() {
    MapData map;
    map.header.name = "Field";
    map.header.tileSetNumber = 3;
    map.header.width = 4;
    map.header.height = 3;
    // Sizes the layers to the header's width and height; Cell may only be used after this.
    map.ResizeLayers(true, 0, 0);
    for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y)
                map.Cell(layer, x, y) = layer * 1000 + x * 10 + y;
    // Stored out of id order on purpose.
    map.events = {RichEvent(5), RichEvent(2), RichEvent(9)};
    // Set to match the three events. The reader goes by this count, as
    // EventCountZeroIgnoresRecordsThatFollow shows.
    map.header.eventCount = 3;
    return map;
}

class MapFileTest : public ::testing::Test {
protected:
    // The folder is passed with a trailing slash, separately from the file name. A damage message
    // names only that file name, not the folder.
    bool Load(const std::vector<uint8_t>& image, MapData& map, const std::string& name = "Map001.mps") {
        test::WriteBinaryFile(dir.path() / name, image);
        return map.Load(dir.str() + "/", name);
    }
    test::TempDir dir;
    test::ReportRecorder dialogs;
    test::GameFolderScope scope{dir.path()}; // over the recorder's: the files lie in the game folder
};

// Ids 7, 3, 7, 3, 1 are named a to e in file order. A sort that keeps equal ids in their file
// order gives 1 e, 3 b, 3 d, 7 a, 7 c, which reads "ebdac".
TEST_F(MapFileTest, EventsOfEqualIdKeepTheirFileOrder) {
    MapData written = SampleMap();
    written.events.clear();
    for (const auto& [id, name] : {std::pair{7, "a"}, {3, "b"}, {7, "c"}, {3, "d"}, {1, "e"}}) {
        written.events.emplace_back(id);
        written.events.back().name = name;
    }
    written.header.eventCount = 5;
    MapData map;
    ASSERT_TRUE(Load(test::MakeMapFile(written), map));
    std::string order;
    for (const auto& event : map.events)
        order += event.name;
    EXPECT_EQ(order, "ebdac");
}

TEST_F(MapFileTest, RoundTripsPlainAndScrambledAndSortsEventsById) {
    const MapData written = SampleMap();
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        MapData map;
        // The events were written as 5, 2, 9 and must come back sorted as 2, 5, 9. The header and
        // layers must be unchanged.
        ASSERT_TRUE(Load(test::MakeMapFile(written, test::MapHead(scrambled)), map));
        EXPECT_EQ(map.header, written.header);
        EXPECT_EQ(map.layers, written.layers);
        ASSERT_EQ(map.events.size(), 3u);
        EXPECT_EQ(map.events[0].id, 2);
        EXPECT_EQ(map.events[1].id, 5);
        EXPECT_EQ(map.events[2].id, 9);
        // FindEventIndex returns the position in the sorted list, and -1 for an id that is not
        // there.
        EXPECT_EQ(map.FindEventIndex(9), 2);
        EXPECT_EQ(map.FindEventIndex(4), -1);
        // Everything comes back, but the last command of every page reads as the end.
        MapEventData expected = RichEvent(5);
        for (auto& page : expected.pages) {
            // The loaded record carries a commandCount equal to the page's number of commands, so
            // the expected record sets it the same way.
            page.commandCount = static_cast<int32_t>(page.commands.size());
            page.commands.back().intArgs[0] = kEndOfCommands;
        }
        EXPECT_EQ(map.events[1], expected);
        EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    }
}

TEST_F(MapFileTest, WrittenImageIsPlainAndOneByOneMapHoldsThreeCells) {
    MapData map;
    map.header.name = "";
    map.header.width = 1;
    map.header.height = 1;
    map.ResizeLayers(true, 0, 0);
    const std::vector<uint8_t> image = map.SaveImage();
    ASSERT_FALSE(image.empty());
    // Bytes 0 to 9 and 15 to 19 are zero and bytes 10 to 14 hold the name. Together they form a
    // 20-byte plain head with no scrambling.
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19})
        EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(std::string(image.begin() + 10, image.begin() + 15), "TARNM");
    // head, format number, start byte, header (empty name + four numbers), three cells, end byte
    EXPECT_EQ(image.size(), 20u + 4 + 1 + (4 + 1 + 16) + 3 * 4 + 1);
    // The format number starts at byte 20, and its low byte is 100.
    EXPECT_EQ(image[20], 100);
    // The start byte follows the four-byte format number, and the file's last byte is the end
    // byte.
    EXPECT_EQ(image[24], 0x65);
    EXPECT_EQ(image.back(), 0x66);
    // The head: a fresh record refuses a page count larger than its pages, writing nothing.
    map.events.push_back(MapEventData(1));
    map.events[0].pageCount = 3;
    map.header.eventCount = 1;
    EXPECT_TRUE(map.SaveImage().empty());
}

TEST_F(MapFileTest, EventCountZeroIgnoresRecordsThatFollow) {
    MapData written = SampleMap();
    written.header.eventCount = 0;
    // Saved with an event count of 0, so this image holds no records.
    auto image = written.SaveImage();
    // Put the records back between the layers and the end byte, as a file whose count says 0.
    const MapData full = SampleMap();
    const auto fullImage = full.SaveImage();
    // Drops the end byte. Both images are byte-identical up to the end of the layers, because only
    // the count's value differs. Splicing the full image from this same offset therefore adds its
    // records and then its own end byte.
    image.pop_back();
    image.insert(image.end(), fullImage.begin() + static_cast<std::ptrdiff_t>(image.size()), fullImage.end());
    MapData map;
    ASSERT_TRUE(Load(image, map));
    // The count of 0 wins over the records present: the load succeeds and reads no events.
    EXPECT_TRUE(map.events.empty());
}

TEST_F(MapFileTest, MissingAndDamagedFilesShowTheirMessages) {
    MapData map;
    // An empty file name gives its own message. A missing file gives a message that names the full
    // path.
    EXPECT_FALSE(map.Load(dir.str() + "/", ""));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, Translate(kMsgMapWithoutFileName));
    dialogs.messageBoxes.clear();
    EXPECT_FALSE(map.Load(dir.str() + "/", "Nowhere.mps"));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(dialogs.messageBoxes[0].text.find(dir.str() + "/Nowhere.mps"), std::string::npos);

    // Wrong start byte: the map-data message names the file name passed in, not the path.
    auto image = test::MakeMapFile(SampleMap());
    // Replaces the start byte 0x65 with 0x64.
    image[24] = 0x64;
    dialogs.messageBoxes.clear();
    EXPECT_FALSE(Load(image, map, "Broken.mps"));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(dialogs.messageBoxes[0].text.find("Broken.mps"), std::string::npos);
    // The folder must not appear in the message; only the file name passed in does.
    EXPECT_EQ(dialogs.messageBoxes[0].text.find(dir.str()), std::string::npos);
}

TEST_F(MapFileTest, EveryTruncationAndHostileSizeFailsCleanly) {
    const auto image = test::MakeMapFile(SampleMap());
    // Every cut, the end byte included, is damage with the map-data message.
    for (size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        MapData map;
        dialogs.messageBoxes.clear();
        DataFileBuffer& cursor = TheDataFileBuffer();
        cursor.Assign(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(map.LoadFromCursor(cursor, "Map001.mps", "Map001.mps"));
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
        EXPECT_TRUE(map.events.empty());
    }
    struct Hostile {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const size_t header = 25 + 4 + 5; // after the name "Field"
    // Each case overwrites one 32-bit field with an out-of-range value: width or height at 4 or 8
    // past the header offset, the event count at 12 past it, or the name length at byte 25. Each
    // must fail with one box.
    const Hostile cases[] = {
        {"negative width", header + 4, -4},    {"zero height", header + 8, 0},
        {"huge size", header + 4, 0x7FFFFFFF}, {"huge event count", header + 12, 0x7FFFFFFF},
        {"huge name length", 25, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto hostile = image;
        // Stores the value little-endian, with byte i taking bits 8i to 8i+7; for example, -4
        // becomes FC FF FF FF.
        for (int i = 0; i < 4; ++i)
            hostile[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
        MapData map;
        dialogs.messageBoxes.clear();
        EXPECT_FALSE(Load(hostile, map));
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    }
}

// The running map reads every map into one record: what a read leaves must not depend on what it held before.
TEST_F(MapFileTest, ReadingAgainIntoTheSameRecordReplacesEverything) {
    // A 2 by 6 map is read after the 4 by 3 sample into the same record. The result must equal a
    // fresh read, so no cell, event or header value from the sample may survive.
    MapData narrow;
    narrow.header.name = "Cave";
    narrow.header.width = 2;
    narrow.header.height = 6;
    narrow.ResizeLayers(true, 0, 0);
    narrow.Cell(2, 1, 5) = 77;
    narrow.events = {RichEvent(3)};
    narrow.header.eventCount = 1;
    const auto sampleImage = test::MakeMapFile(SampleMap());
    const auto narrowImage = test::MakeMapFile(narrow);
    auto broken = narrowImage;
    // The same start-byte damage as before, now applied to the narrow image.
    broken[24] = 0x64;

    MapData fresh;
    ASSERT_TRUE(Load(narrowImage, fresh, "Cave.mps"));
    MapData reused;
    ASSERT_TRUE(Load(sampleImage, reused));
    ASSERT_TRUE(Load(narrowImage, reused, "Cave.mps"));
    EXPECT_EQ(reused.header, fresh.header);
    EXPECT_EQ(reused.layers, fresh.layers);
    EXPECT_EQ(reused.layers, narrow.layers);
    EXPECT_EQ(reused.events, fresh.events);

    // A damaged file after a good one still gives its message and leaves a cleared record.
    ASSERT_TRUE(Load(sampleImage, reused));
    dialogs.messageBoxes.clear();
    EXPECT_FALSE(Load(broken, reused, "Broken.mps"));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(reused.events.empty());
    // After the failed read, the header equals a default MapHeader and the layers equal those of a
    // default MapData.
    EXPECT_EQ(reused.header, MapHeader());
    EXPECT_EQ(reused.layers, MapData().layers);
}

// The pages of one map share one text per graphic file.
TEST_F(MapFileTest, PagesOfOneMapShareTheirGraphicFile) {
    MapData map;
    ASSERT_TRUE(Load(test::MakeMapFile(SampleMap()), map));
    ASSERT_EQ(map.events.size(), 3u);
    EXPECT_EQ(map.events[0].pages[1].graphicFile, "CharaChip/Hero.png");
    // Comparing c_str pointers checks that the sorted events 2 and 9 hold one shared buffer for
    // this text, not merely equal content.
    EXPECT_EQ(map.events[0].pages[1].graphicFile.c_str(), map.events[2].pages[1].graphicFile.c_str());
    // The constructor-made first page carries no graphic file.
    EXPECT_TRUE(map.events[0].pages[0].graphicFile.empty());
}

TEST_F(MapFileTest, ScrambledFileWithBadChecksumIsRenamedAndEndsTheProgram) {
    auto image = test::MakeMapFile(SampleMap(), test::MapHead(true));
    image[2] ^= 0x01; // the check byte
    MapData map;
    int exitCode = 0;
    // exitCode stays 0 unless loading throws ExitRequested, so a load that returns normally fails
    // the check below.
    try {
        Load(image, map);
    } catch (const ExitRequested& exit) {
        exitCode = exit.code;
    }
    EXPECT_EQ(exitCode, 1);
    // Besides ending the program, the load renames the damaged file by adding ".broken" to its
    // name.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Map001.mps.broken"));
}

// When the layers are resized with the old width and height passed in, cells inside that old area
// keep their values and every other cell gets kNewCellTile. The layers are indexed as
// layers[layer][x][y].
TEST(MapDataLayers, ResizeKeepsTheOldAreaAndFillsTheRest) {
    MapData map;
    map.header.width = 2;
    map.header.height = 2;
    map.ResizeLayers(true, 0, 0);
    map.Cell(1, 1, 1) = 7;
    map.Cell(1, 0, 1) = 8;
    map.header.width = 3;
    map.header.height = 1;
    map.ResizeLayers(false, 2, 2);
    EXPECT_EQ(map.layers[1].size(), 3u);
    EXPECT_EQ(map.layers[1][1].size(), 1u);
    // This cell was never set, and (0, 0) lies inside the kept 2 by 2 area, so it still holds the
    // fill value from the first resize.
    EXPECT_EQ(map.Cell(1, 0, 0), MapData::kNewCellTile);
    map.header.height = 2;
    // Passing an old size of 3 by 1 keeps only row 0, so the new row 1 is filled afresh.
    map.ResizeLayers(false, 3, 1);
    EXPECT_EQ(map.Cell(1, 1, 1), MapData::kNewCellTile); // outside the kept height of 1
    map.Cell(2, 2, 0) = 5;
    // The old size equals the current size, so the whole area is kept and the 5 survives.
    map.ResizeLayers(false, 3, 2);
    EXPECT_EQ(map.Cell(2, 2, 0), 5);
}

TEST(MapDataSlots, EventsTakeTheLowestFreeIdAndKeepTheListSorted) {
    MapData map;
    map.header.width = 10;
    map.header.height = 10;
    map.ResizeLayers(true, 0, 0);
    map.events = {MapEventData(0), MapEventData(1), MapEventData(3)};
    map.events[0].x = 5;
    map.events[0].y = 5;
    map.header.eventCount = 3;
    // AddEventAt returns 2 for an occupied cell, 0 for a cell outside the map and 1 when it adds
    // an event. The new event takes the lowest free id, 2, and sits at index 2 of the sorted list.
    EXPECT_EQ(map.AddEventAt(5, 5), 2);  // occupied
    EXPECT_EQ(map.AddEventAt(10, 0), 0); // outside
    EXPECT_EQ(map.AddEventAt(1, 2), 1);
    EXPECT_EQ(map.FindEventIndex(2), 2);
    EXPECT_EQ(map.CopyEvent(0, 7, 7), 4);
    EXPECT_EQ(map.events.back().x, 7);
    EXPECT_EQ(map.CopyEvent(42, 0, 0), 0);
    EXPECT_TRUE(map.RemoveEvent(1));
    EXPECT_FALSE(map.RemoveEvent(1));
    EXPECT_EQ(map.InsertEvent(MapEventData(77), 3, 3), 1);
    // The count is traced as 3 + 1 (add) + 1 (copy) - 1 (remove) + 1 (insert) = 5.
    EXPECT_EQ(map.header.eventCount, 5);
    for (size_t i = 1; i < map.events.size(); ++i)
        EXPECT_LT(map.events[i - 1].id, map.events[i].id);

    MapData full;
    full.header.width = 100;
    full.header.height = 100;
    // Every id below the limit is taken. Each event is placed at x = -1, off the map, so no
    // position clash can occur and only the missing free id can make AddEventAt return 3.
    for (int32_t id = 0; id < MapData::kEventIdLimit; ++id)
        full.events.emplace_back(id);
    for (int32_t i = 0; i < MapData::kEventIdLimit; ++i)
        full.events[static_cast<size_t>(i)].x = -1;
    EXPECT_EQ(full.AddEventAt(1, 1), 3);
}

} // namespace
} // namespace tarn
