// Panorama and fog: the file text, the scroll (speeds, frame steps, map link, wrap), the blend and the
// wrapped draw, and the reports of missing and small images.
#include "presentation/scroll_layer.h"

#include "data/database.h"
#include "events/store_fakes.h"
#include "presentation/map_draw_fixture.h"

namespace tarn::test {
namespace {

// Each row traces the parse of one file text. The first line is the name. The next lines are speed
// x, speed y and link. A carriage return before a newline is dropped. A present but blank line
// sets its flag with the value 0. A value too large for 32 bits becomes INT32_MAX. The link is
// held to -999..999, as 5000 gives 999 and -4000 gives -999. Lines past the fourth are ignored. A
// blank first line leaves the name empty while still reading the speed.
TEST(LayerFileTextTest, LinesNumbersAndClamps) {
    struct Case {
        std::string text;
        LayerFileText expected;
    };
    const Case cases[] = {
        {"sky.png", {"sky.png", false, false, false, 0, 0, 0}},
        {"sky.png\r\n16\r\n-8", {"sky.png", true, true, false, 16, -8, 0}},
        {"sky.png\n1\n2\n5000\nrest", {"sky.png", true, true, true, 1, 2, 999}},
        {"sky.png\n99999999999\n\n-4000", {"sky.png", true, true, true, INT32_MAX, 0, -999}},
        {"\n5", {"", true, false, false, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        const LayerFileText p = ParseLayerFileText(c.text);
        // std::tie compares all seven fields in one assertion, and the failing text is printed
        // with it.
        EXPECT_EQ(std::tie(p.name, p.hasSpeedX, p.hasSpeedY, p.hasLink, p.speedX, p.speedY, p.link),
                  std::tie(c.expected.name, c.expected.hasSpeedX, c.expected.hasSpeedY, c.expected.hasLink,
                           c.expected.speedX, c.expected.speedY, c.expected.link))
            << c.text;
    }
}

// The fixture sets up a 640 x 480 image and a 100 x 100 one on a 20 x 15 map. System list type 13
// holds a name item and three int items. Data 1 names the large image with speed x 8. Data 2 names
// a file that has no image.
class ScrollLayers : public MapDrawTest {
protected:
    void SetUp() override {
        MapDrawTest::SetUp();
        Images({{"pano.png", 640, 480}, {"small.png", 100, 100}});
        SmallMap(20, 15).Install(runtime());
        list.kind = kDatabaseKindSystem;
        // Fourteen types are assigned so that index 13 exists.
        list.types.assign(14, DatabaseType{});
        list.types[13].itemCodes = {kItemKindString * 1000, kItemKindInt * 1000, kItemKindInt * 1000 + 1,
                                    kItemKindInt * 1000 + 2};
        list.SetDataCount(13, 3);
        list.WriteString(13, 1, 0, "pano.png");
        list.WriteInt(13, 1, 1, 8);
        list.WriteString(13, 2, 0, "gone.png");
        // The list is linked before both layers are initialised.
        runtime().links.SysDataBase = &list;
        panorama.InitPanorama();
        fog.InitFog();
    }
    SystemState& state() { return runtime().systemState; }

    Database list;
    ScrollLayer panorama, fog;
};

// The panorama multiplies its speed by the frame step, so 8 x 2 gives 16 per scroll. The fog
// divides its speed by the frame step, so 8 / 2 gives 4.
TEST_F(ScrollLayers, SpeedsFollowTheFrameStepOneWayForThePanoramaAndTheOtherForTheFog) {
    runtime().FrameStepFactor = 2;
    state().panoramaNumber = 1; // speed x 8 from the list
    panorama.DrawPanorama();    // the change runs one scroll step
    EXPECT_EQ(panorama.pairAX, 16);
    // The fog is switched to its file text by the changed flag together with number -2 on both the
    // state and the layer. The "8" line then becomes the fog's scroll x.
    state().fogFile = "pano.png\n8";
    runtime().gameSystem.fogChanged = 1;
    state().fogNumber = -2;
    fog.number = -2;
    fog.DrawFog();
    EXPECT_EQ(state().fogScrollX, 8);
    fog.ScrollFog();
    EXPECT_EQ(fog.pairBX, 4); // half a pixel
    panorama.ScrollPanorama();
    EXPECT_EQ(panorama.pairAX, 32); // two pixels a frame
}

// Map ScrollX 40 against link 1 moves the panorama by -80, which wraps to 8 x 640 - 80. Link 2
// moves it by half that.
TEST_F(ScrollLayers, TheMapLinkAndAnyDriftStayInsideOneImage) {
    state().panoramaNumber = 1;
    panorama.DrawPanorama();
    state().panoramaScrollX = 0;
    panorama.pairBX = 0;
    state().panoramaScrollLink = 1;
    map().ScrollX = 4 * 10; // ten pixels
    panorama.ScrollPanorama();
    EXPECT_EQ(panorama.pairAX, 8 * 640 - 80); // moves exactly against the map content
    state().panoramaScrollLink = 2;
    panorama.ScrollPanorama();
    EXPECT_EQ(panorama.pairAX, 8 * 640 - 40);
    state().panoramaScrollLink = 0;
    // Extreme speeds, INT32_MIN included, must keep every position inside one image's range for 50
    // frames without overflowing.
    for (int32_t speed : {-100000000, INT32_MAX, INT32_MIN}) {
        state().panoramaScrollX = state().panoramaScrollY = speed;
        for (int frame = 0; frame < 50; ++frame) {
            panorama.ScrollPanorama();
            ASSERT_GE(panorama.pairAX, 0) << speed;
            ASSERT_LT(panorama.pairAX, 8 * 640) << speed;
            ASSERT_LT(panorama.pairAY, 8 * 480) << speed;
        }
    }
}

// The offset 8 x 100, 8 x 30 is the point (100, 30) in the image. The four parts together cover
// the 640 x 480 screen. For example, the first part is 640 - 100 by 480 - 30.
TEST_F(ScrollLayers, TheImageIsDrawnInFourWrappedPieces) {
    state().panoramaNumber = 1;
    panorama.DrawPanorama();
    state().panoramaScrollX = 0;
    panorama.pairAX = 8 * 100;
    panorama.pairAY = 8 * 30;
    GfxClearRecordedCalls();
    panorama.DrawPanorama();
    std::vector<std::vector<double>> pieces;
    for (const GfxCall& call : Calls("GfxDrawImagePart"))
        pieces.push_back(std::vector<double>(call.args.begin(), call.args.begin() + 6));
    EXPECT_EQ(pieces, (std::vector<std::vector<double>>{{100, 30, 0, 0, 540, 450},
                                                        {0, 0, 540, 450, 100, 30},
                                                        {0, 30, 540, 0, 100, 450},
                                                        {100, 0, 0, 450, 540, 30}}));
    // The default blend is mode 0 at 255. Soft mode switches it to mode 1 at 254.
    EXPECT_EQ(Calls("GfxSetBlendMode").at(0).args, (std::vector<double>{0, 255}));
    runtime().gameIni.SoftModeFlag = 1;
    GfxClearRecordedCalls();
    panorama.DrawPanorama();
    EXPECT_EQ(Calls("GfxSetBlendMode").at(0).args, (std::vector<double>{1, 254}));
}

// Fog blend types 0..3 become modes 1..4, and type 7 is treated as type 3. Opacity is held to
// 0..255.
TEST_F(ScrollLayers, TheFogBlendAndOpacityAreClamped) {
    state().fogNumber = 1;
    struct Case {
        int32_t type, opacity;
        std::vector<double> blend;
    };
    for (const Case& c : {Case{0, 128, {1, 128}}, Case{1, 300, {2, 255}}, Case{2, -5, {3, 0}}, Case{3, 90, {4, 90}},
                          Case{7, 90, {4, 90}}}) {
        state().fogBlend = c.type;
        state().fogOpacity = c.opacity;
        GfxClearRecordedCalls();
        fog.DrawFog();
        ASSERT_FALSE(Calls("GfxSetBlendMode").empty());
        EXPECT_EQ(Calls("GfxSetBlendMode")[0].args, c.blend) << c.type << " " << c.opacity;
    }
}

// A missing image leaves the image handle at -1 but keeps the requested number.
TEST_F(ScrollLayers, MissingAndSmallImagesAreReported) {
    state().panoramaNumber = 2;
    panorama.DrawPanorama();
    ASSERT_FALSE(world.recorder.reports.empty()); // the cache's report, then the layer's
    EXPECT_EQ(world.recorder.reports.back().detail, "gone.png");
    const size_t reported = world.recorder.reports.size();
    EXPECT_EQ(panorama.image, -1);
    EXPECT_EQ(panorama.number, 2);
    // A file text naming an image smaller than the screen: reported, and drawn all the same.
    state().fogFile = "small.png";
    runtime().gameSystem.fogChanged = 1;
    state().fogNumber = fog.number = -2;
    GfxClearRecordedCalls();
    fog.DrawFog();
    ASSERT_EQ(world.recorder.reports.size(), reported + 1);
    EXPECT_EQ(world.recorder.reports.back().detail, "small.png");
    EXPECT_EQ(Calls("GfxDrawImagePart").size(), 1u);
    // An empty name turns the layer off.
    state().fogFile = "";
    runtime().gameSystem.fogChanged = 1;
    fog.DrawFog();
    EXPECT_EQ(state().fogNumber, -1);
}

// At screen scale 2 the offset 5 is raised to 8, one pixel, so the draw starts at (2, 2). The 640
// x 480 image is stretched to 1280 x 960 from temporary parts.
TEST_F(ScrollLayers, ZoomAndScaleDrawStretchedTemporaryPieces) {
    state().panoramaNumber = 1;
    panorama.DrawPanorama();
    runtime().ScreenScale = 2;
    panorama.pairAX = panorama.pairAY = 5; // raised to 8: one pixel
    const int before = GfxCountImages();
    GfxClearRecordedCalls();
    panorama.DrawPanorama();
    const std::vector<GfxCall> stretched = Calls("GfxDrawImageStretched");
    ASSERT_EQ(stretched.size(), 4u);
    EXPECT_EQ(std::vector<double>(stretched[0].args.begin(), stretched[0].args.begin() + 4),
              (std::vector<double>{2, 2, 1280, 960}));
    // The unchanged image count shows that each temporary part is deleted after the draw.
    EXPECT_EQ(GfxCountImages(), before); // the pieces are deleted again
}

} // namespace
} // namespace tarn::test
