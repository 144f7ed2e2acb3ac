// The game builder and the JSON it reads: a described game loads through the real loaders and dumps back.
#include <gtest/gtest.h>

#include "audio_input/sound_file_text.h"
#include "data/archive_file_layer.h"
#include "data/character_set.h"
#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "platform/audio/smf_song.h"
#include "platform/audio/sound_decoder.h"
#include "support/game_builder.h"
#include "support/game_data_dump.h"
#include "support/game_data_json.h"
#include "support/game_folder_scope.h"
#include "support/report_recorder.h"
#include "support/sound_writer.h"
#include "support/test_paths.h"

namespace tarn::test {
namespace {

// Shared by the first three tests. It holds one file for each game-data dump subcommand, which
// lets the round-trip test dump all of them. It also gives ids, hex text and a move route that the
// loaders must carry through.
constexpr char kSpec[] = R"({
  "gameDat": {
    "scrambled": true, "seeds": [1, 2, 3],
    "options": {"FrameRate": 30, "TileSize": 16},
    "numbers": {"DataVersion": 222},
    "strings": {"GameTitle": "テスト", "TitleSuffix": {"hex": "8140"}}
  },
  "commonEvents": {"scrambled": true, "events": [
    {"name": "Start", "trigger": 1, "blocks": 2, "commands": [
      {"code": 121, "args": [2000000, 5, 0]},
      {"code": 101, "strings": ["こんにちは"], "indent": 1},
      {"code": 201, "route": {"type": 1, "commands": [{"code": 4, "args": [1], "text": "a.wav"}]}},
      {"ints": [0]}]},
    {"name": "Second", "selfVariableNames": {"3": "HP"}, "resultSlot": 3}]},
  "commonFiles": [{"path": "Extra/Shop.common", "events": [{"name": "Shop"}]}],
  "tileSets": {"level": 1, "sets": [{"name": "Old", "images": ["a.png"], "tags": [1, 2], "flags": [16, 1]}]},
  "maps": [{"file": "MapData/Map001.mps", "scrambled": true, "name": "Town", "width": 3, "height": 2,
            "fill": [1, 2, 3], "cells": [[0, 2, 1, 100000]],
            "events": [{"id": 5, "x": 1, "pages": [{"trigger": 2, "commands": [{"code": 101, "strings": ["hi"]}]}]},
                       {"id": 2, "name": "Two"}]}],
  "files": [{"path": "Data/readme.txt", "text": "plain"}]
})";

class GameBuilderTest : public ::testing::Test {
protected:
    // Loading Game.dat switches the global character set to the game's, so each test sets it back
    // to index 1 for the tests that follow.
    ~GameBuilderTest() override { SetCharacterSetIndex(1); }
    TempDir dir;
    ReportRecorder dialogs;
    // Members are built in declaration order: dir exists before the scope takes its path, and the
    // scope ends before the folder is removed.
    GameFolderScope scope{dir.path()}; // over the recorder's: the built game is the game folder
};

