// The map drawn on the OpenGL back end (Mesa, headless) against golden images: a small town with water and
// road autotiles at two animation frames, trees and a roof over the characters, sheets of every kind, and a
// looping map at its seam. Probe pixels from the layout are checked too, so a golden made by a wrong
// renderer fails.
#include <gtest/gtest.h>

#include "data/database.h"
#include "events/commands/map_chip_commands.h"
#include "events/store_fakes.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "support/game_builder.h"
#include "support/golden_image.h"
#include "support/json.h"
#include "support/small_map.h"
#include "world/map_scene.h"

namespace tarn::test {
namespace {

constexpr int kWidth = 640, kHeight = 480;

class MapDrawGl : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        ScreenSetMode(kWidth, kHeight, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        const char* images = R"([
            {"path": "Data/tiles.png", "width": 256, "height": 64, "cell": [32, 32], "blue": 40},
            {"path": "Data/water.png", "width": 96, "height": 160, "cell": [16, 16], "blue": 220},
            {"path": "Data/road.png", "width": 64, "height": 160, "cell": [16, 16], "blue": 160},
            {"path": "Data/hero.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 90},
            {"path": "Data/stepT.png", "width": 192, "height": 128, "cell": [24, 32], "blue": 110},
            {"path": "Data/walkTX.png", "width": 288, "height": 128, "cell": [24, 32], "blue": 130},
            {"path": "Data/sign$.png", "width": 30, "height": 20, "cell": [10, 10], "blue": 250},
            {"path": "Data/tiles16.png", "width": 128, "height": 32, "cell": [16, 16], "blue": 40},
            {"path": "Data/pano.png", "width": 640, "height": 480, "cell": [160, 120], "blue": 60},
            {"path": "Data/fog.png", "width": 640, "height": 480, "color": 3235971071}])";
        Json spec = Json::Object();
        spec.Set("images", Json::Parse(images));
        WriteGameFiles(BuildGameFiles(spec), world.recorder.folder());
    }
    void TearDown() override {
        world.runtime.graphicCache.ReleaseAllGraphics();
        SysShutdown();
    }

    // Draws the scene after `frames` map frames and reads the screen.
    std::vector<uint8_t> Shot(MapScene& scene, int32_t frameCounter) {
        world.runtime.mapState.frameCounter = frameCounter;
        ScreenClear();
        scene.TakeViewScroll();
        scene.DrawMapScene();
        std::vector<uint8_t> pixels;
        GfxReadScreen(0, 0, kWidth, kHeight, pixels);
        return pixels;
    }
    static std::array<int, 3> Pixel(const std::vector<uint8_t>& rgba, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2]};
    }
    // The flat colour of cell (column, row) of an image painted with that blue.
    static std::array<int, 3> CellColour(int column, int row, int blue) {
        return {(16 + 24 * column) & 0xFF, (16 + 24 * row) & 0xFF, blue};
    }

    WorldFixture world;
};

