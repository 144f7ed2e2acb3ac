// The save sections of the characters, the hero and party, the map state and the pictures: round trips,
// older versions, the live read and hostile counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "presentation/stored_byte_codes.h"
#include "section_bytes.h"
#include "support/world_harness.h"

namespace tarn {
namespace {

using test::Bytes;
using test::Json;

// A name whose bytes must come back unchanged from every text field that stores it; the tests
// below use it as a graphic name, an autotile name and a picture's text.
const std::string kTrailBackslash = "\x95\x5C\\x";
// Built in two parts because "\x05b" in one literal would take the b into the hex escape; the four
// bytes then hold two control bytes between two letters, which the picture test expects to pass
// through WidenMessageCodes when read at a version below 125.
const std::string kOldCode = std::string("a\x01\x05", 3) + "b";

// A built game with map 0 of 20 x 15 holding three events, and a second tileset.
Json WorldGame() {
    // Tileset 1 ("U") has two images and the passage flags 7 and 8; map 0 uses it, so reads that
    // copy from the tileset list expect "MapChip/other.png" and those flags.
    Json spec = Json::Parse(R"({
      "tileSets": [{"name": "T", "images": ["MapChip/base.png"], "tags": [0], "flags": [0]},
                   {"name": "U", "images": ["MapChip/other.png", "a1.png"], "tags": [0], "flags": [7, 8]}],
      "commonEvents": [{"number": 0, "name": "C", "trigger": 32, "commands": [{"ints": [0]}]}],
      "start": {"map": 0, "x": 3, "y": 4}})");
    Json maps = Json::Array();
    Json map = Json::Object();
    map.Set("file", "MapData/Map000.mps");
    map.Set("tileSet", 1);
    map.Set("width", 20);
    map.Set("height", 15);
    Json events = Json::Array();
    // Event id n stands at x = n, y = 2, each with one page; the live read later expects event
    // index 2 to take its position from this map rather than from the save.
    for (int id = 1; id <= 3; ++id)
        events.Push(Json::Parse(R"({"id": )" + std::to_string(id) + R"(, "name": "E", "x": )" + std::to_string(id) +
                                R"(, "y": 2, "pages": [{"graphic": "e.png", "trigger": 0, "movement": {"type": 0},
                                "commands": [{"ints": [0]}]}]})"));
    map.Set("events", events);
    maps.Push(map);
    spec.Set("maps", maps);
    spec.Set("mapList", Json::Parse(R"({"items": 8, "maps": [{"file": "MapData/Map000.mps"}]})"));
    return spec;
}

// Each test writes a section through Written and reads it back through Reading, then asks
// TheSaveBuffer() what the read left: Remaining() for unread bytes, ShortRead() for a read that
// ran out.
class WorldSectionTest : public ::testing::Test {
protected:
    WorldSectionTest() : run_(WorldGame()) {}
    // Runs the callback against the shared save buffer at the given version and returns the bytes
    // it wrote.
    template <class Write> std::vector<uint8_t> Written(Write write, int16_t version = kSaveFormatVersion) {
        return test::WrittenSection(write, version);
    }
    SaveBuffer& Reading(std::vector<uint8_t> bytes, int16_t version = kSaveFormatVersion) {
        return test::SectionToRead(std::move(bytes), version);
    }
    // A character whose saved fields all differ from the defaults.
    static Character Sample() {
        Character c;
        c.id = 7;
        c.x = -3;
        // Extreme and negative values here and below (INT32_MAX, -1) check that the full 32-bit
        // range, sign included, survives the round trip.
        c.y = INT32_MAX;
        c.height = 12;
        c.erased = true;
        c.tileGraphic = 40;
        c.SetGraphic("hero$.png");
        c.opacity = -1;
        c.blendMode = 2;
        c.direction = 9;
        c.pattern = 3;
        c.forcedRoute = true;
        c.route.moveType = 1;
        // One command with values and a string and one with neither, so both an empty and a filled
        // value list and name are stored.
        c.route.commands = {MoveCommand{3, {1, -2}, "t"}, MoveCommand{201, {}, ""}};
        c.savedRoute.commands = {MoveCommand{5, {9}, ""}};
        c.moveType = 2;
        c.moveSpeed = 5;
        c.frequency = 1;
        c.animSpeed = 4;
        c.routeIndex = 1;
        c.savedRouteIndex = -1;
        c.topLayer = true;
        // The failure test finds this list in the bytes by its count 3 followed by 1, -1 and 3.
        c.spareList = {1, -1, 3};
        c.walkAnimation = false;
        c.stepAnimation = true;
        c.cycleColour = 0x123456;
        c.cyclePeriod = 30;
        c.cyclePhase = 2;
        c.cycleMode = 1;
        c.stepSize = 2;
        return c;
    }