TEST_F(GameBuilderTest, DescribedGameLoadsThroughTheRealLoaders) {
    BuildGame(kSpec, dir.path());
    const std::string data = dir.str() + "/Data/";

    GameBasicInfo info;
    ASSERT_TRUE(info.Load(data + "BasicData/Game.dat", true));
    // The spec gives FrameRate 30, and the loader derives a step factor of 2 from it.
    EXPECT_EQ(info.FrameStepFactor(), 2);
    // ScreenWidth is not named in the spec's numbers, so this checks a value the built file
    // carries over from the builder's defaults.
    EXPECT_EQ(info.number(ScreenWidth), 320);
    EXPECT_EQ(info.string(GameTitle), "\x83\x65\x83\x58\x83\x67");
    // TitleSuffix was given as {"hex": "8140"}, so its bytes arrive exactly as written, with no
    // code-page conversion.
    EXPECT_EQ(info.string(TitleSuffix), "\x81\x40");
    EXPECT_FALSE(info.lastLoad.damaged);

    CommonEventList events;
    ASSERT_TRUE(events.Load(data));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].trigger, 1);
    ASSERT_EQ(events[0].commands.size(), 4u);
    // The builder puts the code first and its args after it, so intArgs holds 121 as A0.
    EXPECT_EQ(events[0].commands[0].intArgs, (std::vector<int32_t>{121, 2000000, 5, 0}));
    EXPECT_EQ(events[0].commands[1].indent, 1);
    ASSERT_EQ(events[0].commands[2].moveRoutes.size(), 1u);
    EXPECT_EQ(events[0].commands[2].moveRoutes[0].commands[0].text, "a.wav");
    EXPECT_EQ(events[1].selfVariableNames[3], "HP");
    EXPECT_EQ(events[1].resultSlot, 3);
    // Imports the extra file's single event at index 2, after the two events of CommonEvent.dat,
    // and returns how many events it read.
    EXPECT_EQ(events.ImportFile(dir.str() + "/Extra/Shop.common", 2, true), 1);
    EXPECT_EQ(events[2].name, "Shop");

    TileSetList sets;
    ASSERT_TRUE(sets.Load(data));
    EXPECT_EQ(sets.lastFormat, TileSetFormat::Level1);
    // The spec gave 16 as the first flag, yet the level-1 file reads back as 0x210. This checks
    // the loader's handling of old-format flags rather than the value written.
    EXPECT_EQ(sets.sets[0].flags[0], 0x210u);

    MapData map;
    ASSERT_TRUE(map.Load(data, "MapData/Map001.mps"));
    EXPECT_EQ(map.header.width, 3);
    // fill [1, 2, 3] sets one tile per layer, so every cell of layer 0 is 1 and every cell of
    // layer 2 is 3. The cells entry [0, 2, 1, 100000] then replaces one layer-0 cell.
    EXPECT_EQ(map.Cell(0, 0, 0), 1);
    EXPECT_EQ(map.Cell(2, 0, 0), 3);
    EXPECT_EQ(map.Cell(0, 2, 1), 100000);
    ASSERT_EQ(map.events.size(), 2u);
    // The spec lists id 5 before id 2, but the loaded list starts with "Two", so the loader puts
    // events in id order.
    EXPECT_EQ(map.events[0].name, "Two");
    EXPECT_EQ(map.events[1].pages[0].conditions.trigger, 2);
    // The recorder saw no message box from any of the loaders.
    EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
}

TEST_F(GameBuilderTest, DumpsBuildTheSameGameAgain) {
    // Build, dump every file, build the dumps, dump again: the second dumps equal the first.
    struct File {
        const char* subcommand;
        const char* path;
    };
    // The position of each entry is reused below to pick its dump out of first when the spec is
    // rebuilt.
    const File kinds[] = {{"gamedat", "Data/BasicData/Game.dat"},
                          {"commonevents", "Data/BasicData/CommonEvent.dat"},
                          {"common", "Extra/Shop.common"},
                          {"tileset", "Data/BasicData/TileSetData.dat"},
                          {"map", "Data/MapData/Map001.mps"}};
    BuildGame(kSpec, dir.path());
    Json rebuilt = Json::Object();
    std::vector<Json> first;
    for (const auto& kind : kinds) {
        // Each dump merges "loaded" with the record's own keys at the top level, so a dump can
        // serve as a spec section almost unchanged.
        auto dump = DumpGameData(kind.subcommand, dir.str() + "/" + kind.path);
        ASSERT_TRUE(dump.has_value());
        EXPECT_TRUE(dump->Get("loaded")->AsBool()) << kind.subcommand;
        first.push_back(*dump);
    }
    // The gamedat dump goes in whole. Its options, numbers and strings are full arrays, which
    // GameBasicInfoFromJson takes as complete lists, and it reads none of the other keys such as
    // "loaded".
    rebuilt.Set("gameDat", first[0]);
    rebuilt.Set("commonEvents", *first[1].Get("events"));
    Json common = Json::Object();
    common.Set("path", "Extra/Shop.common");
    common.Set("events", *first[2].Get("events"));
    Json commonFiles = Json::Array();
    commonFiles.Push(common);
    rebuilt.Set("commonFiles", commonFiles);
    // No "level" is set, so the rebuilt tileset file takes the builder's default level.
    Json tileSets = Json::Object();
    tileSets.Set("sets", *first[3].Get("sets"));
    rebuilt.Set("tileSets", tileSets);
    // MapDataToJson writes no path, so the "file" member the builder needs is added here.
    Json map = first[4];
    map.Set("file", "MapData/Map001.mps");
    Json maps = Json::Array();
    maps.Push(map);
    rebuilt.Set("maps", maps);

    TempDir again;
    WriteGameFiles(BuildGameFiles(rebuilt), again.path());
    // Makes the rebuilt copy the game folder while the second dumps run.
    const GameFolderScope rebuiltScope(again.path());
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].subcommand);
        auto dump = DumpGameData(kinds[i].subcommand, again.str() + "/" + kinds[i].path);
        ASSERT_TRUE(dump.has_value());
        // The comparison is against the first dumps, not the rebuilt spec, so a pass means dump
        // and build have reached a fixed point.
        Json expected = first[i];
        if (i == 3) expected.Set("level", Json(3)); // the rebuilt tileset file is written at level 3
        EXPECT_EQ(dump->Dump(), expected.Dump());
    }
    // An unknown subcommand yields no value at all, rather than a dump with "loaded" false.
    EXPECT_FALSE(DumpGameData("nothing", "x").has_value());
}

