// Pictures drawn on the OpenGL back end (Mesa, headless) against golden images: a scene of every kind of
// picture in its four layers, the same scene at screen scale 2, and three frames of a running change. Probe
// pixels worked out from the layout catch a golden image regenerated from a wrong renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "events/store_fixture.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"
#include "presentation/picture_manager.h"
#include "presentation/text_kit_recorder.h"
#include "support/font_file_writer.h"
#include "support/golden_image.h"
#include "support/image_writer.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

constexpr int kGameWidth = 320;
constexpr int kGameHeight = 240;

// Packed command colour from channels 0..200 (100 leaves a channel as it is).
int32_t Colour(int32_t r, int32_t g, int32_t b) {
    return r << 16 | g << 8 | b;
}

// Four 16 x 16 pieces of distinct colours, each with a white 4 x 4 mark at its top-left and a dark
// diagonal, so that pieces, mirrors and turns can be told apart.
TestImage Sheet() {
    static constexpr uint32_t kPieces[4] = {0xE63C3CFF, 0x3CC83CFF, 0x3C5AE6FF, 0xE6C828FF};
    return MakeTestImage(32, 32, [](int x, int y) -> uint32_t {
        const int lx = x % 16, ly = y % 16;
        if (lx < 4 && ly < 4) return 0xFFFFFFFF;
        if (lx == ly) return 0x101010FF;
        return kPieces[x / 16 + 2 * (y / 16)];
    });
}

// A window skin of 8 x 8 cells: white corners, yellow edges with a dark middle line, a checked centre.
TestImage Skin() {
    return MakeTestImage(24, 24, [](int x, int y) -> uint32_t {
        const int cx = x / 8, cy = y / 8, lx = x % 8, ly = y % 8;
        if (cx != 1 && cy != 1) return 0xF0F0F0FF;
        if (cx == 1 && cy == 1) return ((lx / 2 + ly / 2) % 2) ? 0x3050C8FF : 0x6080F0FF;
        const bool middle = cx == 1 ? ly == 3 || ly == 4 : lx == 3 || lx == 4;
        return middle ? 0x504010FF : 0xC8B43CFF;
    });
}

// An orange plate, opaque above and half transparent below.
TestImage Plate() {
    return MakeTestImage(24, 24, [](int, int y) -> uint32_t { return y < 12 ? 0xFFA040FF : 0xFFA04080; });
}