    test::WorldHarness run_;
    test::SectionVersionScope versionScope_;
};

TEST_F(WorldSectionTest, CharacterRoundTripAndOlderVersions) {
    const Character saved = Sample();
    // Written at the current version, so every gated field is present.
    const std::vector<uint8_t> bytes = Written([&] { saved.WriteSave(TheSaveBuffer()); });
    Character read;
    ASSERT_TRUE(read.ReadSave(Reading(bytes)));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_EQ(read.graphicKind, -1);
    EXPECT_EQ(read.route, saved.route);
    EXPECT_EQ(read.savedRoute, saved.savedRoute);
    EXPECT_EQ(read.frequency, 1);
    EXPECT_EQ(read.animSpeed, 4);
    EXPECT_EQ(read.spareList, saved.spareList);
    // The drawing position is not saved: the character read stands on its position.
    EXPECT_FALSE(read.IsBetweenTiles());
    // Writing the read character again must give the same bytes, so no field is lost or reordered.
    EXPECT_EQ(Written([&] { read.WriteSave(TheSaveBuffer()); }), bytes);

    // Older files lack the gated fields at the end: they keep what the character had, and what
    // follows belongs to the next section.
    struct Case {
        int16_t version;
        size_t left;
        bool animation, cycle, step;
    };
    // Worked numbers: version 111 stops before three gated groups, leaving 22 bytes: 2 of the
    // animation flags (from 112), 16 of the four cycle integers (from 115) and 4 of the step size
    // (from 120); 112 leaves 16 + 4, 115 leaves 4, and 120 reads it all.
    for (const Case c : {Case{111, 2 + 16 + 4, false, false, false}, Case{112, 16 + 4, true, false, false},
                         Case{115, 4, true, true, false}, Case{120, 0, true, true, true}}) {
        Character old;
        ASSERT_TRUE(old.ReadSave(Reading(bytes, c.version))) << c.version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), c.left) << c.version;
        // Unread groups keep the defaults of a new Character: stepAnimation false, cyclePeriod 0,
        // stepSize 1.
        EXPECT_EQ(old.stepAnimation, c.animation) << c.version;
        EXPECT_EQ(old.cyclePeriod, c.cycle ? 30 : 0) << c.version;
        EXPECT_EQ(old.stepSize, c.step ? 2 : 1) << c.version;
        // A file of that version, as the game builder writes it, ends where that version's record ends.
        EXPECT_EQ(Written([&] { saved.WriteSave(TheSaveBuffer()); }, c.version),
                  std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(c.left)))
            << c.version;
    }
    // An empty name is a length of 1 and a zero byte.
    Character plain;
    plain.SetGraphic("");
    const std::vector<uint8_t> empty = Written([&] { plain.WriteSave(TheSaveBuffer()); });
    // Bytes 21 to 23 are the name's 16-bit length, 1, and the single zero byte, so the length
    // counts the terminator.
    EXPECT_EQ(std::vector<uint8_t>(empty.begin() + 21, empty.begin() + 24), (std::vector<uint8_t>{1, 0, 0}));
}