TEST_F(GameBuilderTest, PackedFoldersLoadFromTheirArchives) {
    Json spec = Json::Parse(kSpec);
    Json archive = Json::Object();
    archive.Set("folder", "Data/BasicData");
    archive.Set("compress", Json(true));
    Json archives = Json::Array();
    archives.Push(archive);
    // Packs Data/BasicData into a compressed archive in place of its loose files.
    spec.Set("archives", archives);
    const GameFiles files = BuildGameFiles(spec);
    // A packed folder's files no longer appear in the output as loose files.
    EXPECT_EQ(files.count("Data/BasicData/Game.dat"), 0u);
    WriteGameFiles(files, dir.path());
    // Called before loading and again at the end. The archive file layer then holds no state from
    // other tests while this one loads, and none of this test's state afterwards.
    ResetArchiveFileLayer();
    const std::string data = dir.str() + "/Data/";
    GameBasicInfo info;
    EXPECT_TRUE(info.Load(data + "BasicData/Game.dat", true));
    EXPECT_EQ(info.FrameStepFactor(), 2);
    CommonEventList events;
    EXPECT_TRUE(events.Load(data));
    // The second event of the spec, now read from inside the archive.
    EXPECT_EQ(events[1].name, "Second");
    TileSetList sets;
    EXPECT_TRUE(sets.Load(data));
    EXPECT_EQ(sets.sets[0].name, "Old");
    ResetArchiveFileLayer();
}

TEST(GameBuilderSpec, SoundsDecodeWithTheirTagsWhereAsked) {
    // tagOffset 990 puts the loop tag text at byte 990 of the wav. Side "left" fills only the left
    // channel.
    const GameFiles files = BuildGameFiles(Json::Parse(R"({"sounds": [
        {"path": "a.wav", "signal": "counting", "frames": 300, "side": "left", "loopStart": 100, "loopLength": 50,
         "tagOffset": 990},
        {"path": "b.ogg", "format": "ogg", "signal": "sine", "frames": 4410, "loopStart": 7},
        {"path": "c.mid", "format": "midi", "tracks": [[{"delta": 0, "bytes": [144, 60, 100]},
                                                        {"delta": 480, "bytes": [128, 60, 0]},
                                                        {"delta": 0, "bytes": [255, 47, 0]}]]}]})"));
    const std::vector<uint8_t>& wav = files.at("a.wav");
    // "LOOPSTART=" fills bytes 990 to 999, so the tag begins before byte 1000 and runs past it.
    EXPECT_EQ(std::string(wav.begin() + 990, wav.begin() + 1000), "LOOPSTART=");
    EXPECT_EQ(ScanLoopTags(wav.data(), wav.size()).start, 100) << "a tag that begins before byte 1000 is read whole";
    DecodedSound decoded;
    ASSERT_TRUE(DecodeSoundWhole(wav.data(), wav.size(), decoded));
    ASSERT_EQ(decoded.frames(), 300);
    // Frames are interleaved left then right. The counting signal gives frame 7 the sample 7,
    // which decodes as 7/32768 on the left.
    EXPECT_FLOAT_EQ(decoded.samples[2 * 7], 7 / 32768.0f);
    EXPECT_FLOAT_EQ(decoded.samples[2 * 7 + 1], 0.0f) << "the right channel is silent";
    const std::vector<uint8_t>& ogg = files.at("b.ogg");
    EXPECT_EQ(ScanLoopTags(ogg.data(), ogg.size()).start, 7);
    ASSERT_TRUE(DecodeSoundWhole(ogg.data(), ogg.size(), decoded));
    EXPECT_EQ(decoded.frames(), 4410);
    SmfSong song;
    // The single MIDI track is a note-on for note 60, a note-off 480 ticks later, then the
    // end-of-track meta event.
    EXPECT_TRUE(ParseSmf(files.at("c.mid").data(), files.at("c.mid").size(), song));
}

