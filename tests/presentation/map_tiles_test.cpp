// The tile passes: visible ranges, plain tiles and priorities across the passes, autotile quarters, the
// loop wrap, the map-setting mode's cells above the screen, and the negative cell.
#include "presentation/map_view.h"

#include <map>
#include <utility>

#include "platform/system/process.h"
#include "presentation/map_draw_fixture.h"

namespace tarn::test {
namespace {

TEST(VisibleTileRangeTest, TableOfScreensAndTileSizes) {
    struct Case {
        int w, h, t;
        TileRange range;
    };
    for (const Case& c : {Case{640, 480, 32, {-1, 16, -1, 21}}, Case{320, 240, 16, {-1, 17, -1, 22}},
                          Case{800, 600, 40, {-1, 16, -1, 21}}, Case{0, 0, 32, {-1, 1, -1, 1}}}) {
        const TileRange r = VisibleTileRange(c.w, c.h, c.t);
        EXPECT_EQ(std::tie(r.rowBegin, r.rowEnd, r.colBegin, r.colEnd),
                  std::tie(c.range.rowBegin, c.range.rowEnd, c.range.colBegin, c.range.colEnd))
            << c.w << "x" << c.h << " T" << c.t;
    }
}

// The grid keeps its storage from frame to frame (a steady frame allocates nothing) and grows only when a pass
// asks for a larger range, as the map-setting mode does with a zoom below 100.
TEST(DrawnLayerGridTest, ResetKeepsTheStorageAndGrowsOnlyForALargerRange) {
    DrawnLayerGrid grid;
    grid.Reset(-2, 17, -1, 21);
    int32_t* const first = grid.At(-2, -1);
    ASSERT_NE(first, nullptr);
    *grid.At(5, 5) = 2;
    grid.Reset(-2, 17, -1, 21); // the next frame
    EXPECT_EQ(grid.At(-2, -1), first);
    EXPECT_EQ(*grid.At(5, 5), -1);
    grid.Reset(0, 4, 0, 4);
    EXPECT_EQ(grid.At(0, 0), first);
    EXPECT_EQ(grid.At(4, 0), nullptr);
    EXPECT_EQ(grid.At(0, -1), nullptr);
    grid.Reset(-20, 30, -10, 40);
    for (const auto& [row, column] : {std::pair{-20, -10}, std::pair{29, 39}, std::pair{5, 5}})
        EXPECT_EQ(*grid.At(row, column), -1) << row << "," << column;
    EXPECT_EQ(grid.At(30, 0), nullptr);
    int32_t* const grown = grid.At(-20, -10);
    grid.Reset(-2, 17, -1, 21);
    EXPECT_EQ(grid.At(-2, -1), grown);
}

class MapTiles : public MapDrawTest {
protected:
    void SetUp() override {
        MapDrawTest::SetUp();
        // 8 x 2 tiles; an autotile 3 frames wide and 13 patterns high.
        Images({{"tiles.png", 256, 64}, {"water.png", 96, 13 * 32}});
    }
    // A w x h map standing in the runtime, its tileset image "tiles.png" and autotile slot 0 "water.png".
    void Stand(SmallMap& small) {
        small.Install(runtime());
        map().tilesetImage = "tiles.png";
        map().autotileImages[0] = "water.png";
        view.Init();
    }
    std::vector<DrawnPiece> Pass(int32_t pass, int32_t row = -1) {
        GfxClearRecordedCalls();
        view.DrawTiles(pass, row);
        return Drawn();
    }
    static DrawnPiece At(const std::string& piece, int x, int y) { return {"GfxDrawImage", piece, x, y}; }