TEST_F(WorldSectionTest, CharacterHostileCountsAreDamage) {
    Character saved = Sample();
    // Distinct option and flag bytes let the byte search tell the two routes apart: the route's
    // move type is 1, the saved route's 0.
    saved.route.options = 0x5A;
    saved.route.flags = 0xA5;
    saved.savedRoute.options = 0x3C;
    saved.savedRoute.flags = 0xC3;
    const std::vector<uint8_t> bytes = Written([&] { saved.WriteSave(TheSaveBuffer()); });
    auto at = [&](std::vector<uint8_t> pattern, size_t after) {
        const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        EXPECT_NE(found, bytes.end());
        return static_cast<size_t>(found - bytes.begin()) + after;
    };
    // The counts: of each route's commands (after its move type, options and flags), of the first command's
    // values, and of the spare list.
    const size_t route = at({1, 0x5A, 0xA5}, 3);
    const size_t savedRoute = at({0, 0x3C, 0xC3}, 3);
    // Offset of the spare list's count, at the start of its pattern.
    const size_t spare = at(test::Bytes().I32(3).I32(1).I32(-1).I32(3).data, 0);
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> value;
    };
    const Case cases[] = {
        {"negative route", route, test::Bytes().I32(-1).data},
        {"huge route", route, test::Bytes().I32(INT32_MAX).data},
        {"route one past the longest", route, test::Bytes().I32(MoveRoute::kMaxCommands + 1).data},
        {"negative saved route", savedRoute, test::Bytes().I32(-1).data},
        {"command values past the bytes", route + 5, {255}},
        {"negative spare list", spare, test::Bytes().I32(-1).data},
        {"huge spare list", spare, test::Bytes().I32(0x40000000).data},
    };
    // Each case changes one count in a copy of the good record; every one must make ReadSave
    // return false with the buffer marked short.
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
        Character read;
        EXPECT_FALSE(read.ReadSave(Reading(damaged))) << c.what;
        EXPECT_TRUE(TheSaveBuffer().ShortRead()) << c.what;
    }
    // An empty route whose count says one past the longest: the rest of the record would read well, so
    // only the count tells the damage.
    Character empty = saved;
    empty.route.commands.clear();
    std::vector<uint8_t> over = Written([&] { empty.WriteSave(TheSaveBuffer()); });
    const std::vector<uint8_t> head = {1, 0x5A, 0xA5};
    const size_t count =
        static_cast<size_t>(std::search(over.begin(), over.end(), head.begin(), head.end()) - over.begin()) + 3;
    ASSERT_LT(count, over.size());
    const int32_t tooLong = MoveRoute::kMaxCommands + 1;
    // Writes the count in host byte order, which matches the little-endian layout of the other
    // writes only on such hosts.
    std::memcpy(over.data() + count, &tooLong, 4);
    Character read;
    EXPECT_FALSE(read.ReadSave(Reading(over)));
    EXPECT_TRUE(TheSaveBuffer().ShortRead());
}

