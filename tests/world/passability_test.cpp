// Tests of passability and collision: bounds, tile look-up, edges and quarters, layers, counters, tags and characters.
#include <gtest/gtest.h>

#include "support/small_map.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::SmallMapEvent;
using test::WorldFixture;

TEST(MapCells, BoundsAndTileLookUp) {
    WorldFixture f;
    SmallMap small(10, 8);
    const int32_t plain = small.Tile(0);
    small.Set(0, 9, 7, plain).Set(1, 0, 0, 300000).Set(2, 1, 0, -17).Set(2, 2, 0, -100).Set(2, 3, 0, 2000000000);
    small.Install(f.runtime);
    const MapState& map = f.map();
    // Across, the footprint's second column must fit; down, the whole map counts.
    EXPECT_TRUE(map.InBounds(18, 15));
    EXPECT_FALSE(map.InBounds(19, 0));
    EXPECT_FALSE(map.InBounds(0, 16));
    EXPECT_FALSE(map.InBounds(-1, 0));
    EXPECT_FALSE(map.InBounds(0, -1));
    f.map().loopHorizontal = f.map().loopVertical = true;
    EXPECT_TRUE(map.InBounds(-100, 1000));

    struct Case {
        int32_t x, y, layer, index;
    };
    const Case cases[] = {
        {18, 14, 0, plain + 16},   // a plain tile: its number + 16
        {19, 15, 0, plain + 16},   // both halves of the tile
        {-1, -1, 0, plain + 16},   // wrapped into the map
        {-21, -17, 0, plain + 16}, // beyond one map width still wraps: the double form
        {0, 0, 1, 2},              // an autotile: number / 100000 - 1
        {0, 0, 0, 0},              // the empty cell
        {2, 0, 2, -1},             // a stored -17 gives -1
        {4, 0, 2, -84},            // damaged numbers give indexes outside the tables
        {6, 0, 2, 19999},
        {0, 0, 3, -1}, // no such layer
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.TileAt(c.x, c.y, c.layer), c.index) << c.x << "," << c.y << " layer " << c.layer;
    EXPECT_EQ(map.FlagsOf(-84), 0);
    EXPECT_EQ(map.FlagsOf(19999), 0);
    EXPECT_EQ(map.TagOf(-1), 0);

    // A record whose layers are smaller than its header reads no tile there.
    f.map().mapData.layers[0].resize(3);
    EXPECT_EQ(map.TileAt(18, 14, 0), -1);
}

// One closing tile at tile (2, 2) (half-tile cells 4..5, 4..5) of a 10 x 8 map, or of layer 1 under a
// tile of layer 2; a character tests one step from (x, y).
struct EdgeCase {
    const char* what;
    int32_t flags;
    int32_t x, y, d;
    bool canMove;
    int32_t upperFlags = -1; // layer 2 over the tile, -1 none
    bool wholeTiles = false;
};

TEST(Passability, EdgesQuartersAndLayers) {
    const EdgeCase cases[] = {
        {"lower edge, feet on the upper half, down", 0x1, 4, 3, 2, true},
        {"lower edge, feet on the lower half, down", 0x1, 4, 4, 2, false},
        {"lower edge, from below, up into it", 0x1, 4, 5, 8, false},
        {"upper edge, feet on the upper half, up", 0x8, 4, 3, 8, false},
        {"upper edge, feet on the lower half, up", 0x8, 4, 4, 8, true},
        {"right edge, entering from the left", 0x4, 3, 4, 6, true},
        {"right edge, whole tile underfoot, right", 0x4, 4, 4, 6, false},
        {"right edge, straddling, right", 0x4, 5, 4, 6, false},
        {"left edge, straddling from the right, left", 0x2, 5, 4, 4, true},
        {"left edge, whole tile underfoot, left", 0x2, 4, 4, 4, false},
        {"left edge, entering over the open right edge", 0x2, 6, 4, 4, true},
        {"left edge, entering from the left", 0x2, 3, 4, 6, false},
        {"closed on all four edges", 0xF, 2, 4, 6, false},
        {"closed on all four edges, moving along it", 0xF, 4, 2, 2, false},
        {"open tile", 0x0, 4, 4, 6, true},
        {"quarter: lower-right closed, feet beside it", 0x21, 2, 3, 6, true},
        {"quarter: lower-right closed, stepping onto it", 0x21, 3, 4, 6, false},
        {"quarter: upper-left closed, stepping onto it", 0x28, 2, 3, 6, false},
        {"quarter under whole-tile steps closes the tile", 0x21, 2, 4, 6, false, -1, true},
        {"right edge under whole-tile steps", 0x4, 4, 4, 6, false, -1, true},
        {"right edge under whole-tile steps, moving down", 0x4, 4, 4, 2, true, -1, true},
        {"upper tile defers to a closed one", 0xF, 2, 4, 6, false, 0x200},
        {"upper tile defers to an open one", 0x0, 2, 4, 6, true, 0x200},
        {"upper tile decides over a closed one", 0xF, 2, 4, 6, true, 0x0},
        {"upper closed tile over an open one", 0x0, 2, 4, 6, false, 0xF},
    };
    for (const EdgeCase& c : cases) {
        WorldFixture::Options options;
        options.wholeTileSteps = c.wholeTiles;
        WorldFixture f(options);
        SmallMap small(10, 8);
        small.Set(c.upperFlags >= 0 ? 1 : 0, 2, 2, small.Tile(c.flags));
        if (c.upperFlags >= 0) small.Set(2, 2, 2, small.Tile(c.upperFlags));
        small.Install(f.runtime);
        const Character mover = f.CharacterAt(c.x, c.y);
        EXPECT_EQ(mover.CanMove(c.x, c.y, c.d), c.canMove) << c.what;
    }
}

