// The game builder's drawn images, cut by the player's own code: each piece shows what its place in the
// layout stands for (the player would draw a wrong tile, quarter or frame from a sheet laid out wrong).
#include "support/drawn_images.h"

#include <gtest/gtest.h>

#include "data/archive_file_layer.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/handle.h"
#include "platform/system/window.h"
#include "presentation/graphic_cache.h"
#include "shell/runtime.h"
#include "support/data_file_writer.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

struct Pixel {
    int r, g, b, a;
    bool Green() const { return a > 200 && g > r && g > b; }
    bool Blue() const { return a > 200 && b > r && b > g; }
    bool Red() const { return a > 200 && r > g && r > b; }
};

class DrawnImageCut : public ::testing::Test {
protected:
    DrawnImageCut() {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        started = SysInitialize() == 0;
        ResetArchiveFileLayer();
    }
    ~DrawnImageCut() override {
        runtime.graphicCache.ReleaseAllGraphics();
        ResetArchiveFileLayer();
        if (started) SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }
    // Draws `spec` into Data/NAME and loads it into the cache cut as `a` x `b` (mode as LoadGraphic).
    int32_t Load(const std::string& name, const std::string& spec, int32_t a, int32_t b, int32_t mode) {
        test::WriteBinaryFile(recorder.folder() / "Data" / name, test::WritePng(test::DrawImage(test::Json::Parse(spec))));
        EXPECT_TRUE(runtime.graphicCache.LoadGraphic(name, a, b, mode));
        return runtime.graphicCache.ImageNumber(name);
    }
    Pixel At(int handle, int x, int y) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        GfxGetSize(handle, &w, &h);
        if (!GfxReadPixels(handle, rgba) || x >= w || y >= h) return {0, 0, 0, -1};
        const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    Pixel Piece(int32_t image, int32_t piece, int x, int y) { return At(runtime.graphicCache.Handle(image, piece), x, y); }

    test::ReportRecorder recorder;
    Runtime runtime;
    ScopedRuntime scope{runtime};
    bool started = false;
};

TEST_F(DrawnImageCut, TilesetPiecesAreTheListedTilesInOrder) {
    ASSERT_TRUE(started);
    // Nine tiles: the ninth starts the second row of eight.
    const int32_t image = Load("tiles.png", R"({"draw": "tiles", "tiles": ["grass", "bricks", "empty", "path",
        "stones", "roof", "sand", "flowers", "treeTop", "treeTrunk"]})", 32, 32, 1);
    ASSERT_EQ(runtime.graphicCache.PieceCount(image), 1 + 16);
    EXPECT_TRUE(Piece(image, 1, 16, 16).Green());
    EXPECT_TRUE(Piece(image, 2, 8, 4).Red());
    EXPECT_EQ(Piece(image, 3, 16, 16).a, 0);
    // The tree's crown reaches over its top tile's lower edge into the trunk tile, the ground around stays clear.
    EXPECT_EQ(Piece(image, 9, 1, 1).a, 0);
    EXPECT_TRUE(Piece(image, 9, 16, 31).Green());
    EXPECT_TRUE(Piece(image, 10, 16, 2).Green());
    EXPECT_EQ(Piece(image, 10, 1, 20).a, 0);
    EXPECT_TRUE(Piece(image, 11, 16, 16).a == 0); // past the list
}