TEST(GameBuilderSpec, TunesPlayTheirNotesOverAndOver) {
    // A tenth of a second of A (440 Hz: 44 cycles, two zero crossings each), a rest, then the list again.
    const std::vector<float> tune = TuneSignal(4 * 4410, 1, 44100, {{69, 4410}, {0, 4410}}, 0.5f);
    // Counts sign changes over the first 4410 frames, which hold the note. 440 Hz for 0.1 s is 44
    // cycles, giving 88 crossings, give or take one at the edges.
    int crossings = 0;
    for (size_t i = 1; i < 4410; ++i)
        crossings += (tune[i - 1] < 0) != (tune[i] < 0);
    EXPECT_NEAR(crossings, 88, 1);
    // The note-0 entry is a rest: frames 4410 to 8819 are exactly zero.
    for (size_t i = 4410; i < 2 * 4410; ++i)
        ASSERT_EQ(tune[i], 0.0f) << i;
    // Frames 8820 onward repeat the first 8820, so the list of notes starts over once it ends.
    for (size_t i = 0; i < 2 * 4410; ++i)
        ASSERT_EQ(tune[i + 2 * 4410], tune[i]) << i;
}

TEST(GameBuilderSpec, RowsPaintCellsAndConnectTheirAutotiles) {
    // A 3 x 2 lake: each cell's corner digits come from its neighbours (the editor's codes).
    const Json lake = Json::Parse(R"({"width": 5, "height": 4, "rows": {"legend": {".": 3, "~": 200000, " ": 100000},
        "layers": [[".....", ".~~~.", ".~~~.", "....."], ["     ", "     ", "     ", "    ."]]}})");
    // Layer 0 is drawn from '.' and '~'. Layer 1 is spaces (100000) except one '.'.
    const MapData map = MapDataFromJson(lake, CodePage::Cp932);
    EXPECT_EQ(map.Cell(0, 0, 0), 3);
    EXPECT_EQ(map.Cell(1, 0, 0), 100000);
    // The only '.' of layer 1, at the last column of the last row.
    EXPECT_EQ(map.Cell(1, 4, 3), 3);
    // Cells (1,1), (2,1) and (3,2) are the lake's top-left, top-middle and bottom-right. Each gets
    // 200000 plus the corner code of its own neighbours.
    EXPECT_EQ(map.Cell(0, 1, 1), 200000 + 214);
    EXPECT_EQ(map.Cell(0, 2, 1), 200000 + 2244);
    EXPECT_EQ(map.Cell(0, 3, 2), 200000 + 4120);
    // Off the map counts as the same autotile, unless the rows wrap round as a looping map does.
    for (const auto& [wrap, code] : {std::pair{false, 4120}, {true, 0}}) {
        // Only cell (0,0) is autotile 300000. Without wrap, its five off-map neighbours count as
        // the same and its three on-map neighbours do not, giving 4120. With wrap, all eight
        // neighbours are '.' cells from the far edges, giving 0.
        Json corner = Json::Parse(R"({"width": 3, "height": 3, "rows": {"legend": {".": 3, "~": 300000},
            "layers": [["~..", "...", "..."]]}})");
        // Taking rows out gives a copy, so after "wrap" is added it must be set back into corner.
        Json rows = *corner.Get("rows");
        rows.Set("wrap", wrap);
        corner.Set("rows", rows);
        EXPECT_EQ(MapDataFromJson(corner, CodePage::Cp932).Cell(0, 0, 0), 300000 + code) << wrap;
    }
}

TEST(GameBuilderSpec, FaultsAreReportedWithTheirPlace) {
    // Among these: 300 does not fit the option byte, x 5 lies outside a width of 2, "abc" is
    // odd-length hex, the emoji has no form in the game's code page, "x" is missing from the
    // legend, and "..." is longer than a width of 2.
    const char* const faults[] = {
        R"({"gameDat": {"options": {"NoSuchOption": 1}}})",
        R"({"gameDat": {"options": {"FrameRate": 300}}})",
        R"({"maps": [{"width": 2}]})",
        R"({"maps": [{"file": "M.mps", "width": 2, "height": 2, "cells": [[0, 5, 0, 1]]}]})",
        R"({"maps": [{"file": "M.mps", "events": [{"pageCount": 3}]}]})",
        R"({"commonEvents": [{"commands": [{"ints": [1, 2], "strings": [{"hex": "abc"}]}]}]})",
        R"({"tileSets": {"level": 1, "sets": [{"flags": [256]}]}})",
        R"({"gameDat": {"strings": {"GameTitle": "😀"}}})",
        R"({"gameDat": )",
        R"({"sounds": [{"path": "a.mp4", "format": "mp4"}]})",
        R"({"sounds": [{"path": "a.wav", "channels": 1, "side": "left"}]})",
        R"({"sounds": [{"path": "a.wav", "loopStart": 5, "tagOffset": 10}]})",
        R"({"sounds": [{"path": "a.mid", "format": "midi"}]})",
        R"({"maps": [{"file": "M.mps", "width": 2, "height": 1, "rows": {"legend": {".": 0}, "layers": [[".x"]]}}]})",
        R"({"maps": [{"file": "M.mps", "width": 2, "height": 1, "rows": {"legend": {".": 0}, "layers": [["..."]]}}]})",
        R"({"images": [{"path": "a.png", "draw": "tiles", "tiles": ["lava"]}]})",
        R"({"sounds": [{"path": "a.wav", "signal": "tune", "notes": [[60, 0]]}]})",
        R"({"images": [{"path": "a.png", "draw": "characters", "directions": 6}]})",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        // Parse sits inside EXPECT_THROW, so the cut-off spec counts through the parser's own
        // JsonError.
        EXPECT_THROW(BuildGameFiles(Json::Parse(fault)), JsonError);
    }
}