TEST_F(WorldSectionTest, HeroAndPartyRoundTripAndDamage) {
    Hero hero;
    hero.x = 11;
    hero.party[4].x = 44;
    hero.party[4].SetGraphic(kTrailBackslash);
    hero.lockstep = true;
    // A trail of 100 entries, all 6 but the first, so order and length are both checked.
    hero.trail.assign(100, 6);
    hero.trail[0] = 2;
    const std::vector<uint8_t> bytes = Written([&] { hero.WriteSave(TheSaveBuffer()); });
    Hero read;
    ASSERT_TRUE(read.ReadSave(Reading(bytes)));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_EQ(read.x, 11);
    ASSERT_EQ(read.party.size(), 5u);
    EXPECT_EQ(read.party[4].x, 44);
    EXPECT_EQ(read.party[4].graphicName, kTrailBackslash);
    EXPECT_TRUE(read.lockstep);
    EXPECT_EQ(read.trail, hero.trail);

    // The trail of 100 takes its count and 400 bytes at the end.
    const size_t trailAt = bytes.size() - 404;
    // The party count follows the base Character record directly, so its offset is that record's
    // size.
    const size_t countAt = Written([&] { static_cast<const Character&>(hero).WriteSave(TheSaveBuffer()); }).size();
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    // The party must hold exactly five members, so 4 and 6 fail as well as -1; a trail count of
    // 101 asks for 404 bytes where 400 remain.
    for (const Case c : {Case{"party of 4", countAt, 4}, Case{"party of 6", countAt, 6},
                         Case{"negative party", countAt, -1}, Case{"negative trail", trailAt, -1},
                         Case{"trail beyond the bytes", trailAt, 101}}) {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + c.at, &c.value, 4);
        Hero target;
        EXPECT_FALSE(target.ReadSave(Reading(damaged))) << c.what;
        EXPECT_TRUE(TheSaveBuffer().ShortRead()) << c.what;
        // A failed read leaves the party at its five members.
        EXPECT_EQ(target.party.size(), 5u) << c.what;
    }
    // Cut inside the party: the members after the cut keep their state.
    Hero cut;
    cut.party[4].x = -9;
    // The cut leaves the party count and 36 bytes of the first member; members are read in place,
    // so the fifth keeps its -9.
    EXPECT_FALSE(cut.ReadSave(Reading({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(countAt + 40)})));
    EXPECT_EQ(cut.party[4].x, -9);
}

TEST_F(WorldSectionTest, MapRoundTripIntoASnapshot) {
    ASSERT_TRUE(run_.EnterStartMap());
    MapState& live = run_.map();
    // Layer 2, x 19, y 14 is the last cell of the last layer, and cell (0, 0, 0) gets a negative
    // value to check sign.
    live.mapData.Cell(2, 19, 14) = 123456;
    live.mapData.Cell(0, 0, 0) = -5;
    live.ScrollX = 640;
    live.autotileImages[14] = kTrailBackslash;
    live.passageFlags[1] = 0x7FFFFFFF;
    live.events[2].x = 17;
    live.zoomPercent = 250;
    const std::vector<uint8_t> bytes = Written([&] { live.WriteSave(TheSaveBuffer()); });
    // A 20 x 15 map stores 900 cells after its width and height.
    EXPECT_EQ(bytes[12], 20);
    EXPECT_EQ(bytes[16], 15);
    EXPECT_EQ(bytes[20 + 3600 - 4], 0x40); // 123456 = 0x1E240, the last cell of layer 2

    MapState snapshot;
    // A snapshot read (false) fills the state from the bytes alone and reports nothing, yet the
    // tileset image still comes from tileset 1 in the list.
    ASSERT_TRUE(snapshot.ReadSave(Reading(bytes), false));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_TRUE(run_.recorder.reports.empty());
    EXPECT_EQ(snapshot.mapNumber, 0);
    EXPECT_EQ(snapshot.mapData.layers, live.mapData.layers);
    EXPECT_EQ(snapshot.ScrollX, 640);
    EXPECT_EQ(snapshot.tilesetImage, "MapChip/other.png");
    EXPECT_EQ(snapshot.autotileImages, live.autotileImages);
    EXPECT_EQ(snapshot.passageFlags, live.passageFlags);
    ASSERT_EQ(snapshot.events.size(), 3u);
    EXPECT_EQ(snapshot.events[2].x, 17);
    EXPECT_EQ(snapshot.zoomPercent, 250);
    // The snapshot writes back the same bytes as the live map it came from.
    EXPECT_EQ(Written([&] { snapshot.WriteSave(TheSaveBuffer()); }), bytes);
}