    MapView view;
};

TEST_F(MapTiles, EachLayerIsDrawnOnceInThePassOfItsPriority) {
    SmallMap small(2, 2);
    const int32_t ground = small.Tile(0), wall = small.Tile(0x100), roof = small.Tile(0x10), both = small.Tile(0x110);
    small.Set(0, 0, 0, ground).Set(1, 0, 0, wall).Set(2, 0, 0, roof);
    small.Set(0, 1, 1, both); // bits 0x10 and 0x100 together: priority 2
    Stand(small);
    EXPECT_EQ(view.tilePriorities[static_cast<size_t>(wall + 16)], 1);
    EXPECT_EQ(view.tilePriorities[static_cast<size_t>(both + 16)], 2);

    EXPECT_EQ(Pass(0), (std::vector<DrawnPiece>{At("tiles.png#" + std::to_string(ground + 1), 0, 0)}));
    // Row 0 of pass 1: the priority-1 wall; a second call for the same row draws nothing more.
    EXPECT_EQ(Pass(1, 0), (std::vector<DrawnPiece>{At("tiles.png#" + std::to_string(wall + 1), 0, 0)}));
    EXPECT_TRUE(Pass(1, 0).empty());
    // Pass 2: the roof, and the priority-2 tile of (1, 1) that no earlier pass could draw.
    EXPECT_EQ(Pass(2), (std::vector<DrawnPiece>{At("tiles.png#" + std::to_string(roof + 1), 0, 0),
                                                At("tiles.png#" + std::to_string(both + 1), 32, 32)}));
}

TEST_F(MapTiles, APriorityOneRowThatNoMarkerNamesIsDrawnInPassTwo) {
    SmallMap small(1, 1);
    const int32_t wall = small.Tile(0x100);
    small.Set(0, 0, 0, wall);
    Stand(small);
    EXPECT_TRUE(Pass(0).empty());
    EXPECT_EQ(Pass(2), (std::vector<DrawnPiece>{At("tiles.png#" + std::to_string(wall + 1), 0, 0)}));
}

TEST_F(MapTiles, PlainTilesPastTheImageAndIndexesPastTheTableAreSafe) {
    SmallMap small(3, 1);
    small.Set(0, 0, 0, 15).Set(0, 1, 0, 16); // the last piece, and one past it
    small.Set(0, 2, 0, 5);
    Stand(small);
    map().passageFlags.resize(18); // index 21 (tile 5) lies past the table: priority 0
    view.Init();
    EXPECT_EQ(Pass(0), (std::vector<DrawnPiece>{At("tiles.png#16", 0, 0), At("tiles.png#6", 64, 0)}));
}

TEST_F(MapTiles, AutotileQuartersFollowTheirDigitsAndTheAnimationFrame) {
    SmallMap small(1, 1);
    small.Set(0, 0, 0, 212345);
    Stand(small);
    struct Case {
        int32_t frameCounter;
        int tl, tr, bl, br;
    };
    // Top-left takes "12" (the ten-thousands and thousands digits), then 3, 4 and 5.
    for (const Case& c : {Case{0, 145, 38, 55, 68}, Case{19, 145, 38, 55, 68}, Case{40, 149, 42, 59, 72},
                          Case{60, 145, 38, 55, 68}}) {
        map().frameCounter = c.frameCounter;
        const std::vector<DrawnPiece> expected{At("water.png#" + std::to_string(c.tl), 0, 0),
                                               At("water.png#" + std::to_string(c.tr), 16, 0),
                                               At("water.png#" + std::to_string(c.bl), 0, 16),
                                               At("water.png#" + std::to_string(c.br), 16, 16)};
        EXPECT_EQ(Pass(0), expected) << c.frameCounter;
    }
    EXPECT_EQ(view.autotileFrames[0], 3);
}

TEST_F(MapTiles, EmptyAutotilesDrawNothingButTheirPriorityStillStopsTheCell) {
    SmallMap small(2, 1);
    const int32_t top = small.Tile(0);
    small.Set(1, 0, 0, top).Set(1, 1, 0, top);
    small.flags[0] = 0x10; // the empty cell (autotile 1) is drawn above the characters
    Stand(small);
    // Layer 0 of both cells is the empty autotile: nothing drawn, and layer 1 waits for pass 2.
    EXPECT_TRUE(Pass(0).empty());
    EXPECT_EQ(Pass(2).size(), 2u);
}

TEST_F(MapTiles, TheLoopWrapShowsTheFarColumnAtAnyScroll) {
    SmallMap small(4, 1);
    for (int x = 0; x < 4; ++x)
        small.Set(0, x, 0, x);
    small.Loop(true, false);
    Stand(small);
    // Scrolled one tile left of column 0: the screen column 0 shows map column 3. Far to the left (well
    // beyond a hundred map widths) the same.
    for (int32_t scroll : {-32, -32 - 4 * 32 * 1000}) {
        view.viewScrollX = scroll;
        const std::vector<DrawnPiece> drawn = Pass(0);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[1], At("tiles.png#4", 0, 0)) << scroll;
    }
    // The non-looping twin leaves the columns left of the map empty.
    map().loopHorizontal = false;
    view.viewScrollX = -32;
    const std::vector<DrawnPiece> drawn = Pass(0);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], At("tiles.png#1", 32, 0));
}

TEST_F(MapTiles, ShakeScaleAndZoomMoveThePieces) {
    SmallMap small(1, 1);
    small.Set(0, 0, 0, 0);
    Stand(small);
    map().shakeX = 3;
    EXPECT_EQ(Pass(0), (std::vector<DrawnPiece>{At("tiles.png#1", 3, 0)}));
    EXPECT_EQ(view.viewScrollX, -3); // applied once, by pass 0
    map().shakeX = 0;
    view.viewScrollX = 0;
    runtime().ScreenScale = 2;
    Pass(0);
    ASSERT_EQ(Calls("GfxDrawImageStretched").size(), 1u);
    const auto stretched = [&] {
        const GfxCall call = Calls("GfxDrawImageStretched").at(0);
        return std::vector<int>{int(call.args[0]), int(call.args[1]), int(call.args[2]), int(call.args[3])};
    };
    EXPECT_EQ(stretched(), (std::vector<int>{0, 0, 64, 64}));
    // Zoom 200 about (10, 10) at scale 2: x' = x + (x - 20) * 100 / 100.
    map().zoomPercent = 200;
    map().zoomX = map().zoomY = 10;
    Pass(0);
    EXPECT_EQ(stretched(), (std::vector<int>{-20, -20, 108, 108}));
    // A zoom far beyond any screen still gives clamped coordinates, never an overflow.
    map().zoomPercent = INT32_MAX;
    map().zoomX = INT32_MIN;
    Pass(0);
    EXPECT_EQ(stretched()[2], INT32_MAX);
}

