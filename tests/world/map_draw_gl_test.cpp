// The map drawn on the OpenGL back end (Mesa, headless) against golden images: a small town with water and
// road autotiles at two animation frames, trees and a roof over the characters, sheets of every kind, and a
// looping map at its seam. Probe pixels from the layout are checked too, so a golden made by a wrong
// renderer fails.
#include <gtest/gtest.h>

#include "events/commands/map_chip_commands.h"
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
            {"path": "Data/sign$.png", "width": 30, "height": 20, "cell": [10, 10], "blue": 250}])";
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

} // namespace
} // namespace tarn::test