class PictureGolden : public ::testing::Test {
protected:
    void Start(int scale, int gameWidth = kGameWidth, int gameHeight = kGameHeight) {
        const fs::path data = fixture.recorder.folder() / "Data";
        fs::create_directories(data);
        WriteFileBytes((data / "sheet.png").string(), WritePng(Sheet()));
        WriteFileBytes((data / "skin.png").string(), WritePng(Skin()));
        WriteFileBytes((data / "plate.png").string(), WritePng(Plate()));
        const std::string font = (fixture.recorder.folder() / "box.ttf").string();
        std::ofstream(font, std::ios::binary) << WriteBoxFont("Tarn Box Face");
        FontUseOnlyFiles({font});

        width = gameWidth * scale;
        height = gameHeight * scale;
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        ScreenSetMode(width, height, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        SetGlyphDrawBackend(nullptr);
        Runtime& rt = fixture.runtime;
        rt.ScreenScale = scale;
        rt.DisplayWidth = width;
        rt.DisplayHeight = height;
        rt.GameScreenWidth = static_cast<int16_t>(gameWidth);
        rt.GameScreenHeight = static_cast<int16_t>(gameHeight);
        rt.gameBasicInfo.numbers[BehaviourVersion] = 10000;
        rt.systemState.defaultFontSize = 12;
        for (int item = 0; item < 3; ++item)
            fixture.sysDataBase.WriteInt(12, 0, item, 255); // text colour 0: white
        PinFontCache(rt.fontIconCache, "Tarn Box Face");
        started = true;
    }
    void TearDown() override {
        if (!started) return;
        fixture.runtime.pictureManager.Reset(true);
        FontDeleteAll();
        SysShutdown();
        FontUseOnlyFiles({});
    }

    PictureManager& pictures() { return fixture.runtime.pictureManager; }
    static PictureShowArgs At(const std::string& name, int32_t x, int32_t y, int32_t splitX = 1, int32_t splitY = 1) {
        PictureShowArgs args;
        args.name = name;
        args.x = x;
        args.y = y;
        args.splitX = splitX;
        args.splitY = splitY;
        return args;
    }
    void Show(int32_t number, const PictureShowArgs& args, bool shape = false) {
        pictures().ShowPictures(number, number, args, shape, place);
    }
    // A shape or window of w x h in a packed colour.
    void Shape(int32_t number, const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour,
               int32_t blend = 0) {
        PictureShowArgs args = At(name, x, y, w, h);
        args.colour = colour;
        args.blend = blend;
        Show(number, args, true);
    }

    // About fifty pictures: a checked backdrop of squares (layer -2), the sheet's pieces plain, mirrored
    // and turned, free corners, the blend types over the backdrop, colours, an erase half done, every
    // shape with and without its frame, both gradients, stretched and tiled windows, a string picture, a
    // scroll-linked picture, and one picture in each of layers -1 and 1.
    void BuildScene() {
        for (int32_t i = 0; i < 16; ++i) {
            const bool dark = (i % 8 + i / 8) % 2 == 0;
            Shape(-100016 + i, "<SQUARE>", i % 8 * 40, i / 8 * 120, 40, 120,
                  dark ? Colour(20, 30, 60) : Colour(60, 60, 25));
        }
        // Row A: the four pieces at 200 %, a mirror each way, two turns.
        for (int32_t piece = 1; piece <= 4; ++piece) {
            PictureShowArgs args = At("sheet.png", 4 + 36 * (piece - 1), 4, 2, 2);
            args.pattern = piece;
            args.zoomX = args.zoomY = 200;
            Show(piece, args);
        }
        PictureShowArgs mirror = At("sheet.png", 180, 4, 2, 2);
        mirror.zoomX = -200;
        mirror.zoomY = 200;
        Show(5, mirror);
        PictureShowArgs flip = At("sheet.png", 184, 36, 2, 2);
        flip.zoomX = 200;
        flip.zoomY = -200;
        Show(6, flip);
        for (const auto& [number, x, angle] : {std::tuple{7, 226, 450}, std::tuple{8, 272, 900}}) {
            PictureShowArgs turn = At("sheet.png", x, 4, 2, 2);
            turn.pattern = 2;
            turn.zoomX = turn.zoomY = 200;
            turn.angle = angle;
            Show(number, turn);
        }
        // Row B: blend types 0 to 4 and 7 (drawn as 0) over the backdrop, then free corners.
        const int32_t blends[] = {0, 1, 2, 3, 4, 7};
        for (size_t k = 0; k < std::size(blends); ++k) {
            PictureShowArgs plate = At("plate.png", 4 + 40 * static_cast<int32_t>(k), 48);
            plate.zoomX = plate.zoomY = 150;
            plate.blend = blends[k];
            plate.opacity = k == 0 ? 160 : 255;
            Show(10 + static_cast<int32_t>(k), plate);
        }
        PictureShowArgs corners = At("sheet.png", 0, 0);
        corners.corners = {250, 46, 312, 54, 244, 84, 316, 80}; // top-left, top-right, bottom-left, bottom-right
        pictures().ShowPicturesFreeTransform(20, 20, corners, place);
        // Row C: colours, an erase half done, a scroll-linked picture.
        const int32_t colours[] = {Colour(0, 100, 100), Colour(200, 100, 100), Colour(100, 100, 0),
                                   Colour(100, 200, 150), Colour(50, 50, 50)};
        for (size_t k = 0; k < std::size(colours); ++k) {
            PictureShowArgs tinted = At("sheet.png", 4 + 40 * static_cast<int32_t>(k), 92, 2, 2);
            tinted.pattern = 4;
            tinted.zoomX = tinted.zoomY = 200;
            tinted.colour = colours[k];
            Show(30 + static_cast<int32_t>(k), tinted);
        }
        PictureShowArgs fading = At("sheet.png", 204, 92, 2, 2);
        fading.zoomX = fading.zoomY = 200;
        Show(36, fading);
        PictureShowArgs linked = At("sheet.png", 276, 100, 2, 2);
        linked.pattern = 3;
        linked.zoomX = linked.zoomY = 200;
        linked.blend = kPictureScrollLink;
        Show(37, linked);
        fixture.map.scrollX = 4 * 16; // the map scrolls 16 pixels on after the show: the picture goes 16 left
        // Row D: every shape, filled and framed.
        const char* shapes[] = {"<SQUARE>",    "<SQUARE>FRAME", "<LINE>",          "<CIRCLE>",     "<CIRCLE>FRAME",
                                "<TRI-UP>",    "<TRI-DOWN>",    "<TRI-LEFT>FRAME", "<TRI-RIGHT>"};
        for (size_t k = 0; k < std::size(shapes); ++k) {
            const auto c = static_cast<int32_t>(k);
            Shape(40 + c, shapes[k], 4 + 35 * c, 134, 30, 30, Colour(100 - c * 10, 40 + c * 7, 20 + c * 9));
        }
        Shape(49, "<LINE>", 4, 170, 60, 0, Colour(100, 100, 100));
        // Row E: gradients, windows stretched and tiled, a string picture, layers -1 and 1.
        Shape(50, "<GRADX-900-009>", 4, 174, 60, 28, kPictureNeutralColor);
        Shape(51, "<GRADY-090-909>", 4, 206, 60, 30, kPictureNeutralColor);
        Shape(52, "skin.png", 70, 174, 80, 62, kPictureNeutralColor);
        Shape(53, "skin.png", 156, 174, 80, 62, kPictureNeutralColor, kPictureTiledEdges);
        Shape(-5, "<SQUARE>", 244, 176, 50, 56, Colour(80, 20, 20));
        PictureShowArgs text = At("AB\nCBA", 250, 182); // the font has boxes for A, B and C
        pictures().ShowStringPictures(60, 60, text, place);
        PictureShowArgs top = At("<CIRCLE>", 276, 200, 40, 36);
        top.colour = Colour(20, 100, 20);
        top.opacity = 200;
        Show(100001, top, true);

        pictures().UpdateAll(); // every show comes to rest
        pictures().ErasePictures(36, 36, 30, 0, Colour(100, 0, 0));
        for (int frame = 0; frame < 15; ++frame)
            pictures().UpdateAll();
    }

    void DrawFrame() {
        ScreenClear();
        for (int32_t layer = -2; layer <= 1; ++layer)
            pictures().DrawLayer(layer);
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(GfxReadScreen(0, 0, width, height, pixels));
        return pixels;
    }
    // Probe pixels in game pixels (screen scale applied here): each colour within 8 per channel.
    void ExpectProbes(const std::vector<uint8_t>& pixels,
                      std::initializer_list<std::tuple<const char*, int, int, uint32_t>> probes) {
        const int scale = fixture.runtime.ScreenScale;
        for (const auto& [what, x, y, rgb] : probes) {
            const size_t at = (static_cast<size_t>(y * scale + scale / 2) * width + x * scale + scale / 2) * 4;
            ASSERT_LT(at + 3, pixels.size()) << what;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixels[at + c], (rgb >> (16 - 8 * c)) & 0xFF, 8) << what << " channel " << c;
        }
    }

