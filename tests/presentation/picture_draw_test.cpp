// Drawing pictures: the placing geometry, and the kit calls of the passes, shapes and window pictures.
#include <cmath>

#include "platform/graphics/gfx_record.h"
#include "presentation/picture_fixture.h"

namespace tarn::test {
namespace {

class PictureDraw : public PictureTest {
protected:
    // A 10 x 10 image picture at rest at (x, y), anchored top-left.
    Picture& Plain(int32_t number, int32_t x = 0, int32_t y = 0) {
        Show(number, Args("a.png", x, y));
        Picture& picture = At(number);
        picture.remaining = -1;
        return picture;
    }
    // The calls of one draw of the picture.
    std::vector<GfxCall> Drawn(Picture& picture) {
        GfxClearRecordedCalls();
        picture.Draw(true);
        return GfxRecordedCalls();
    }
    static std::vector<GfxCall> Named(const std::vector<GfxCall>& calls, const std::string& name) {
        std::vector<GfxCall> found;
        for (const GfxCall& call : calls)
            if (call.name == name) found.push_back(call);
        return found;
    }
    static std::vector<std::string> Names(const std::vector<GfxCall>& calls) {
        std::vector<std::string> names;
        for (const GfxCall& call : calls)
            names.push_back(call.name);
        return names;
    }
    void SetUp() override {
        PictureTest::SetUp();
        Images({{"a.png", 10, 10}, {"sheet.png", 20, 20}, {"skin.png", 48, 48}, {"tiny.png", 2, 2}});
    }
};

TEST_F(PictureDraw, PlacingTable) {
    // Interpolation rounds down through the bias: -5 + 1 * 2 / 5 = -4.6 lands at -5.
    Picture& p = Plain(1);
    p.x = -5;
    p.xStart = -4;
    p.remaining = 2;
    p.total = 5;
    p.Draw(false);
    EXPECT_EQ(p.drawnLeft, -5);

    // A centre anchor changed to bottom-right glides from its old placement.
    Picture& glide = Plain(2);
    glide.anchorStart = 1;
    glide.anchor = 4;
    glide.xStart = 50;
    glide.x = 100;
    glide.total = 10;
    for (auto [remaining, left] : {std::pair{10, 45}, {5, 67}, {0, 90}}) {
        glide.remaining = remaining;
        glide.Draw(false);
        EXPECT_EQ(glide.drawnLeft, left) << remaining;
    }

    // Zoom about (0, 0) at 200 percent doubles positions; at 100 it changes nothing.
    Picture& focus = Plain(3, 10, 20);
    focus.Draw(false);
    EXPECT_EQ(focus.drawnLeft, 10);
    focus.focusZoom = focus.focusZoomStart = 200;
    focus.Draw(false);
    EXPECT_EQ(focus.drawnLeft, 20);
    EXPECT_EQ(focus.drawnTop, 40);

    // An erased or hidden picture records nothing; a never-drawn one is placed on request.
    Picture& gone = Plain(4, 30, 30);
    gone.erased = true;
    gone.Draw(false);
    EXPECT_EQ(gone.drawnLeft, -100);
    gone.erased = false;
    gone.hidden = true;
    gone.Draw(false);
    EXPECT_EQ(gone.drawnLeft, -100);

    // A shape's far edges gain a half pixel before truncation at rest, for the top-left anchor.
    PictureShowArgs square = Args("<SQUARE>", 3, 4);
    square.splitX = 5;
    square.splitY = 7;
    square.zoomX = 150;
    Show(5, square, true);
    At(5).remaining = -1;
    At(5).Draw(false);
    EXPECT_EQ(At(5).drawnRight, 3 + 8); // 3 + 7.5 + 0.5
    EXPECT_EQ(At(5).drawnBottom, 11);
}

TEST_F(PictureDraw, ScrollLinkOnALoopingMapWrapsByTheMapWidth) {
    map.loopX = true;
    map.width = 10; // 320 pixels: a margin of 160 on the 640-pixel surface
    PictureShowArgs linked = Args("a.png");
    linked.blend = kPictureScrollLink;
    Show(1, linked);
    Picture& p = At(1);
    p.remaining = -1;
    map.scrollX = 800; // 200 pixels: left of the margin
    p.Draw(false);
    EXPECT_EQ(p.drawnLeft, -200 + 320);
    EXPECT_EQ(p.wrapShiftX, 320);
    EXPECT_EQ(p.GetProperty(0), -200 + 320);
    map.scrollX = 400;
    p.Draw(false);
    EXPECT_EQ(p.drawnLeft, -100);
    EXPECT_EQ(p.wrapShiftX, 0);
}

TEST_F(PictureDraw, RotationAndItsUniformZoom) {
    Picture& p = Plain(1, 100, 100);
    struct Case {
        int32_t angle, angleStart, zoomX, zoomY;
        bool rotated;
        double scale;
    };
    for (const Case& c : {Case{3600, 3600, 100, 100, false, 0}, Case{3600, 0, 100, 100, true, 1.0},
                          Case{900, 900, 100, 150, true, 1.5}, Case{900, 900, 120, 150, true, 1.2}}) {
        p.angle = c.angle;
        p.angleStart = c.angleStart;
        p.zoomX = p.zoomXStart = c.zoomX;
        p.zoomY = p.zoomYStart = c.zoomY;
        const auto calls = Drawn(p);
        const auto rotated = Named(calls, "GfxDrawImageRotated");
        ASSERT_EQ(rotated.size(), c.rotated ? 1u : 0u) << c.angle << "/" << c.angleStart;
        EXPECT_EQ(Named(calls, "GfxDrawImageStretched").size(), c.rotated ? 0u : 1u);
        if (!c.rotated) continue;
        EXPECT_DOUBLE_EQ(rotated[0].args[2], c.scale);
        EXPECT_EQ(rotated[0].args[0], 100 + std::floor(5 * c.scale)); // the centre, truncated
    }
}

TEST_F(PictureDraw, HugeValuesAreMerelyOffScreen) {
    Picture& p = Plain(1, 2000000000, -2000000000);
    p.zoomX = p.zoomXStart = p.zoomY = p.zoomYStart = 2000000;
    p.focusZoom = p.focusZoomStart = 2000000000;
    p.offsetX = p.offsetXStart = 2000000000;
    const auto calls = Named(Drawn(p), "GfxDrawImageStretched");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], 2147483647.0);
    EXPECT_EQ(calls[0].args[1], -2147483648.0);
    p.remaining = 7;
    p.total = 9;
    p.xStart = -2000000000;
    p.angle = 1;
    p.Draw(true); // turned and moving: no overflow either
}