TEST_F(WorldSectionTest, MapLiveReadOverlaysTheMapFile) {
    ASSERT_TRUE(run_.EnterStartMap());
    MapState saved = run_.map();
    saved.mapData.Cell(1, 4, 4) = 77;
    // Keeps events 0 and 1, so the save holds two events while the map file holds three.
    saved.events.erase(saved.events.begin() + 2, saved.events.end());
    saved.events[0].x = 15;
    const std::vector<uint8_t> two = Written([&] { saved.WriteSave(TheSaveBuffer()); });
    run_.map().Reset();
    // A live read over a reset map: saved cells and events overwrite the map file's, and event
    // index 2, absent from the save, keeps the map file's position.
    ASSERT_TRUE(run_.map().ReadSave(Reading(two), true));
    EXPECT_EQ(run_.map().mapData.Cell(1, 4, 4), 77);
    ASSERT_EQ(run_.map().events.size(), 3u);
    EXPECT_EQ(run_.map().events[0].x, 15);
    EXPECT_EQ(run_.map().events[2].x, 2 * 3); // as the map file places it
    EXPECT_TRUE(run_.recorder.reports.empty());

    // A map that now holds fewer events than were saved: lengthened, and warned about only when live.
    saved = run_.map();
    // Four events saved against a map file of three.
    saved.events.push_back(saved.events[0]);
    const std::vector<uint8_t> four = Written([&] { saved.WriteSave(TheSaveBuffer()); });
    MapState snapshot;
    // A snapshot takes the four events without a report.
    ASSERT_TRUE(snapshot.ReadSave(Reading(four), false));
    EXPECT_TRUE(run_.recorder.reports.empty());
    run_.map().Reset();
    // The live read keeps all four events and records one warning.
    ASSERT_TRUE(run_.map().ReadSave(Reading(four), true));
    EXPECT_EQ(run_.map().events.size(), 4u);
    ASSERT_EQ(run_.recorder.reports.size(), 1u);
    EXPECT_EQ(run_.recorder.reports[0].message, Translate(kMsgMapEventCountShrank));
}