TEST_F(MapDrawGl, TownAtTwoAutotileFrames) {
    Runtime& runtime = world.runtime;
    SmallMap small(20, 15);
    const int32_t grass = small.Tile(0), trunk = small.Tile(0x100), crown = small.Tile(0x10);
    const int32_t wall = small.Tile(0x100), roof = small.Tile(0x10), reeds = small.Tile(0x40);
    small.Fill(0, grass);
    small.Set(1, 10, 6, trunk).Set(2, 10, 5, crown);
    for (int x = 14; x < 17; ++x)
        small.Set(1, x, 4, wall).Set(2, x, 3, roof);
    small.Set(1, 4, 11, reeds);
    small.Event({.id = 0, .x = 16, .y = 14});  // plain sheet, facing 7
    small.Event({.id = 1, .x = 20, .y = 14});  // kind 1, walking
    small.Event({.id = 2, .x = 24, .y = 14});  // kind 2
    small.Event({.id = 3, .x = 28, .y = 14});  // single image
    small.Event({.id = 4, .x = 32, .y = 14});  // a tile graphic
    small.Event({.id = 5, .x = 20, .y = 10});  // opacity 128
    small.Event({.id = 6, .x = 24, .y = 10});  // add blend
    small.Event({.id = 7, .x = 8, .y = 20});   // half-hidden in the reeds
    small.Event({.id = 8, .x = 20, .y = 12});  // behind the tree's trunk row
    small.Install(runtime);
    MapState& map = runtime.mapState;
    map.tilesetImage = "tiles.png";
    map.autotileImages[0] = "water.png";
    map.autotileImages[1] = "road.png";
    FillMapChips(map, 0, 2, 2, 4, 3, 1);  // a pond of autotile slot 0
    FillMapChips(map, 0, 0, 9, 20, 1, 2); // a road of slot 1
    const char* sheets[] = {"hero.png", "stepT.png", "walkTX.png", "sign$.png", "", "hero.png", "hero.png", "hero.png",
                            "hero.png"};
    for (size_t i = 0; i < map.events.size(); ++i)
        map.events[i].SetGraphic(sheets[i]);
    map.events[0].direction = 7;
    map.events[1].betweenTiles = true;
    map.events[4].tileGraphic = 5;
    map.events[5].opacity = 128;
    map.events[6].blendMode = 1;
    Hero& hero = runtime.hero;
    hero.SetGraphic("hero.png");
    hero.x = 12, hero.y = 16, hero.pixelX = 64 * 12, hero.pixelY = 64 * 16;
    for (int i = 0; i < 2; ++i) {
        Character& follower = hero.party[static_cast<size_t>(i)];
        follower.SetGraphic("hero.png");
        follower.x = 12 - 2 * (i + 1), follower.y = 16;
        follower.pixelX = 64 * follower.x, follower.pixelY = 64 * 16;
        follower.direction = 6;
    }
    MapScene scene(runtime);
    scene.RebuildSprites();

    const std::vector<uint8_t> first = Shot(scene, 0);
    EXPECT_EQ(CompareWithGolden("map_draw/town_frame0", first, kWidth, kHeight), "");
    const std::vector<uint8_t> second = Shot(scene, 20);
    EXPECT_EQ(CompareWithGolden("map_draw/town_frame20", second, kWidth, kHeight), "");

    // Probes. Grass: tile piece 1 of the tileset (column 1 of row 0 holds tile 1).
    EXPECT_EQ(Pixel(first, 1, 1), CellColour(grass % 8, grass / 8, 40));
    // The pond's middle cell (3, 3) is pattern 4 everywhere: its top-left quarter is quarter row 8, column
    // 2f of the autotile image (f the animation frame, 0 then 1).
    EXPECT_EQ(Pixel(first, 3 * 32 + 4, 3 * 32 + 4), CellColour(0, 8, 220));
    EXPECT_EQ(Pixel(second, 3 * 32 + 4, 3 * 32 + 4), CellColour(2, 8, 220));
    // The hero (feet at 12 * 32 + 16, 16 * 16 + 32) faces down with pattern 1: sheet cell (1, 0).
    EXPECT_EQ(Pixel(first, 12 * 16 + 16, 16 * 16 + 10), CellColour(1, 0, 90));
    // The tree's crown (priority 2) covers whatever stands under it.
    EXPECT_EQ(Pixel(first, 10 * 32 + 16, 5 * 32 + 16), CellColour(crown % 8, crown / 8, 40));
}

TEST_F(MapDrawGl, ALoopingMapAtItsSeamBesideItsNonLoopingTwin) {
    Runtime& runtime = world.runtime;
    SmallMap small(10, 8);
    for (int i = 0; i < 16; ++i)
        small.Tile(0);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 8; ++y)
            small.Set(0, x, y, (x + y) % 16);
    small.Loop(true, true);
    small.Install(runtime);
    runtime.mapState.tilesetImage = "tiles.png";
    runtime.mapState.ScrollX = -4 * 100; // 100 pixels left of column 0
    runtime.mapState.ScrollY = -4 * 50;
    MapScene scene(runtime);
    scene.RebuildSprites();
    const std::vector<uint8_t> looping = Shot(scene, 0);
    EXPECT_EQ(CompareWithGolden("map_draw/loop_seam", looping, kWidth, kHeight), "");
    // Screen (0, 0) shows map cell (6, 6): column -4 and row -2 wrapped (100 = 3 * 32 + 4 pixels).
    EXPECT_EQ(Pixel(looping, 0, 0), CellColour((6 + 6) % 16 % 8, (6 + 6) % 16 / 8, 40));
    runtime.mapState.loopHorizontal = runtime.mapState.loopVertical = false;
    const std::vector<uint8_t> twin = Shot(scene, 0);
    EXPECT_EQ(Pixel(twin, 0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(twin, 100, 50), CellColour(0, 0, 40));
}