TEST_F(MapTiles, NoMapOrNoTilesetDrawsNothing) {
    SmallMap small(1, 1);
    small.Set(0, 0, 0, 0);
    Stand(small);
    map().mapNumber = -1;
    EXPECT_TRUE(Pass(0).empty());
    map().mapNumber = 1;
    map().tilesetImage = "";
    EXPECT_TRUE(Pass(0).empty());
    EXPECT_EQ(view.tilesetImage, -1);
}

TEST_F(MapTiles, ANegativeCellIsReportedAndEndsTheGame) {
    SmallMap small(8, 3);
    small.Set(2, 7, 2, -5);
    Stand(small);
    SetExitInterceptor(ThrowingExitInterceptor);
    int code = -1;
    try {
        view.DrawTiles(0, -1);
    } catch (const ExitRequested& exit) {
        code = exit.code;
    }
    SetExitInterceptor(nullptr);
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(world.recorder.reports.empty());
    EXPECT_NE(world.recorder.reports.back().extra.find("ID -5"), std::string::npos);
    EXPECT_NE(world.recorder.reports.back().extra.find("X:7 Y:2"), std::string::npos);
    // Start the kit again for the fixture's tear-down: the exit ended it.
    ASSERT_EQ(SysInitialize(), 0);
}

TEST_F(MapTiles, ImageSizeReportsAndTheSameImageKeepsItsFirstSplit) {
    Images({{"narrow.png", 200, 64}, {"small.png", 20, 100}});
    SmallMap small(1, 1);
    small.Install(runtime());
    map().tilesetImage = "narrow.png";
    map().autotileImages[0] = "small.png";
    map().autotileImages[1] = "narrow.png"; // cut already as tiles: its first split stays
    map().autotileImages[2] = "missing.png";
    view.Init();
    ASSERT_GE(world.recorder.reports.size(), 3u);
    EXPECT_NE(world.recorder.reports[0].message.find("256"), std::string::npos);
    EXPECT_NE(world.recorder.reports[1].message.find("small.png"), std::string::npos);
    EXPECT_EQ(view.tilesetImage, 0);
    EXPECT_EQ(view.autotileImages[1], 0);
    EXPECT_EQ(view.autotilePresent[2], 0);
    EXPECT_EQ(view.autotileFrames[0], 0); // 20 pixels wide: no whole frame, the slot draws nothing
}

// The map-setting mode starts above and left of the screen (more with a zoom below 100): those cells keep
// their drawn layer across the passes like the others, so each layer is drawn once.
TEST_F(MapTiles, MapSettingCellsAboveTheScreenAreDrawnOncePerLayer) {
    Images({{"a.png", 32, 32}, {"b.png", 32, 32}});
    SmallMap small(40, 40);
    small.Fill(0, 0).Fill(1, 1); // list indexes 15 and 16
    small.flags.resize(18, 0);
    small.flags[17] = 0x10; // list index 16 reads table index 17: drawn in pass 2
    Stand(small);
    SystemState& state = runtime().systemState;
    state.tileDrawMode = 1;
    state.mapSettingImages.assign(17, "");
    state.mapSettingImages[15] = "a.png";
    state.mapSettingImages[16] = "b.png";
    state.mapSettingOffsets.assign(17, 0);
    view.BuildTilePriorities();
    view.viewScrollX = view.viewScrollY = 20 * 32;
    map().zoomPercent = 50;
    map().zoomX = 320;
    map().zoomY = 240;
    std::map<std::string, int> drawnPerCell;
    for (int32_t pass : {0, 1, 2}) {
        if (pass == 1) {
            for (int32_t row = 0; row < 40; ++row) {
                GfxClearRecordedCalls();
                view.DrawTiles(1, row);
                for (const DrawnPiece& p : Drawn())
                    ++drawnPerCell[p.piece + "@" + std::to_string(p.x) + "," + std::to_string(p.y)];
            }
            continue;
        }
        for (const DrawnPiece& p : Pass(pass))
            ++drawnPerCell[p.piece + "@" + std::to_string(p.x) + "," + std::to_string(p.y)];
    }
    ASSERT_FALSE(drawnPerCell.empty());
    int above = 0;
    for (const auto& [cell, count] : drawnPerCell) {
        EXPECT_EQ(count, 1) << cell;
        above += cell.find(",-") != std::string::npos;
    }
    EXPECT_GT(above, 0); // cells above the screen were drawn
    // A zero divisor from the zoom draws nothing.
    map().zoomPercent = 0;
    EXPECT_TRUE(Pass(0).empty());
}

} // namespace
} // namespace tarn::test
