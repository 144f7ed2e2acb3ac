// Map-chip commands: movement during events, chip flags and their restore, the tileset switch, and the
// chip fill with its corner codes.
#include "events/commands/map_chip_commands.h"

#include <gtest/gtest.h>

#include "events/interpreter_links.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// A W x H map of one layer's worth of cells on three layers, 40 chips.
struct FakeChips final : link::MapChips {
    FakeChips(int32_t w, int32_t h, int32_t fill) : width(w), height(h) {
        for (auto& layer : cells)
            layer.assign(static_cast<size_t>(w * h), fill);
    }
    int32_t ChipMapWidth() const override { return width; }
    int32_t ChipMapHeight() const override { return height; }
    int32_t ChipCount() const override { return 40; }
    void SetChipFlags(int32_t, uint32_t) override {}
    void RestoreChipFlags() override {}
    bool SwitchTileset(int32_t) override { return false; }
    int32_t Cell(int32_t layer, int32_t x, int32_t y) const override {
        return cells[static_cast<size_t>(layer)][static_cast<size_t>(y * width + x)];
    }
    void SetCell(int32_t layer, int32_t x, int32_t y, int32_t value) override {
        cells[static_cast<size_t>(layer)][static_cast<size_t>(y * width + x)] = value;
    }
    int32_t width, height;
    std::array<std::vector<int32_t>, 3> cells;
};

TEST(MapChipFill, CornerCodesAroundTheRectangle) {
    struct Case {
        const char* what;
        int32_t x, y, w, h, chip;
        std::vector<std::tuple<int, int, int32_t>> expected;
    };
    const Case cases[] = {
        // A 3 x 3 block of autotile chip 3 on plain ground: corners, edges and the untouched middle.
        {"block", 1, 1, 3, 3, 3, {{1, 1, 400214}, {2, 1, 402244}, {3, 1, 402041}, {1, 2, 401414}, {2, 2, 404444},
                                  {3, 3, 404120}, {0, 0, 0}, {4, 4, 0}}},
        // At the map's corner the cells off the map count as the same autotile.
        {"corner", 0, 0, 1, 1, 5, {{0, 0, 604120}, {1, 0, 0}}},
        // Autotile chip 0 and plain chips keep the stored value.
        {"autotile 0", 1, 1, 2, 1, 0, {{1, 1, 104444}, {2, 1, 104444}}},
        {"plain", 1, 1, 1, 1, 20, {{1, 1, 4}}},
        // Clipped to the map; a rectangle starting off the map or a chip past the list writes nothing.
        {"clipped", 3, 3, 10, 10, 3, {{4, 4, 404444}, {3, 3, 400214}, {4, 3, 402244}}},
        {"off the map", 5, 0, 1, 1, 3, {{4, 0, 0}}},
        {"chip past the list", 0, 0, 1, 1, 40, {{0, 0, 0}}},
        {"no width", 1, 1, 0, 1, 3, {{1, 1, 0}}},
    };
    for (const Case& c : cases) {
        FakeChips map(5, 5, 0);
        FillMapChips(map, 1, c.x, c.y, c.w, c.h, c.chip);
        for (const auto& [x, y, value] : c.expected)
            EXPECT_EQ(map.Cell(1, x, y), value) << c.what << " at " << x << "," << y;
        EXPECT_EQ(map.Cell(0, 1, 1), 0) << c.what << ": other layers stay";
    }
}

TEST(MapChipFill, NeighbouringAutotilesOfTheSameChipJoin) {
    FakeChips map(4, 1, 0);
    FillMapChips(map, 0, 0, 0, 1, 1, 3);
    FillMapChips(map, 0, 1, 0, 1, 1, 3); // the second fill recomputes the first cell too
    EXPECT_EQ(map.Cell(0, 0, 0), 404444); // the rows above and below are off the map
    EXPECT_EQ(map.Cell(0, 1, 0), 404141);
    EXPECT_EQ(AutotileCornerCode({true, true, true, true, true, true, true, true, true}), 4444);
    EXPECT_EQ(AutotileCornerCode({false, true, false, true, true, true, false, true, false}), 3333);
}

// The commands on the real running map: flags, their restore after a switch, and a refused switch.
class MapChipCommands : public ::testing::Test {
protected:
    MapChipCommands() {
        MapState& map = run.runtime.mapState;
        map.mapNumber = 1;
        map.mapData.header.width = map.mapData.header.height = 3;
        for (auto& layer : map.mapData.layers)
            layer.assign(3, std::vector<int32_t>(3, 0));
        map.tilesets.sets.resize(2);
        map.tilesets.sets[0].flags.assign(30, 1);
        map.tilesets.sets[1].flags.assign(30, 2);
        map.tilesets.sets[1].imageFiles[0] = "other.png";
        map.ApplyTileset(0);
        run.runtime.links.mapChips = &map;
    }
    MapState& map() { return run.runtime.mapState; }

    ScriptHarness run{{{Line({240, 9, 0x10}), Line({230})}}};
};

TEST_F(MapChipCommands, ChipFlagsChangeAndRestoreToTheSwitchedTileset) {
    run.RunUntilIdle();
    EXPECT_EQ(map().passageFlags[17], 0x10); // literal chip 9 is tileset chip 17
    EXPECT_EQ(run.runtime.gameSystem.tilePrioritiesDirty, 1);
    EXPECT_EQ(run.runtime.systemState.moveDuringEvents, 1);

    ScriptHarness second{{{Line({241, 1}), Line({240, 9, 0x20}), Line({240, -1000000}), Line({231})}}};
    second.runtime.mapState = map();
    second.runtime.links.mapChips = &second.runtime.mapState;
    second.runtime.systemState.moveDuringEvents = 1;
    second.RunUntilIdle();
    const MapState& switched = second.runtime.mapState;
    EXPECT_EQ(switched.tilesetImage, "other.png");
    EXPECT_EQ(switched.passageFlags, std::vector<int32_t>(30, 2)); // restored to the switched tileset's
    EXPECT_EQ(second.runtime.gameSystem.reloadEventGraphics, 1);
    EXPECT_EQ(second.runtime.systemState.moveDuringEvents, 0);
}

TEST_F(MapChipCommands, ATilesetNumberOutsideTheListChangesNothing) {
    for (int32_t n : {2, -1}) {
        ScriptHarness other{{{Line({241, n})}}};
        other.runtime.mapState = map();
        other.runtime.links.mapChips = &other.runtime.mapState;
        other.RunUntilIdle();
        EXPECT_EQ(other.runtime.mapState.passageFlags, std::vector<int32_t>(30, 1)) << n;
        EXPECT_EQ(other.runtime.gameSystem.reloadEventGraphics, 0) << n;
        EXPECT_EQ(other.runtime.gameSystem.tilePrioritiesDirty, 0) << n;
    }
}

TEST_F(MapChipCommands, SetMapChipsWritesTheRunningMap) {
    // Layer 2, (1, 0), 5 x 1 of literal chip 3 (an autotile), clipped to the 3-wide map.
    ScriptHarness fill{{{Line({242, 2, 1, 0, 5, 1, 3})}}};
    fill.runtime.mapState = map();
    fill.runtime.links.mapChips = &fill.runtime.mapState;
    fill.RunUntilIdle();
    const auto& layer = fill.runtime.mapState.mapData.layers[1];
    EXPECT_EQ(layer[0][0], 0);
    EXPECT_EQ(layer[1][0], 401402);
    EXPECT_EQ(layer[2][0], 404422);
    EXPECT_EQ(fill.runtime.gameSystem.tilePrioritiesDirty, 0);
}

} // namespace
} // namespace tarn::test