TEST_F(DrawnImageCut, AutotileQuartersFollowTheirCornerDigits) {
    ASSERT_TRUE(started);
    const int frames = 3;
    const int32_t image = Load("water.png", R"({"draw": "autotile", "frames": 3})", 16, 16, 1);
    ASSERT_EQ(runtime.graphicCache.PieceCount(image), 1 + 2 * frames * 10);
    // The top-left quarter of block `digit` in frame f: half tiles row by row, two per frame across.
    auto topLeft = [&](int digit, int f, int x, int y) { return Piece(image, 1 + 2 * digit * 2 * frames + 2 * f, x, y); };
    for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE(f);
        // 0: shore above and beside; 1: beside only; 2: above only; 3: a notch at the corner; 4: open water.
        EXPECT_TRUE(topLeft(0, f, 0, 15).Green());
        EXPECT_TRUE(topLeft(0, f, 15, 0).Green());
        EXPECT_TRUE(topLeft(0, f, 14, 14).Blue());
        EXPECT_TRUE(topLeft(1, f, 0, 8).Green());
        EXPECT_TRUE(topLeft(1, f, 14, 0).Blue());
        EXPECT_TRUE(topLeft(2, f, 8, 0).Green());
        EXPECT_TRUE(topLeft(2, f, 0, 14).Blue());
        EXPECT_TRUE(topLeft(3, f, 0, 0).Green());
        EXPECT_TRUE(topLeft(3, f, 15, 0).Blue());
        EXPECT_TRUE(topLeft(3, f, 0, 15).Blue());
        for (int x : {0, 8, 15})
            EXPECT_TRUE(topLeft(4, f, x, x).Blue()) << x;
    }
}

TEST_F(DrawnImageCut, CharacterFramesFaceTheirRowsAndStepInTheirColumns) {
    ASSERT_TRUE(started);
    for (int directions : {4, 8}) {
        SCOPED_TRACE(directions);
        const std::string name = "hero" + std::to_string(directions) + ".png";
        const int columns = 3 * directions / 4;
        // Eyes in a colour of their own, so that a frame tells which way it faces.
        const int32_t image = Load(name, R"({"draw": "characters", "directions": )" + std::to_string(directions) +
                                             R"(, "palette": {"eyes": 4278255615}})", columns, 4, 0);
        ASSERT_EQ(runtime.graphicCache.PieceCount(image), 1 + 4 * columns);
        auto eyes = [&](int piece) {
            int count = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 32; ++x) {
                    const Pixel p = At(runtime.graphicCache.Handle(image, piece), x, y);
                    count += p.r == 255 && p.g == 0 && p.b == 255;
                }
            return count;
        };
        auto same = [&](int a, int b) {
            std::vector<uint8_t> pa, pb;
            GfxReadPixels(runtime.graphicCache.Handle(image, a), pa);
            GfxReadPixels(runtime.graphicCache.Handle(image, b), pb);
            return pa == pb;
        };
        for (int p = 0; p < 3; ++p) {
            EXPECT_GT(eyes(1 + p), eyes(1 + 1 * columns + p)) << "down shows both eyes, left one";
            EXPECT_GT(eyes(1 + 2 * columns + p), 0) << "right";
            EXPECT_EQ(eyes(1 + 3 * columns + p), 0) << "up shows none";
        }
        EXPECT_FALSE(same(1, 2)); // a step, then standing
        EXPECT_FALSE(same(3, 2));
        EXPECT_FALSE(same(1, 3)); // the other foot
        if (directions == 8) {
            EXPECT_FALSE(same(1 + 3, 1)) << "down-left differs from down";
        }
    }
}

TEST_F(DrawnImageCut, WindowPiecesHaveCornersEdgesAndAFilledMiddle) {
    ASSERT_TRUE(started);
    test::WriteBinaryFile(recorder.folder() / "Data/skin.png",
                          test::WritePng(test::DrawImage(test::Json::Parse(R"({"draw": "windowSkin"})"))));
    std::vector<int> pieces;
    const int whole = LoadDividedGraphic("skin.png", 3, 3, &pieces, false);
    ASSERT_NE(whole, -1);
    ASSERT_EQ(pieces.size(), 10u);
    EXPECT_EQ(At(pieces[1], 0, 0).a, 0); // a rounded corner
    const Pixel middle = At(pieces[5], 8, 8);
    EXPECT_TRUE(middle.Blue());
    EXPECT_LT(middle.a, 255); // the map shows through a little
    EXPECT_GT(At(pieces[2], 8, 1).r, 200); // the light border along the top
    for (int handle : pieces)
        HandleDelete(handle);
}

} // namespace
} // namespace tarn