TEST_F(WorldSectionTest, MapOlderVersionsAndHostileCounts) {
    ASSERT_TRUE(run_.EnterStartMap());
    // Builds a map record as a given version writes it: three integers, the width, height and
    // three layers of 9 from 105, the tileset name, 7 autotile names (15 from 115), two passage
    // flags (single bytes before 100), a zero event count, 11 bytes of 3 from 114, and a zero list
    // count.
    auto section = [](int16_t version, int32_t width, int32_t height, int32_t flag) {
        Bytes b;
        b.I32(0).I32(8).I32(16);
        if (version >= 105) b.I32(width).I32(height).Repeat(3 * width * height, 9);
        b.Text32("base.png");
        for (int i = 0; i < (version >= 115 ? 15 : 7); ++i)
            b.Text32("auto");
        b.I32(2);
        for (int i = 0; i < 2; ++i)
            version >= 100 ? b.I32(flag) : b.U8(static_cast<uint8_t>(flag));
        b.I32(0);
        if (version >= 114) b.Repeat(11, 3);
        b.I32(0);
        return b.data;
    };
    // Without a tileset to copy (a number beyond the list), what the file holds stays; older flags
    // replace the low byte.
    for (int16_t version : {99, 104, 114, 115}) {
        MapState map;
        map.mapData.header.tileSetNumber = 99;
        map.passageFlags = {0x700, 0x700};
        ASSERT_TRUE(map.ReadSave(Reading(section(version, 20, 15, 0x1AB), version), false)) << version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), 0u) << version;
        EXPECT_EQ(map.passageFlags[1], version < 100 ? 0x7AB : 0x1AB) << version;
        EXPECT_EQ(map.tilesetImage, "base.png") << version;
        EXPECT_EQ(map.autotileImages[7], version >= 115 ? "auto" : "") << version;
        EXPECT_EQ(map.zoomTotal, version >= 114 ? 3 : 0) << version;
        if (version >= 105) {
            EXPECT_EQ(map.mapData.Cell(0, 1, 1), 9) << version;
        }
    }
    // A file of version 114 holds 15 names, then takes the tileset and its flags from the list after all.
    const std::vector<int32_t> listFlags = run_.map().passageFlags;
    // A copy of the live map keeps tileset 1, so the image and flags come from the list while the
    // cells still come from the file.
    MapState map = run_.map();
    ASSERT_TRUE(map.ReadSave(Reading(section(114, 20, 15, 0x1AB), 114), false));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    EXPECT_EQ(map.tilesetImage, "MapChip/other.png");
    EXPECT_EQ(map.autotileImages[7], "");
    EXPECT_EQ(map.passageFlags, listFlags);
    EXPECT_EQ(map.mapData.Cell(0, 1, 1), 9);

    struct Hostile {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Hostile> hostile = {
        {"negative width", Bytes().I32(0).I32(0).I32(0).I32(-1).I32(1).data},
        {"overflowing size", Bytes().I32(0).I32(0).I32(0).I32(0x10000).I32(0x10000).data},
        {"empty width, huge height", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0x70000000).Repeat(64, 0).data},
        {"negative flags", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0).Text32("").Repeat(15, 0).I32(-1).data},
        {"huge events", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0).Repeat(16, 0).I32(0).I32(100000).data},
        {"huge list", Bytes().I32(0).I32(0).I32(0).I32(0).I32(0).Repeat(16, 0).I32(0).I32(0).Repeat(11, 0).I32(1 << 30).data},
    };
    // Every hostile record must fail as a short read and leave no events behind.
    for (const Hostile& h : hostile) {
        MapState map;
        EXPECT_FALSE(map.ReadSave(Reading(h.bytes), false)) << h.what;
        EXPECT_TRUE(TheSaveBuffer().ShortRead()) << h.what;
        EXPECT_LE(map.events.size(), 0u) << h.what;
    }
}

// --- Pictures ---

TEST_F(WorldSectionTest, PicturesRoundTripInListOrder) {
    PictureManager pictures;
    // Numbers with gaps: the read keeps list order, and Find maps a number to its entry.
    for (int32_t number : {2, 5, 9}) {
        Picture p(number);
        p.fileName = "pic" + std::to_string(number) + ".png";
        p.x = number * 10;
        p.remaining = 30;
        p.tone = {1, 2, 3};
        p.shapeCode = number;
        p.pulsePause = -number;
        p.cornerY[3] = INT32_MIN;
        pictures.pictures.push_back(p);
    }
    // The second picture shows text with no file name; the third is a shape named "<SQUARE>".
    pictures.pictures[1].isString = true;
    pictures.pictures[1].fileName.clear();
    pictures.pictures[1].text.source = kTrailBackslash;
    pictures.pictures[2].isShape = true;
    pictures.pictures[2].fileName = "<SQUARE>";
    pictures.pictures[2].splitX = 64;
    // Rebuilds the number lookup after the list was filled directly.
    pictures.RebuildIndex();
    const std::vector<uint8_t> bytes = Written([&] { pictures.WriteSave(TheSaveBuffer()); });

    PictureManager read;
    ASSERT_TRUE(read.ReadSave(Reading(bytes), false));
    EXPECT_EQ(TheSaveBuffer().Remaining(), 0u);
    ASSERT_EQ(read.pictures.size(), 3u);
    EXPECT_EQ(read.count, 3);
    EXPECT_EQ(read.Find(5), &read.pictures[1]);
    EXPECT_EQ(read.pictures[1].text.source, kTrailBackslash);
    EXPECT_EQ(read.pictures[0].fileName, "pic2.png");
    EXPECT_EQ(read.pictures[2].cornerY[3], INT32_MIN);
    for (const Picture& p : read.pictures)
        EXPECT_TRUE(p.hidden) << p.number; // a snapshot holds data only
    EXPECT_EQ(Written([&] { read.WriteSave(TheSaveBuffer()); }), bytes);

    // A live read shows a geometric shape again without any image.
    PictureManager live;
    // A live read shows the string and shape pictures again; the shape keeps its split.
    ASSERT_TRUE(live.ReadSave(Reading(bytes), true));
    EXPECT_FALSE(live.pictures[2].hidden);
    EXPECT_EQ(live.pictures[2].splitX, 64);
    EXPECT_FALSE(live.pictures[1].hidden);
}