    StoreFixture fixture;
    PictureCommandPlace place{1, -1, 0, 1};
    int width = 0, height = 0;
    bool started = false;
};

TEST_F(PictureGolden, SceneMatchesItsGoldenImage) {
    Start(1);
    BuildScene();
    DrawFrame();
    const std::vector<uint8_t> pixels = Screen();
    const std::string diff = CompareWithGolden("pictures/scene", pixels, width, height);
    EXPECT_TRUE(diff.empty()) << diff;
    ExpectProbes(pixels, {
                             {"backdrop, dark", 67, 238, 0x334D99},
                             {"piece 1", 20, 24, 0xE63C3C},
                             {"piece 4", 128, 24, 0xE6C828},
                             {"piece 1's mark", 6, 6, 0xFFFFFF},
                             {"mirrored: the mark at the right", 177, 6, 0xFFFFFF},
                             {"mirrored: red at the left", 150, 6, 0xE63C3C},
                             {"flipped: the mark at the bottom", 186, 34, 0xFFFFFF},
                             {"added over the backdrop", 60, 56, 0xFFFF80},
                             {"taken from the backdrop", 100, 56, 0x000059},
                             {"blend 7 as blend 0", 220, 56, 0xFFA040},
                             {"red taken away", 20, 112, 0x00C828},
                             {"blue taken away", 100, 112, 0xE6C800},
                             {"half erased toward cyan-less red", 220, 112, 0xC05C2F},
                             {"moved by the map's scroll", 262, 116, 0x3C5AE6},
                             {"square", 14, 144, 0xFF6633},
                             {"square frame's inside is backdrop", 54, 148, 0x334D99},
                             {"gradient starts red", 5, 188, 0xFF0000},
                             {"window corner", 71, 175, 0xF0F0F0},
                             {"layer 1 over layer -1", 290, 222, 0x54D333},
                         });
}