TEST(Passability, LoopWrapsTheTargetAndTallCharactersTestTwoRows) {
    for (const bool wholeTiles : {false, true}) {
        WorldFixture::Options options;
        options.wholeTileSteps = wholeTiles;
        WorldFixture f(options);
        SmallMap small(10, 8);
        const int32_t closed = small.Tile(0xF);
        small.Set(0, 9, 2, closed).Loop(true, false).Install(f.runtime);
        const Character mover = f.CharacterAt(0, 4);
        // Left from 0 targets 2W - s: with half steps x 19 covers the closed last column; with whole
        // steps x 18 does too.
        EXPECT_FALSE(mover.CanMove(0, 4, 4)) << wholeTiles;
        EXPECT_TRUE(mover.CanMove(0, 6, 4)) << wholeTiles; // the row below is open
        f.map().loopHorizontal = false;
        EXPECT_FALSE(mover.CanMove(0, 6, 4)) << wholeTiles; // off the map
    }

    WorldFixture f;
    SmallMap small(10, 8);
    small.Set(0, 3, 2, small.Tile(0xF)).Install(f.runtime); // cells 6..7, 4..5
    Character mover = f.CharacterAt(4, 5);                  // feet on row 6: the closed tile is one row up
    EXPECT_TRUE(mover.CanMove(4, 5, 6));
    mover.tall = true; // the second pass one row higher meets it
    EXPECT_FALSE(mover.CanMove(4, 5, 6));
    mover.stepSize = 2; // whole-tile steppers make no second pass
    EXPECT_TRUE(mover.CanMove(4, 5, 6));
}

TEST(Passability, DamagedTileNumbersReadNothingOutsideTheTables) {
    WorldFixture f;
    SmallMap small(10, 8);
    small.Set(0, 1, 1, -100).Set(1, 2, 1, 2000000000).Set(2, 3, 1, -17).Set(0, 4, 1, small.Tile(0x80, 9));
    small.Install(f.runtime);
    const Character mover = f.CharacterAt(2, 1); // feet on cells 2..3 of row 2 (tile 1)
    EXPECT_TRUE(mover.CanMove(2, 1, 6));         // onto tile 2: flags read as 0
    EXPECT_FALSE(mover.CanMove(4, 1, 6));        // onto the stored -17: closed
    EXPECT_TRUE(f.map().IsCellPassable(2, 2));
    EXPECT_TRUE(f.map().IsCellPassable(4, 2));
    EXPECT_FALSE(f.map().IsCellPassable(6, 2));
    EXPECT_EQ(f.map().TileTagAt(2, 1), 0);
    EXPECT_EQ(f.map().TileTagAt(7, 1), 9);
    EXPECT_TRUE(f.map().IsCounterAt(7, 1));
    EXPECT_FALSE(f.map().IsCounterAt(4, 1));
}