TEST(JsonText, ParsesWhatItWritesAndPointsAtFaults) {
    const Json value = Json::Parse(R"({"a": [1, -2, 3.5, true, null], "b": {"c": "\u00e9\ud83d\ude00\n"}, "d": []})");
    EXPECT_EQ(value.Get("a")->size(), 5u);
    EXPECT_EQ((*value.Get("a"))[1].AsInt(), -2);
    EXPECT_EQ(value.Get("b")->Get("c")->AsString(), "\xc3\xa9\xf0\x9f\x98\x80\n");
    // Re-parsing a dump and dumping it again gives the same text, both for the default layout and
    // for Dump(-1).
    EXPECT_EQ(Json::Parse(value.Dump()).Dump(), value.Dump());
    EXPECT_EQ(Json::Parse(value.Dump(-1)).Dump(), value.Dump());
    try {
        // Offset 6 is the second comma, the place where a value was expected.
        Json::Parse("[1, 2,, 3]");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("offset 6"), std::string::npos) << e.what();
    }
    // Covers empty input, an unclosed object, a missing comma, an open string, a number followed
    // by junk, a missing colon, a cut-off literal, and text after the value.
    for (const char* bad : {"", "{", "[1 2]", "\"open", "01x", "{\"a\" 1}", "tru", "[1] 2"})
        EXPECT_THROW(Json::Parse(bad), JsonError) << bad;
}

TEST(JsonText, IntegersStayExactAndElementsCopyOut) {
    const struct {
        const char* text;
        Json::Kind kind;
        int64_t value; // AsInt, where the kind is Int
    } numbers[] = {
        {"9007199254740993", Json::Kind::Int, 9007199254740993}, // 2^53 + 1: no double holds it
        {"-9223372036854775808", Json::Kind::Int, INT64_MIN},
        {"9223372036854775807", Json::Kind::Int, INT64_MAX},
        {"18446744073709551615", Json::Kind::Double, 0}, // beyond 64 signed bits: only a number
        {"-0", Json::Kind::Int, 0},
        {"2.0", Json::Kind::Double, 2},
    };
    for (const auto& number : numbers) {
        SCOPED_TRACE(number.text);
        const Json parsed = Json::Parse(std::string("[") + number.text + "]");
        EXPECT_EQ(parsed[0].kind(), number.kind);
        if (number.kind == Json::Kind::Int) {
            EXPECT_EQ(parsed[0].AsInt(), number.value);
            // Dump(-1) writes an Int back as its exact digits; "-0" comes back as "0".
            EXPECT_EQ(parsed.Dump(-1), std::string("[") + std::to_string(number.value) + "]");
        }
    }
    // A Double that holds a whole number still converts through AsInt.
    EXPECT_EQ(Json::Parse("[2.0]")[0].AsInt(), 2);
    // A value beyond int64 is a Double, and AsInt throws for it instead of wrapping.
    EXPECT_THROW(Json::Parse("[18446744073709551615]")[0].AsInt(), JsonError);

    // An element taken out is a value of its own; the tree it came from does not change with it.
    Json tree = Json::Parse(R"({"a": [1, 2], "b": {"c": "d"}})");
    // a is a copy: pushing 3 onto it leaves the tree's "a" with two elements.
    Json a = *tree.Get("a");
    a.Push(3);
    EXPECT_EQ(tree.Get("a")->size(), 2u);
    const Json* c = tree.Get("b")->Get("c");
    const Json moved = std::move(tree);
    EXPECT_EQ(c->AsString(), "d") << "a moved value keeps its elements where they were";
    EXPECT_EQ(moved.Dump(-1), R"({"a":[1, 2],"b":{"c":"d"}})");
}

} // namespace
} // namespace tarn::test