TEST_F(PictureGolden, SceneAtScreenScaleTwo) {
    Start(2);
    BuildScene();
    DrawFrame();
    const std::vector<uint8_t> pixels = Screen();
    const std::string diff = CompareWithGolden("pictures/scene_scale2", pixels, width, height);
    EXPECT_TRUE(diff.empty()) << diff;
    ExpectProbes(pixels, {
                             {"piece 1", 20, 24, 0xE63C3C},
                             {"mirrored: the mark at the right", 177, 6, 0xFFFFFF},
                             {"gradient starts red", 5, 188, 0xFF0000},
                             {"window corner", 71, 175, 0xF0F0F0},
                         });
}

// A 30-frame change of position, zoom, angle, opacity and colour: frame 1 just after the start, frame 16
// half way, frame 31 at rest.
TEST_F(PictureGolden, AChangeAtFramesOneSixteenAndThirtyOne) {
    Start(1, 160, 120);
    PictureShowArgs show = At("sheet.png", 8, 8, 2, 2);
    show.zoomX = show.zoomY = 100;
    Show(1, show);
    pictures().UpdateAll();
    PictureShowArgs change = At("", 104, 56);
    change.pattern = kPictureKeep;
    change.zoomX = change.zoomY = 300;
    change.angle = 900;
    change.opacity = 128;
    change.colour = Colour(100, 100, 200);
    change.frames = 30;
    pictures().ChangePictures(1, 1, change, place);
    for (int frame = 1; frame <= 31; ++frame) {
        pictures().UpdateAll();
        if (frame != 1 && frame != 16 && frame != 31) continue;
        DrawFrame();
        const std::vector<uint8_t> pixels = Screen();
        const std::string diff =
            CompareWithGolden("pictures/change_frame" + std::to_string(frame), pixels, width, height);
        EXPECT_TRUE(diff.empty()) << diff;
        // At rest: 48 x 48 about (128, 80), turned a quarter clockwise, half opaque over black with blue added.
        if (frame == 31)
            ExpectProbes(pixels, {{"red piece, blue added", 118, 66, 0x731E3C}, {"left its start", 16, 16, 0x000000}});
    }
}

} // namespace
} // namespace tarn::test