TEST(Passability, SingleCellQuery) {
    struct Case {
        const char* what;
        int32_t lower, upper; // flags of layers 1 and 2 at tile (1, 1); -1 none
        int32_t x, y;
        bool passable;
    };
    const Case cases[] = {
        {"edge bits do not close a cell", 0x1, -1, 2, 2, true},
        {"all four edges do", 0xF, -1, 2, 2, false},
        {"a quarter decides its own cell", 0x21, -1, 3, 3, false},
        {"and no other", 0x21, -1, 2, 3, true},
        {"drawn-above tiles look through to a closed one", 0xF, 0x10, 2, 2, false},
        {"deferring tiles look through to a closed one", 0xF, 0x200, 2, 2, false},
        {"a deciding upper tile", 0xF, 0x0, 2, 2, true},
        {"outside the map", 0x0, -1, 20, 2, false},
        {"left of the map", 0x0, -1, -1, 2, false},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        SmallMap small(10, 8);
        if (c.lower >= 0) small.Set(1, 1, 1, small.Tile(c.lower));
        if (c.upper >= 0) small.Set(2, 1, 1, small.Tile(c.upper));
        small.Install(f.runtime);
        EXPECT_EQ(f.map().IsCellPassable(c.x, c.y), c.passable) << c.what;
    }
    WorldFixture f;
    SmallMap small(10, 8);
    small.Set(0, 9, 1, small.Tile(0xF)).Loop(true, false).Install(f.runtime);
    EXPECT_FALSE(f.map().IsCellPassable(-1, 2)); // wraps onto the closed last column
}

TEST(Passability, CountersAndTags) {
    struct Case {
        int32_t tileX, tileY; // the counter tile
        int32_t x, y;
        bool wholeTiles;
        bool counter;
    };
    const Case cases[] = {
        {2, 2, 5, 5, false, true},  {3, 2, 5, 5, false, true},
        {2, 3, 5, 5, false, true},  {3, 3, 5, 5, false, true}, // the six cells reach the tile right and the row below
        {2, 1, 5, 5, false, false}, {4, 2, 5, 5, false, false},
        {0, 2, 0, 5, false, false}, // at the map's left edge the six cells are not all on the map
        {2, 2, 5, 5, true, true},   {3, 2, 5, 5, true, false}, // whole-tile steps: the cell itself
    };
    for (const Case& c : cases) {
        WorldFixture::Options options;
        options.wholeTileSteps = c.wholeTiles;
        WorldFixture f(options);
        SmallMap small(10, 8);
        small.Set(1, c.tileX, c.tileY, small.Tile(0x80)).Install(f.runtime);
        EXPECT_EQ(f.map().IsCounterAt(c.x, c.y), c.counter) << c.tileX << "," << c.tileY << " " << c.wholeTiles;
        f.map().mapNumber = -1;
        EXPECT_FALSE(f.map().IsCounterAt(c.x, c.y));
    }

    WorldFixture f;
    SmallMap small(10, 8);
    small.Set(2, 1, 1, small.Tile(0, 5)).Set(2, 2, 1, small.Tile(0, 3)).Set(0, 1, 1, small.Tile(0, 8));
    small.Set(1, 4, 1, small.Tile(0, 4)).Set(0, 5, 1, small.Tile(0, 6)).Install(f.runtime);
    Character character = f.CharacterAt(3, 1); // feet on cells 3 and 4 of row 2: tiles 1 and 2
    EXPECT_EQ(character.TileTag(), 5);         // the larger of the two on layer 2
    EXPECT_EQ(f.map().TileTagAt(7, 1), 4);     // layer 2 has none: layer 1
    EXPECT_EQ(f.map().TileTagAt(10, 1), 6);    // layer 0
    EXPECT_EQ(f.map().TileTagAt(13, 1), 0);
    f.map().mapNumber = -1;
    EXPECT_EQ(character.TileTag(), 0);
}