TEST_F(WorldSectionTest, PictureFieldsByVersion) {
    Picture p(4);
    p.isString = true;
    p.text.source = kOldCode;
    p.scrollLinked = true;
    p.blinkMode = 3;
    p.pulseX = 5;
    p.animMode = 6;
    p.shownLine = 7;
    p.shapeCode = 8;
    p.filled = 0;
    PictureManager pictures;
    pictures.pictures = {p};
    const std::vector<uint8_t> bytes = Written([&] { pictures.WriteSave(TheSaveBuffer()); });
    // The entry's fixed part, then the gated groups in file order.
    const size_t fixed = 2 + 10 + 2 + kOldCode.size() + 1 + 16 + 32 + 24;
    auto cut = [&](std::initializer_list<size_t> groups) {
        std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(fixed));
        size_t at = fixed;
        // Group 6 is gated at 115 yet comes after the groups of 116 and 117 in file order, so
        // version 115 keeps groups 0, 1, 2, 3 and 6.
        const size_t sizes[] = {72, 1, 2 + 32, 16, 20, 24, 24, 12}; // 105, 107, 114, 115, 116, 117, 115, 118
        for (size_t g = 0; g < 8; ++g) {
            const bool kept = std::find(groups.begin(), groups.end(), g) != groups.end();
            if (kept) out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                                 bytes.begin() + static_cast<ptrdiff_t>(at + sizes[g]));
            at += sizes[g];
        }
        return out;
    };
    struct Case {
        int16_t version;
        std::vector<uint8_t> file;
        int32_t blink, pulse, anim, shown, shape;
    };
    // Fields whose group is absent keep a new picture's values: blink, pulse and animation 0,
    // shown line and shape code -1, and filled 1 before 118.
    const std::vector<Case> cases = {
        {110, cut({0, 1}), 0, 0, 0, -1, -1},
        {115, cut({0, 1, 2, 3, 6}), 3, 0, 0, 7, -1},
        {117, cut({0, 1, 2, 3, 4, 5, 6}), 3, 5, 6, 7, -1},
        {124, bytes, 3, 5, 6, 7, 8},
        {128, bytes, 3, 5, 6, 7, 8},
    };
    for (const Case& c : cases) {
        PictureManager read;
        ASSERT_TRUE(read.ReadSave(Reading(c.file, c.version), false)) << c.version;
        EXPECT_EQ(TheSaveBuffer().Remaining(), 0u) << c.version;
        const Picture& r = read.pictures.at(0);
        EXPECT_EQ(r.blinkMode, c.blink) << c.version;
        EXPECT_EQ(r.pulseX, c.pulse) << c.version;
        EXPECT_EQ(r.animMode, c.anim) << c.version;
        EXPECT_EQ(r.shownLine, c.shown) << c.version;
        EXPECT_EQ(r.shapeCode, c.shape) << c.version;
        EXPECT_EQ(r.filled, c.version >= 118 ? 0 : 1) << c.version;
        // Text read below version 125 is passed through WidenMessageCodes; from 125 it is taken as
        // stored.
        EXPECT_EQ(r.text.source, c.version < 125 ? WidenMessageCodes(kOldCode) : kOldCode) << c.version;
    }
}

