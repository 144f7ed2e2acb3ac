// String pictures on their rich text: measured sizes, typing per frame, the typed-out query, a text shown
// again, and the draw at the picture's zoom and anchor.
#include <fstream>

#include "presentation/text_kit_recorder.h"
#include "presentation/picture_fixture.h"

namespace tarn::test {
namespace {

// The builder's box font at 20 px: "A" is 10 px wide, a line 20 px high and 26 px apart.
class StringPicture : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        const std::string box = (recorder.folder() / "box.ttf").string();
        std::ofstream(box, std::ios::binary) << WriteBoxFont("Tarn Box Face");
        FontUseOnlyFiles({box});
        runtime.gameBasicInfo.numbers[BehaviourVersion] = 10000;
        runtime.systemState.defaultFontSize = 20;
        PinFontCache(runtime.fontIconCache, "Tarn Box Face");
        RecordedKitCalls().clear();
        SetTextKit(&RecordingTextKit());
    }
    void TearDown() override {
        SetTextKit(nullptr);
        FontDeleteAll();
        FontUseOnlyFiles({});
        PictureTest::TearDown();
    }
    void ShowText(int32_t number, const std::string& text, int32_t x = 0, int32_t y = 0) {
        pictures().ShowStringPictures(number, number, Args(text, x, y), place);
    }
    // The glyphs one draw of the picture lays down.
    std::vector<KitCall> Glyphs(int32_t number) {
        RecordedKitCalls().clear();
        At(number).Draw(true);
        std::vector<KitCall> glyphs;
        for (const KitCall& call : RecordedKitCalls())
            if (call.op == "text" || call.op == "scaled") glyphs.push_back(call);
        return glyphs;
    }
};

TEST_F(StringPicture, ShowAndChangeMeasureTheText) {
    struct Case {
        const char* text;
        int32_t width, height;
    } cases[] = {{"", 0, 0}, {"AAAA", 40, 20}, {"AAAA\nAAAAAA", 60, 46}};
    for (const Case& c : cases) {
        ShowText(1, c.text);
        EXPECT_EQ(At(1).cellWidth, c.width) << c.text;
        EXPECT_EQ(At(1).cellHeight, c.height) << c.text;
        EXPECT_EQ(At(1).cellWidthStart, c.width) << c.text;
    }
    // A change lays the text out again: a larger default size shows in the cell size.
    ShowText(2, "AAAA");
    runtime.systemState.defaultFontSize = 30;
    Change(2, Args("", 0, 0));
    EXPECT_EQ(At(2).cellWidth, 60);
    EXPECT_EQ(At(2).cellHeight, 30);
    EXPECT_EQ(Reports(), 0u);
}

// Glyphs shown after each update: `typed` grows by factor x speed / 30 per frame and the first trunc(typed)
// bytes show; the query answers 1 once the text would be whole a frame of typing earlier, plus one byte.
TEST_F(StringPicture, TypingPerFrameAndTheTypedOutQuery) {
    struct Case {
        int32_t speed, factor;
        std::vector<size_t> glyphs; // after updates 1, 2, ...
        int32_t doneAt;             // the first update whose query answers 1
    } cases[] = {
        {30, 1, {1, 2, 3, 4, 5, 6, 6}, 6},
        {75, 1, {2, 5, 6, 6}, 4},
        {30, 2, {2, 4, 6, 6}, 4},
        {1000000, 1, {6, 6}, 2}, // the default: whole at once, done in the second frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " factor " << c.factor);
        runtime.systemState.stringPictureSpeed = c.speed;
        runtime.FrameStepFactor = c.factor;
        ShowText(1, "AAAAAA");
        EXPECT_EQ(At(1).GetProperty(10), 0);
        for (size_t update = 1; update <= c.glyphs.size(); ++update) {
            pictures().UpdateAll();
            EXPECT_EQ(Glyphs(1).size(), c.glyphs[update - 1]) << "update " << update;
            EXPECT_EQ(At(1).GetProperty(10), static_cast<int32_t>(update) >= c.doneAt ? 1 : 0) << "update " << update;
        }
    }
    // Not a string picture: -1.
    Images({{"a.png", 4, 4}});
    Show(2, Args("a.png"));
    EXPECT_EQ(At(2).GetProperty(10), -1);
}

TEST_F(StringPicture, ATextShownAgainTypesAfresh) {
    runtime.systemState.stringPictureSpeed = 30;
    ShowText(1, "AAAA");
    for (int frame = 0; frame < 6; ++frame)
        pictures().UpdateAll();
    EXPECT_EQ(At(1).GetProperty(10), 1);
    ShowText(1, "AA", 5, 6);
    EXPECT_EQ(At(1).cellWidth, 20);
    EXPECT_EQ(At(1).GetProperty(10), 0);
    pictures().UpdateAll();
    EXPECT_EQ(Glyphs(1).size(), 1u);
    pictures().UpdateAll();
    const std::vector<KitCall> glyphs = Glyphs(1);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].x, 5);
    EXPECT_EQ(glyphs[0].y, 6);
}

// A centred text at 200 percent: its box and glyphs grow about the anchor; Draw(false) places it and
// draws nothing.
TEST_F(StringPicture, DrawnAtTheZoomAboutItsAnchor) {
    PictureShowArgs args = Args("AAAA", 100, 50);
    args.zoomX = args.zoomY = 200;
    args.anchor = 1;
    pictures().ShowStringPictures(1, 1, args, place);
    pictures().UpdateAll(); // typed out (the default speed) and at rest
    Picture& picture = At(1);
    RecordedKitCalls().clear();
    picture.Draw(false);
    EXPECT_TRUE(RecordedKitCalls().empty());
    EXPECT_EQ(picture.drawnLeft, 60);
    EXPECT_EQ(picture.drawnRight, 140);
    EXPECT_EQ(picture.drawnTop, 30);
    EXPECT_EQ(picture.drawnBottom, 70);

    const std::vector<KitCall> glyphs = Glyphs(1);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].op, "scaled");
    EXPECT_DOUBLE_EQ(glyphs[0].x, 60);
    EXPECT_DOUBLE_EQ(glyphs[0].y, 30);
    EXPECT_DOUBLE_EQ(glyphs[0].x2, 2.0);
    EXPECT_DOUBLE_EQ(glyphs[3].x, 60 + 3 * 20);

    // At screen scale 2 the glyphs land on screen pixels, the box stays in game pixels.
    runtime.ScreenScale = 2;
    pictures().ShowStringPictures(1, 1, args, place);
    pictures().UpdateAll();
    const std::vector<KitCall> scaled = Glyphs(1);
    ASSERT_EQ(scaled.size(), 4u);
    EXPECT_DOUBLE_EQ(scaled[0].x, 2 * At(1).drawnLeft);
    EXPECT_EQ(At(1).drawnRight - At(1).drawnLeft, 2 * At(1).cellWidth);
}

} // namespace
} // namespace tarn::test