// A panorama chosen by its list number behind a map with a few tiles, and a fog given by file text drawn in
// multiply mode over it; then the same game at 320 x 240 on a doubled screen.
TEST_F(MapDrawGl, PanoramaByNumberAndFogByFileTextInMultiplyMode) {
    Database list;
    list.kind = kDatabaseKindSystem;
    list.types.assign(14, DatabaseType{});
    list.types[13].itemCodes = {kItemKindString * 1000, kItemKindInt * 1000, kItemKindInt * 1000 + 1};
    list.SetDataCount(13, 2);
    list.WriteString(13, 1, 0, "pano.png");
    for (const bool doubled : {false, true}) {
        Runtime& runtime = world.runtime;
        runtime.links.SysDataBase = &list;
        if (doubled) {
            runtime.ScreenScale = 2;
            runtime.GameScreenWidth = 320;
            runtime.GameScreenHeight = 240;
            runtime.DrawTileSize = 16;
            runtime.gameBasicInfo.options[TileSize] = 16;
        }
        const int t = runtime.DrawTileSize, s = runtime.ScreenScale;
        SmallMap small(20, 15);
        for (int i = 0; i < 8; ++i)
            small.Tile(0);
        for (int x = 2; x < 6; ++x)
            small.Set(0, x, 3, x);
        small.Install(runtime);
        runtime.mapState.tilesetImage = doubled ? "tiles16.png" : "tiles.png";
        SystemState& state = runtime.systemState;
        state.panoramaNumber = 1;
        state.fogNumber = -1; // the file text's load sets -2
        state.fogFile = "fog.png\n0\n0";
        state.fogBlend = 3;
        state.fogOpacity = 255;
        runtime.gameSystem.fogChanged = 1;
        MapScene scene(runtime);
        scene.RebuildSprites();
        runtime.mapState.ScrollX = 4 * 8; // the panorama does not follow the map: no link
        const std::vector<uint8_t> shot = Shot(scene, 0);
        EXPECT_EQ(CompareWithGolden(doubled ? "map_draw/panorama_fog_320x2" : "map_draw/panorama_fog_640", shot,
                                    kWidth, kHeight),
                  "");
        // Top-left: panorama cell (0, 0) times the fog's flat colour (192, 224, 255).
        constexpr std::array<int, 3> kFog{192, 224, 255};
        const auto multiplied = [](std::array<int, 3> a, std::array<int, 3> b) {
            return std::array<int, 3>{a[0] * b[0] / 255, a[1] * b[1] / 255, a[2] * b[2] / 255};
        };
        const std::array<int, 3> topLeft = multiplied(CellColour(0, 0, 60), kFog);
        const std::array<int, 3> got = Pixel(shot, 4, 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[static_cast<size_t>(k)], topLeft[static_cast<size_t>(k)], 2) << doubled << " " << k;
        // The tile of map cell (3, 3) shows tile 3 under the fog: scrolled 8 pixels left.
        const std::array<int, 3> tile = multiplied(CellColour(3, 0, 40), kFog);
        const std::array<int, 3> at = Pixel(shot, (3 * t - 8 + 4) * s, (3 * t + 4) * s);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at[static_cast<size_t>(k)], tile[static_cast<size_t>(k)], 2) << doubled << " " << k;
        world.runtime.graphicCache.ReleaseAllGraphics();
    }
}

} // namespace
} // namespace tarn::test