// Who stops whom: a mover steps right from (4, 4) onto (5, 4); the other stands at (6, 4).
TEST(Collision, HeroPartyAndEvents) {
    enum Kind { EventWithGraphic, EventWithout, EventPassThrough, HeroWithout, HeroWith, HeroPassThrough, Party };
    struct Case {
        Kind mover, other;
        bool canMove;
    };
    const Case cases[] = {
        {EventWithGraphic, EventWithGraphic, false},
        {EventWithGraphic, EventWithout, false},
        {EventWithout, EventWithout, false},
        {EventWithGraphic, EventPassThrough, true},
        {HeroWithout, EventWithGraphic, false},
        {HeroWithout, EventWithout, true},
        {HeroWith, EventWithout, true},
        {Party, EventWithGraphic, true},
        {EventWithGraphic, HeroWithout, false},
        {EventWithout, HeroWithout, true},
        {EventWithGraphic, HeroPassThrough, true},
        {Party, HeroWithout, true},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        SmallMap small(10, 8);
        const bool otherIsEvent = c.other == EventWithGraphic || c.other == EventWithout || c.other == EventPassThrough;
        if (otherIsEvent)
            small.Event({.id = 1,
                         .x = 6,
                         .y = 4,
                         .graphic = c.other != EventWithout,
                         .passThrough = c.other == EventPassThrough});
        const bool moverIsEvent = c.mover == EventWithGraphic || c.mover == EventWithout;
        if (moverIsEvent) small.Event({.id = 2, .x = 4, .y = 4, .graphic = c.mover == EventWithGraphic});
        small.Install(f.runtime);
        Hero& hero = f.hero();
        if (!otherIsEvent) {
            hero.x = 6;
            hero.y = 4;
            hero.passThrough = c.other == HeroPassThrough;
        }
        const Character* mover = nullptr;
        if (moverIsEvent) {
            mover = &f.event(2);
        } else if (c.mover == Party) {
            mover = &hero.party[0];
        } else {
            hero.x = hero.y = 4;
            hero.SetGraphic(c.mover == HeroWith ? "hero.png" : "");
            mover = &hero;
        }
        EXPECT_EQ(mover->CanMove(4, 4, 6), c.canMove) << c.mover << " against " << c.other;
    }
}

TEST(Collision, OverlapRowsColumnsAndWraps) {
    WorldFixture f;
    SmallMap small(20, 15);
    small.Event({.id = 1, .x = 8, .y = 4})
        .Event({.id = 2, .x = 8, .y = 10, .tall = true})
        .Event({.id = 3, .x = -42, .y = 20})
        .Event({.id = 4, .x = 39, .y = 24})
        .Install(f.runtime);
    MapEvent& self = f.event(1);
    EXPECT_TRUE(self.CanMove(8, 4, 6)) << "an event is never blocked by itself";
    Character mover = f.CharacterAt(5, 4);
    mover.SetGraphic("m.png");
    EXPECT_TRUE(mover.CanMove(5, 4, 6));  // onto 6: columns 5..7
    EXPECT_FALSE(mover.CanMove(6, 4, 6)); // onto 7: columns 6..8
    mover.x = 11;
    EXPECT_FALSE(mover.CanMove(10, 4, 4)); // onto 9: columns 8..10
    EXPECT_TRUE(mover.CanMove(11, 4, 4));
    // A tall event also blocks the row above it.
    EXPECT_FALSE(mover.CanMove(8, 8, 2));
    EXPECT_FALSE(mover.CanMove(8, 11, 8));
    EXPECT_TRUE(mover.CanMove(8, 7, 2));
    // An event parked far left of the map (-42 on a 20-wide map) stays negative and blocks no column.
    EXPECT_TRUE(mover.CanMove(37, 20, 6));
    EXPECT_TRUE(mover.IsFreeOfEventsAt(38, 20));
    EXPECT_TRUE(mover.IsFreeOfEventsAt(39, 20));
    // Column 39 is beside column 0 in both tests, whether or not the map loops.
    EXPECT_FALSE(mover.CanMove(1, 24, 4));
    EXPECT_FALSE(mover.IsFreeOfEventsAt(0, 24));

    // The cell query: the event's own column and the one right of it; tall events also the row below.
    EXPECT_FALSE(mover.IsFreeOfEventsAt(8, 4));
    EXPECT_FALSE(mover.IsFreeOfEventsAt(9, 4));
    EXPECT_TRUE(mover.IsFreeOfEventsAt(7, 4));
    EXPECT_TRUE(mover.IsFreeOfEventsAt(10, 4));
    EXPECT_FALSE(mover.IsFreeOfEventsAt(8, 11));
    EXPECT_TRUE(self.IsFreeOfEventsAt(8, 4));
    Hero& hero = f.hero();
    EXPECT_FALSE(hero.IsFreeOfEventsAt(8, 4));
    f.event(1).SetGraphic("");
    EXPECT_TRUE(hero.IsFreeOfEventsAt(8, 4)); // the hero walks through events without a graphic
    EXPECT_FALSE(mover.IsFreeOfEventsAt(8, 4));
}

} // namespace
} // namespace tarn