TEST_F(PictureDraw, PassesTable) {
    struct Case {
        const char* what;
        int32_t opacity, blend, colour;
        std::vector<double> firstBlend, firstBright;
        std::vector<double> secondBright; // empty: one pass
    };
    const Case cases[] = {
        {"opaque", 255, 0, kPictureNeutralColor, {0, 255}, {255, 255, 255}, {}},
        {"254", 254, 0, kPictureNeutralColor, {1, 254}, {255, 255, 255}, {}},
        {"add", 255, 1, kPictureNeutralColor, {2, 255}, {255, 255, 255}, {}},
        {"subtract", 255, 2, kPictureNeutralColor, {3, 255}, {255, 255, 255}, {}},
        {"multiply", 255, 3, kPictureNeutralColor, {11, 255}, {255, 255, 255}, {}},
        {"inverted", 100, 4, kPictureNeutralColor, {10, 100}, {255, 255, 255}, {}},
        {"type 7 as 0", 255, 7, kPictureNeutralColor, {0, 255}, {255, 255, 255}, {}},
        {"type 7 at 200", 200, 7, kPictureNeutralColor, {1, 200}, {255, 255, 255}, {}},
        {"red -100", 255, 0, 0x006464, {0, 255}, {0, 255, 255}, {}},
        {"red +100", 255, 0, 0xC86464, {0, 255}, {255, 255, 255}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        PictureShowArgs args = Args("a.png", 4, 5);
        args.opacity = c.opacity;
        args.blend = c.blend;
        args.colour = c.colour;
        Show(1, args);
        Picture& p = At(1);
        p.remaining = -1;
        const auto calls = Drawn(p);
        const auto blends = Named(calls, "GfxSetBlendMode");
        const auto brights = Named(calls, "GfxSetBrightness");
        const auto draws = Named(calls, "GfxDrawImageStretched");
        const size_t passes = c.secondBright.empty() ? 1 : 2;
        ASSERT_EQ(draws.size(), passes) << c.what;
        ASSERT_EQ(blends.size(), passes + 1) << c.what;
        EXPECT_EQ(blends[0].args, c.firstBlend) << c.what;
        EXPECT_EQ(brights[0].args, c.firstBright) << c.what;
        EXPECT_EQ(draws[0].args, (std::vector<double>{4, 5, 14, 15, double(p.pieces[0]), 1})) << c.what;
        if (passes == 2) {
            EXPECT_EQ(brights[1].args, c.secondBright) << c.what;
            EXPECT_EQ(blends[1].args, (std::vector<double>{2, c.firstBlend[1]})) << c.what;
        }
        // Every draw closes with the state set back.
        EXPECT_EQ(blends.back().args, (std::vector<double>{0, 255})) << c.what;
        EXPECT_EQ(brights.back().args, (std::vector<double>{255, 255, 255})) << c.what;
    }
}

TEST_F(PictureDraw, EffectColoursAndOffsets) {
    Picture& p = Plain(1, 10, 10);
    p.SetEffect(0, 200, 0, 0, 4); // flash of red +100 over 4 frames
    auto bright = Named(Drawn(p), "GfxSetBrightness");
    ASSERT_EQ(bright.size(), 3u); // the flash adds light through a second pass
    EXPECT_EQ(bright[1].args, (std::vector<double>{255, 0, 0}));
    p.flashRemaining = 2;
    bright = Named(Drawn(p), "GfxSetBrightness");
    EXPECT_EQ(bright[1].args, (std::vector<double>{254, 0, 0})); // 100 x 2.55 x 2 x 2 / 4 in doubles
    p.flashRemaining = 0;
    p.SetEffect(2, 7, -3, 0, 0); // offset at once
    p.SetEffect(3, 4, 0, 1, 2);  // one swing of 4 pixels, half period 2, phase 4: back at 0
    p.shakePhase = 1;            // a quarter in: +2
    p.Draw(false);
    EXPECT_EQ(p.drawnLeft, 10 + 7 + 2);
    EXPECT_EQ(p.drawnTop, 10 - 3);
}

TEST_F(PictureDraw, EraseFadeOverThirtyFrames) {
    PictureShowArgs args = Args("a.png");
    args.opacity = 200;
    args.colour = 0xC86464; // red: an additive copy that fades along
    Show(1, args);
    pictures().UpdateAll();
    pictures().ErasePictures(1, 1, 30, 0, kPictureNeutralColor);
    std::vector<double> alphas;
    for (int frame = 0; frame < 40 && pictures().Find(1); ++frame) {
        const auto calls = Drawn(At(1));
        const auto blends = Named(calls, "GfxSetBlendMode");
        if (frame == 1) {
            ASSERT_EQ(blends.size(), 3u); // both passes
            EXPECT_EQ(blends[1].args[0], 2.0);
            EXPECT_EQ(Named(calls, "GfxSetBrightness")[1].args, (std::vector<double>{255 * 29 / 30, 0, 0}));
        }
        if (frame == 15) {
            EXPECT_EQ(Named(calls, "GfxSetBrightness")[1].args, (std::vector<double>{127, 0, 0}));
        }
        alphas.push_back(blends.empty() ? -1 : blends[0].args[1]);
        pictures().UpdateAll();
    }
    ASSERT_EQ(alphas.size(), 30u); // released and gone after the thirtieth update
    // The opacity now still runs from the fade-in's start of 0 at the erase's first frame: that frame
    // draws nothing, as games were made with.
    EXPECT_EQ(alphas[0], -1);
    EXPECT_EQ(alphas[1], 200 * 29 / 30);
    EXPECT_EQ(alphas[15], 200 * 15 / 30);
    EXPECT_EQ(alphas[29], 200 * 1 / 30);
    EXPECT_TRUE(store().entries().empty()); // the image went back with the release
}

TEST_F(PictureDraw, ShapesAndGradients) {
    PictureShowArgs gradient = Args("<GRADX-900-009>");
    gradient.splitX = 8;
    gradient.splitY = 4;
    Show(1, gradient, true);
    At(1).remaining = -1;
    auto rects = Named(Drawn(At(1)), "GfxDrawRect");
    ASSERT_EQ(rects.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rects[size_t(i)].args,
                  (std::vector<double>{double(i), 0, double(i + 1), 4,
                                       double(GfxMakeColor(255 - 255 * i / 8, 0, 255 * i / 8)), 1}))
            << i;
    EXPECT_EQ(rects[8].args[0], rects[8].args[2]); // the closing rectangle is empty

    // A gradient far wider than the surface submits only the strips on it.
    gradient.x = -1000000000;
    gradient.splitX = 2000000000;
    Show(2, gradient, true);
    At(2).remaining = -1;
    EXPECT_LE(Named(Drawn(At(2)), "GfxDrawRect").size(), 642u);

    struct Case {
        const char* name;
        const char* call;
        std::vector<double> args; // before the colour
    };
    for (const Case& c :
         {Case{"<SQUARE>FRAME", "GfxDrawRect", {10, 20, 41, 41}}, Case{"<LINE>", "GfxDrawLine", {10, 20, 41, 41}},
          Case{"<CIRCLE>", "GfxDrawEllipse", {25, 30, 15, 10}},
          Case{"<TRI-LEFT>", "GfxDrawTriangle", {41, 20, 41, 41, 10, 30}}}) {
        PictureShowArgs shape = Args(c.name, 10, 20);
        shape.splitX = 31;
        shape.splitY = 21;
        Show(3, shape, true);
        At(3).remaining = -1;
        const auto calls = Named(Drawn(At(3)), c.call);
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(std::vector<double>(calls[0].args.begin(), calls[0].args.begin() + long(c.args.size())), c.args)
            << c.name;
        EXPECT_EQ(calls[0].args[c.args.size()], double(GfxMakeColor(255, 255, 255))) << c.name;
    }
}

TEST_F(PictureDraw, WindowPictures) {
    PictureShowArgs window = Args("skin.png");
    window.splitX = 100;
    window.splitY = 60;
    window.blend = kPictureTiledEdges;
    Show(1, window, true);
    Picture& p = At(1);
    p.remaining = -1;
    auto calls = Drawn(p);
    const auto corners = Named(calls, "GfxDrawImageStretched");
    const auto tiled = Named(calls, "GfxDrawImageTiled");
    ASSERT_EQ(corners.size(), 4u);
    ASSERT_EQ(tiled.size(), 5u);
    EXPECT_EQ(corners[1].args, (std::vector<double>{84, 0, 100, 16, double(p.pieces[2]), 1}));
    // Left edge, right edge, top edge, centre, bottom edge; offsets (60 - 16) mod 32 / 2 and (100 - 16) mod 32 / 2.
    EXPECT_EQ(tiled[0].args, (std::vector<double>{0, 16, 16, 44, 0, 6, 1, 0, double(p.pieces[3]), 1}));
    EXPECT_EQ(tiled[2].args, (std::vector<double>{16, 0, 84, 16, 10, 0, 1, 0, double(p.pieces[1]), 1}));
    EXPECT_EQ(tiled[3].args[8], double(p.pieces[4]));
    EXPECT_EQ(tiled[4].args[8], double(p.pieces[7]));

    window.blend = 0;
    Show(1, window, true);
    p.remaining = -1;
    EXPECT_EQ(Named(Drawn(p), "GfxDrawImageStretched").size(), 9u);

    // A skin under three pixels has no whole cells: nothing is drawn.
    window.name = "tiny.png";
    Show(2, window, true);
    At(2).remaining = -1;
    EXPECT_TRUE(Named(Drawn(At(2)), "GfxDrawImageStretched").empty());
}

TEST_F(PictureDraw, PatternsBeyondThePiecesDrawNothing) {
    PictureShowArgs sheet = Args("sheet.png");
    sheet.splitX = sheet.splitY = 2;
    Show(1, sheet);
    sheet.pattern = 5; // refused after the pattern is set
    Show(1, sheet);
    Picture& p = At(1);
    EXPECT_EQ(p.pattern, 5);
    p.remaining = -1;
    EXPECT_TRUE(Drawn(p).empty());
    p.pattern = 4;
    EXPECT_EQ(Named(Drawn(p), "GfxDrawImageStretched")[0].args[4], double(p.pieces[3]));
    p.SetEffect(9, 3, 9, 0, 1); // an animation past the pieces
    p.animCurrent = 9;
    EXPECT_TRUE(Drawn(p).empty());
    p.animCurrent = 0;
    EXPECT_TRUE(Drawn(p).empty());
}

TEST_F(PictureDraw, FreeCornersTurnedAndScaled) {
    PictureShowArgs free = Args("a.png");
    free.corners = {0, 0, 20, 0, 0, 10, 20, 10};
    pictures().ShowPicturesFreeTransform(1, 1, free, place);
    Picture& p = At(1);
    p.remaining = -1;
    auto quad = Named(Drawn(p), "GfxDrawImageQuad");
    ASSERT_EQ(quad.size(), 1u);
    // Top-left, top-right, bottom-right, bottom-left.
    EXPECT_EQ(std::vector<double>(quad[0].args.begin(), quad[0].args.begin() + 8),
              (std::vector<double>{0, 0, 20, 0, 20, 10, 0, 10}));
    p.angle = 1800; // half a turn about (10, 5), truncated after the turn and again after the zoom
    p.zoomX = 200;
    p.Draw(false);
    EXPECT_EQ(p.drawnCornerX, (std::array<int32_t, 4>{30, -10, 28, -12}));
    EXPECT_EQ(p.drawnCornerY, (std::array<int32_t, 4>{9, 10, -1, 0}));
    runtime.inputState.mouseX = 31;
    EXPECT_EQ(p.GetProperty(8), 0);
    runtime.inputState.mouseX = 28;
    runtime.inputState.mouseY = 5;
    EXPECT_EQ(p.GetProperty(8), 1); // the box spanned by the drawn corners
}

TEST_F(PictureDraw, LayersByNumber) {
    for (int32_t n : {-100001, -100000, -99999, -1, 0, 99999, 100000})
        Plain(n, n % 1000, 0);
    const std::vector<std::pair<int32_t, std::vector<double>>> layers = {
        {-2, {-1, 0}}, {-1, {-999, -1}}, {0, {0, 999}}, {1, {0}}};
    for (const auto& [layer, lefts] : layers) {
        GfxClearRecordedCalls();
        pictures().DrawLayer(layer);
        std::vector<double> drawn;
        for (const GfxCall& call : Named(GfxRecordedCalls(), "GfxDrawImageStretched"))
            drawn.push_back(call.args[0]);
        EXPECT_EQ(drawn, lefts) << layer;
    }
}

} // namespace
} // namespace tarn::test