// A file cut inside an entry's fixed tail reads short: the fields before the cut are read, the field it splits
// and those after it keep a new picture's values.
TEST_F(WorldSectionTest, PictureEntriesCutInsideTheirTail) {
    Picture p(3);
    p.fileName = "a.png";
    p.pattern = 5;
    p.opacity = 6;
    p.tone = {7, 8, 9};
    p.toneStart = {10, 11, 12};
    p.shapeParam = 13;
    p.filled = 0;
    PictureManager pictures;
    pictures.pictures = {p, p};
    const std::vector<uint8_t> bytes = Written([&] { pictures.WriteSave(TheSaveBuffer()); });
    // The second entry's head: number, four flags and the anchor, the name as text16, four integers.
    const size_t tail = 2 + (bytes.size() - 2) / 2 + 10 + 8 + 16;
    const Picture fresh;
    struct Case {
        size_t cut;
        int32_t pattern, opacity;
        std::array<int32_t, 3> toneStart;
        int32_t shapeParam, filled;
    };
    // Worked cuts: tail + 2 splits pattern, tail + 6 splits opacity, tail + 50 lands in the second
    // toneStart value so only 10 is read, and one byte short splits filled.
    const Case cases[] = {
        {tail + 2, fresh.pattern, fresh.opacity, fresh.toneStart, fresh.shapeParam, fresh.filled},
        {tail + 6, 5, fresh.opacity, fresh.toneStart, fresh.shapeParam, fresh.filled},
        {tail + 32 + 12 + 6, 5, 6, {10, 0, 0}, fresh.shapeParam, fresh.filled},
        {bytes.size() - 1, 5, 6, {10, 11, 12}, 13, fresh.filled},
        {bytes.size(), 5, 6, {10, 11, 12}, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        PictureManager read;
        // The result is not checked here; ShortRead tells whether the cut fell inside the data.
        read.ReadSave(Reading({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.cut)}), false);
        EXPECT_EQ(TheSaveBuffer().ShortRead(), c.cut < bytes.size());
        ASSERT_EQ(read.pictures.size(), 2u);
        // The first entry is whole in every cut and reads fully.
        EXPECT_EQ(read.pictures[0].filled, 0);
        EXPECT_EQ(read.pictures[0].tone, p.tone);
        const Picture& r = read.pictures[1];
        EXPECT_EQ(r.fileName, "a.png");
        EXPECT_EQ(r.pattern, c.pattern);
        EXPECT_EQ(r.opacity, c.opacity);
        EXPECT_EQ(r.toneStart, c.toneStart);
        EXPECT_EQ(r.shapeParam, c.shapeParam);
        EXPECT_EQ(r.filled, c.filled);
    }
}

TEST_F(WorldSectionTest, PictureCountsFailCleanlyAndOverlongListsKeepTheLowest) {
    // 32767 entries cannot fit in the four bytes that follow, and -1 is no count, so both fail
    // with an empty list.
    for (int16_t count : {int16_t{-1}, int16_t{32767}}) {
        PictureManager read;
        EXPECT_FALSE(read.ReadSave(Reading(Bytes().I16(count).I32(1).data), false)) << count;
        EXPECT_TRUE(read.pictures.empty()) << count;
    }
    PictureManager many;
    // 32769 pictures numbered 0 to 32768, two more than a count of 32767 allows.
    for (int32_t n = 0; n < 32769; ++n)
        many.pictures.emplace_back(n);
    const std::vector<uint8_t> bytes = Written([&] { many.WriteSave(TheSaveBuffer()); });
    PictureManager read;
    ASSERT_TRUE(read.ReadSave(Reading(bytes), false));
    // Only the first 32767 entries are kept, numbers 0 to 32766.
    ASSERT_EQ(read.pictures.size(), 32767u);
    EXPECT_EQ(read.pictures.back().number, 32766);
}

} // namespace
} // namespace tarn
