// The map scene's draw: one frame's order of tiles and characters, the screen tone, the frame steps that
// feed the draw, the rebuild after a release and the device restore.
#include "world/map_scene.h"

#include "events/commands/map_chip_commands.h"
#include "platform/graphics/screen.h"
#include "presentation/graphic_cache.h"
#include "presentation/map_draw_fixture.h"

namespace tarn::test {
namespace {

class MapSceneDraw : public MapDrawTest {
protected:
    void SetUp() override {
        MapDrawTest::SetUp();
        Images({{"tiles.png", 256, 64}, {"sheet.png", 144, 128}});
        // Priority-1 tiles on rows 0 to 2 of layer 1 and a priority-2 roof on layer 2; characters on row 1.
        SmallMap small(20, 100);
        ground = small.Tile(0);
        wall = small.Tile(0x100);
        roof = small.Tile(0x10);
        small.Fill(0, ground);
        for (int row = 0; row < 3; ++row)
            small.Set(1, 5, row, wall);
        small.Set(2, 6, 0, roof);
        small.Event({.id = 0, .x = 2, .y = 2});                      // row 1
        small.Event({.id = 1, .x = 4, .y = 2, .passThrough = true}); // under every priority-1 tile
        small.Event({.id = 2, .x = 6, .y = 2});                      // top layer, set below
        small.Event({.id = 3, .x = 8, .y = 180});                    // row 90, far below: not drawn
        small.Install(runtime());
        map().tilesetImage = "tiles.png";
        map().events[2].topLayer = true;
        for (MapEvent& event : map().events)
            event.SetGraphic("sheet.png");
        Hero& hero = runtime().hero;
        hero.SetGraphic("sheet.png");
        hero.x = 10;
        hero.y = 2;
        hero.pixelX = 2 * 32 * 10;
        hero.pixelY = 2 * 32 * 2;
        Character& follower = hero.party[0];
        follower.SetGraphic("sheet.png");
        follower.x = 12;
        follower.y = 2;
        follower.pixelX = 2 * 32 * 12;
        follower.pixelY = 2 * 32 * 2;
        scene.emplace(runtime());
        scene->RebuildSprites();
    }
    // The draws of one map-scene draw, each named by what it shows.
    std::vector<std::string> Frame() {
        GfxClearRecordedCalls();
        scene->TakeViewScroll();
        scene->DrawMapScene();
        std::vector<std::string> names;
        for (const DrawnPiece& p : Drawn()) {
            if (p.piece == "tiles.png#" + std::to_string(wall + 1)) names.push_back("wall" + std::to_string(p.y / 32));
            else if (p.piece == "tiles.png#" + std::to_string(roof + 1)) names.push_back("roof");
            else if (p.piece.rfind("sheet.png", 0) == 0) names.push_back("sprite" + std::to_string(p.x));
        }
        return names;
    }
    int32_t ground = 0, wall = 0, roof = 0;
    std::optional<MapScene> scene;
};

TEST_F(MapSceneDraw, OneFrameInterleavesCharactersWithTheRowsOfPriorityOneTiles) {
    // Sprites by their left edge: event 0 at 32 + 16 - 12 = 36, event 1 at 68, event 2 at 100, the hero
    // at 164, the follower at 196. Passing through: under row 0's wall; row 1's characters between the
    // walls of rows 0 and 1, the party before the hero; the top layer above the walls, under the roof.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"sprite68", "wall0", "sprite36", "sprite196", "sprite164", "wall1",
                                                 "wall2", "sprite100", "roof"}));
}

TEST_F(MapSceneDraw, TheToneDimsNegativeChannelsAndAddsPositiveOnes) {
    SystemState& state = runtime().systemState;
    struct Case {
        std::array<int16_t, 3> tone;
        std::vector<double> brightness; // empty: not set
        std::vector<double> rect;       // the additive rectangle's colour, empty: none
    };
    for (const Case& c : {Case{{-100, 0, 50}, {155, 255, 255}, {0, 0, 50}}, Case{{20, 30, 40}, {}, {20, 30, 40}},
                          Case{{-300, -5, -5}, {-45, 250, 250}, {}}}) {
        state.tone[0] = c.tone[0];
        state.tone[1] = c.tone[1];
        state.tone[2] = c.tone[2];
        std::array<int32_t, 3> out{1, 2, 3};
        GfxClearRecordedCalls();
        state.ApplyTone(false, false, &out);
        const std::vector<GfxCall> set = Calls("GfxSetBrightness");
        if (c.brightness.empty()) {
            EXPECT_TRUE(set.empty());
            EXPECT_EQ(out, (std::array<int32_t, 3>{1, 2, 3}));
        } else {
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ(set[0].args, c.brightness);
            EXPECT_EQ(out[0], int(c.brightness[0]));
        }
        GfxClearRecordedCalls();
        state.ApplyTone(true, false, nullptr);
        const std::vector<GfxCall> rects = Calls("GfxDrawRect");
        if (c.rect.empty()) {
            EXPECT_TRUE(rects.empty());
        } else {
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ(rects[0].args[4], double(GfxMakeColor(int(c.rect[0]), int(c.rect[1]), int(c.rect[2]))));
            EXPECT_EQ(rects[0].state.blendMode, kBlendAdd);
        }
    }
}

TEST_F(MapSceneDraw, ARebuildAfterAReleaseDrawsTheMapAgain) {
    const size_t before = Frame().size();
    runtime().graphicCache.ReleaseAllGraphics();
    scene->RebuildSprites();
    EXPECT_EQ(Frame().size(), before);
}

TEST_F(MapSceneDraw, TheRestoreShowsNewPixelsUnderTheSameImageNumbers) {
    Frame();
    const int32_t image = runtime().graphicCache.ImageNumber("tiles.png");
    const int whole = runtime().graphicCache.Handle(image, 0);
    Json list = Json::Array();
    Json tiles = Json::Object();
    tiles.Set("path", "Data/tiles.png");
    tiles.Set("width", int64_t{256});
    tiles.Set("height", int64_t{64});
    tiles.Set("color", int64_t{0x11223344});
    list.Push(tiles);
    Json spec = Json::Object();
    spec.Set("images", list);
    WriteGameFiles(BuildGameFiles(spec), world.recorder.folder());
    ScreenSetRestoreCallback(&OnGraphicsRestored);
    for (const bool full : {false, true}) {
        if (full) ReloadAllGraphics();
        else ScreenRunRestoreCallback();
        EXPECT_EQ(runtime().graphicCache.ImageNumber("tiles.png"), image);
        if (!full) {
            EXPECT_EQ(runtime().graphicCache.Handle(image, 0), whole);
        }
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(GfxReadPixels(runtime().graphicCache.Handle(image, 1), pixels));
        EXPECT_EQ(pixels[0], 0x11) << full;
        EXPECT_FALSE(Frame().empty()) << full;
    }
    ScreenSetRestoreCallback(nullptr);
}

} // namespace
} // namespace tarn::test
