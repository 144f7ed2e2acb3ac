// Image handles, views, generations, pixel uploads and captures on the OpenGL back end (Mesa, headless).
#include <gtest/gtest.h>

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "support/game_folder_scope.h"
#include "support/image_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

class GfxImages : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        ScreenSetMode(32, 24, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
    }
    void TearDown() override { SysShutdown(); }

    static uint32_t ScreenPixel(int x, int y) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(GfxReadScreen(x, y, 1, 1, px));
        return (uint32_t(px[0]) << 16) | (px[1] << 8) | px[2];
    }
    // A 4 x 4 image: red, green, blue and white quadrants.
    static int Quadrants() {
        test::TestImage img = test::MakeTestImage(4, 4, [](int x, int y) -> uint32_t {
            return x < 2 ? (y < 2 ? 0xFF0000FFu : 0x0000FFFFu) : (y < 2 ? 0x00FF00FFu : 0xFFFFFFFFu);
        });
        return GfxCreateFromPixels(4, 4, img.rgba.data());
    }
};

TEST_F(GfxImages, HandlesViewsAndCounts) {
    auto png = test::WritePng(test::MakeTestImage(8, 6, [](int, int) { return 0x102030FFu; }));
    int whole = GfxCreateFromMemory(png.data(), static_cast<int>(png.size()), nullptr, 0, 1, 0);
    ASSERT_GT(whole, 0);
    int w = 0, h = 0;
    EXPECT_EQ(GfxGetSize(whole, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    int view = GfxDeriveImage(4, 3, 4, 3, whole);
    ASSERT_GT(view, 0);
    EXPECT_EQ(GfxGetSize(view, &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(GfxCountImages(), 2); // views count as images

    // Rectangles that do not lie inside the parent are refused.
    EXPECT_EQ(GfxDeriveImage(5, 0, 4, 1, whole), -1);
    EXPECT_EQ(GfxDeriveImage(-1, 0, 1, 1, whole), -1);
    EXPECT_EQ(GfxDeriveImage(0, 0, 0, 1, whole), -1);

    // A view outlives its parent; the handle of a deleted image is stale, even after slot reuse.
    EXPECT_EQ(HandleDelete(whole, 0), 0);
    EXPECT_EQ(HandleDelete(whole, 0), -1);
    EXPECT_EQ(GfxGetSize(view, &w, &h), 0);
    int reused = GfxCreateBlank(2, 2, 0);
    EXPECT_NE(reused, whole);
    EXPECT_EQ(GfxGetSize(whole, &w, &h), -1);
    EXPECT_EQ(GfxCountImages(), 2);
    GfxDeleteAllImages(0);
    EXPECT_EQ(GfxCountImages(), 0);
    EXPECT_EQ(GfxGetSize(view, &w, &h), -1);

    // Not image handles at all.
    for (int bad : {-1, 0, 1, 0x7FFFFFFF})
        EXPECT_EQ(HandleDelete(bad, 0), -1) << bad;
    EXPECT_EQ(GfxCreateFromMemory("junk", 4, nullptr, 0, 1, 0), -1);
}

TEST_F(GfxImages, DeletedHandleDrawsNothing) {
    int img = Quadrants();
    ASSERT_GT(img, 0);
    int view = GfxDeriveImage(0, 0, 2, 2, img);
    HandleDelete(view);
    ScreenClear();
    EXPECT_EQ(GfxDrawImage(0, 0, view, 1), -1);
    EXPECT_EQ(GfxDrawImageStretched(0, 0, 32, 24, view, 1), -1);
    EXPECT_EQ(GfxDrawImageRotated(16, 12, 2.0, 0.5, view, 1), -1);
    EXPECT_EQ(GfxDrawImageMasked(0, 0, view, 1, img, 0, 64), -1);
    std::vector<uint8_t> px;
    ASSERT_TRUE(GfxReadScreen(0, 0, 32, 24, px));
    for (size_t i = 0; i < px.size(); i += 4)
        ASSERT_EQ(px[i] | px[i + 1] | px[i + 2], 0) << i / 4;
}

TEST_F(GfxImages, ViewSeesItsParentRecreatedInPlace) {
    auto red = test::WritePng(test::MakeTestImage(4, 4, [](int, int) { return 0xFF0000FFu; }));
    auto blue = test::WritePng(test::MakeTestImage(4, 4, [](int, int) { return 0x0000FFFFu; }));
    int whole = GfxCreateFromMemory(red.data(), static_cast<int>(red.size()));
    int piece = GfxDeriveImage(2, 2, 2, 2, whole);
    GfxDrawImage(0, 0, piece, 1);
    EXPECT_EQ(ScreenPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(GfxRecreateFromMemory(blue.data(), static_cast<int>(blue.size()), whole), whole);
    GfxDrawImage(0, 0, piece, 1);
    EXPECT_EQ(ScreenPixel(1, 1), 0x0000FFu);
    // A failed recreate keeps the old pixels.
    EXPECT_EQ(GfxRecreateFromMemory("bad", 3, whole), -1);
    GfxDrawImage(4, 0, piece, 1);
    EXPECT_EQ(ScreenPixel(5, 1), 0x0000FFu);
}

TEST_F(GfxImages, PixelUploadsReachTheirRectangle) {
    // The text kit's atlas path: an image from pixels, then a sub-rectangle updated in place.
    int atlas = GfxCreateFromPixels(4, 4, std::vector<uint8_t>(64, 0).data());
    const uint8_t patch[2 * 2 * 4] = {255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255};
    EXPECT_EQ(GfxUpdatePixels(atlas, 2, 1, 2, 2, patch), 0);
    EXPECT_EQ(GfxUpdatePixels(atlas, 3, 3, 2, 2, patch), -1); // would leave the image
    std::vector<uint8_t> px;
    ASSERT_TRUE(GfxReadPixels(atlas, px));
    EXPECT_EQ(px[(1 * 4 + 2) * 4 + 0], 255);
    EXPECT_EQ(px[(1 * 4 + 1) * 4 + 3], 0);
    // Drawing a part of it uses only that part, wherever it lands.
    GfxDrawImagePart(10, 10, 2, 1, 2, 2, atlas, 1);
    EXPECT_EQ(ScreenPixel(10, 10), 0xFFFF00u);
    EXPECT_EQ(ScreenPixel(11, 11), 0xFFFF00u);
    EXPECT_EQ(ScreenPixel(12, 10), 0u);
}

// A pixel update waits for the pending draws that may sample its texels (they show the old pixels), and only
// for those: the glyph atlas hands over each new glyph beside the glyphs already drawn from it.
TEST_F(GfxImages, AnUpdateDrawsFirstOnlyThePendingDrawsThatMaySampleItsTexels) {
    test::TestImage red = test::MakeTestImage(8, 2, [](int, int) { return 0xFF0000FFu; });
    const int image = GfxCreateFromPixels(8, 2, red.rgba.data());
    std::vector<uint8_t> green(2 * 2 * 4);
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = green[i + 3] = 255;
    struct Case {
        int filter;
        int updateX;
        bool drawnFirst;
        const char* what;
    } cases[] = {
        {0, 0, true, "the drawn texels"},
        {1, 0, true, "the drawn texels, filtered"},
        {1, 2, true, "the texel beside the drawn part, which linear filtering reaches"},
        {0, 3, false, "beyond the reach of the drawn part"},
        {1, 3, false, "beyond the reach of the drawn part, filtered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(GfxUpdatePixels(image, 0, 0, 8, 2, red.rgba.data()), 0);
        GfxSetFilterMode(c.filter);
        GfxDrawImagePart(0, 0, 0, 0, 2, 2, image, 1); // samples texels 0..1 (2 as well when filtered)
        const int64_t flushes = Backend()->FlushCount();
        ASSERT_EQ(GfxUpdatePixels(image, c.updateX, 0, 2, 2, green.data()), 0);
        EXPECT_EQ(Backend()->FlushCount() > flushes, c.drawnFirst);
        EXPECT_EQ(ScreenPixel(0, 0), 0xFF0000u); // drawn before the update: the old pixels
        GfxDrawImagePart(10, 0, c.updateX, 0, 2, 2, image, 1);
        EXPECT_EQ(ScreenPixel(10, 0), 0x00FF00u); // drawn after it: the new ones
    }
    GfxSetFilterMode(0);
}

TEST_F(GfxImages, BlankImagesHoldTheirClearWhereverTheyAreFirstUsed) {
    GfxDrawImageStretched(0, 0, 32, 24, Quadrants(), 1);
    // First used as the source of a draw that follows another, onto the screen: opaque black lands there, and
    // the draws before it stay.
    int opaque = GfxCreateBlank(8, 8, 0);
    GfxDrawImage(0, 0, opaque, 1);
    EXPECT_EQ(ScreenPixel(1, 1), 0u);
    EXPECT_EQ(ScreenPixel(9, 1), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(17, 1), 0x00FF00u);
    // First read: its clear, transparent or opaque.
    std::vector<uint8_t> px;
    ASSERT_TRUE(GfxReadPixels(GfxCreateBlank(2, 2, 1), px));
    EXPECT_EQ(px, std::vector<uint8_t>(16, 0));
    ASSERT_TRUE(GfxReadPixels(GfxCreateRenderTarget(2, 2, 0), px));
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // First drawn into, then drawn from: the target holds the draw.
    int target = GfxCreateRenderTarget(4, 4, 0);
    ASSERT_EQ(ScreenSetDrawTarget(target), 0);
    GfxDrawImageStretched(0, 0, 4, 4, Quadrants(), 1);
    ASSERT_EQ(ScreenSetDrawTarget(-2), 0);
    GfxDrawImage(24, 16, target, 1);
    EXPECT_EQ(ScreenPixel(24, 16), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(27, 19), 0xFFFFFFu);
}

TEST_F(GfxImages, CaptureReadsTheScreenMidFrameAndAfterPresent) {
    int img = Quadrants();
    int capture = GfxCreateBlank(32, 24, 0);
    GfxDrawImageStretched(0, 0, 32, 24, img, 1);
    // Mid-frame: what is drawn so far.
    EXPECT_EQ(GfxCopyScreenRect(0, 0, 32, 24, capture, 1), 0);
    std::vector<uint8_t> px;
    ASSERT_TRUE(GfxReadPixels(capture, px));
    EXPECT_EQ(px[0], 255);                        // red top-left
    EXPECT_EQ(px[((23 * 32) + 31) * 4 + 1], 255); // white bottom-right
    // After present the screen keeps the frame, and a capture still reads it.
    ScreenPresent();
    GfxDrawRect(0, 0, 16, 12, GfxMakeColor(0, 0, 0), 1);
    ScreenPresent();
    int second = GfxCreateRenderTarget(8, 8, 0);
    EXPECT_EQ(GfxCopyScreenRect(12, 8, 20, 16, second, 1), 0);
    ASSERT_TRUE(GfxReadPixels(second, px));
    EXPECT_EQ(px[0] | px[1] | px[2], 0);                         // (12, 8): blacked out
    EXPECT_EQ(px[((7 * 8) + 7) * 4 + 0], 255);                   // (19, 15): white
    EXPECT_EQ(GfxCopyScreenRect(40, 40, 50, 50, second, 1), -1); // off screen
}

TEST_F(GfxImages, SavesPngAndJpeg) {
    test::TempDir dir;
    int img = Quadrants();
    GfxDrawImageStretched(0, 0, 32, 24, img, 1);
    int shot = GfxCreateRenderTarget(32, 24, 0);
    GfxCopyScreenRect(0, 0, 32, 24, shot, 1);
    std::string png = dir.str() + "/shot.png", jpg = dir.str() + "/shot.jpg";
    EXPECT_EQ(GfxSavePng(shot, 0, 0, 32, 24, png, 6), 0);
    EXPECT_EQ(GfxSaveScreenJpeg(0, 0, 32, 24, jpg, 95, 1), 0);
    for (const std::string& path : {png, jpg}) {
        test::GameFolderScope scope(dir.path()); // a game path under the game folder's own text
        int back = GfxLoadFile(path);
        ASSERT_GT(back, 0) << path;
        int w, h;
        GfxGetSize(back, &w, &h);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 24);
        std::vector<uint8_t> px;
        GfxReadPixels(back, px);
        EXPECT_NEAR(px[((20 * 32) + 28) * 4 + 2], 255, 8) << path; // white quadrant
    }
    EXPECT_EQ(GfxSavePng(shot, 0, 0, 32, 24, dir.str() + "/no/such/folder/x.png", 6), -1);
    {
        // Loading goes through the file layer: a game path, relative to the game folder, any case.
        test::GameFolderScope scope(dir.path());
        EXPECT_GT(GfxLoadFile("SHOT.PNG"), 0);
        EXPECT_EQ(GfxLoadFile("missing.png"), -1);
    }
    // Quality is passed through: a lower quality gives a smaller file.
    std::string low = dir.str() + "/low.jpg";
    GfxSaveScreenJpeg(0, 0, 32, 24, low, 10, 1);
    EXPECT_LT(test::ReadFileBytes(low).size(), test::ReadFileBytes(jpg).size());
}

} // namespace
} // namespace tarn
