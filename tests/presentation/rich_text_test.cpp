// Rich text from source to glyph runs on the real kit with the box font: layout, alignment, scales,
// icons, ruby, colours, typing and waits, and the renderer's safe forms.
#include "presentation/rich_text.h"

#include "presentation/text_kit_recorder.h"

namespace tarn {
namespace {

using test::FailingGlyphs;
using test::RecordedKitCalls;

class RichTextTest : public test::RichTextFixture {};

// Box font at 20 px (ScreenScale 1): "A" is 10 px wide.
TEST_F(RichTextTest, AlignmentOffsetsFromTheMeasuredLines) {
    RichText text = Show(std::string(20, 'A') + "\n<C>" + std::string(10, 'A') + "\n<R>" + std::string(10, 'A'), 4, 8);
    const auto glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 40u);
    EXPECT_EQ(glyphs[0].x, 4);
    EXPECT_EQ(glyphs[0].y, 8);
    EXPECT_EQ(glyphs[19].x, 4 + 190);
    // Line 1: centred, 100 px narrower: 50 px right; 20 px line plus 6 px spacing below line 0.
    EXPECT_EQ(glyphs[20].x, 4 + 50);
    EXPECT_EQ(glyphs[20].y, 8 + 26);
    EXPECT_EQ(glyphs[30].x, 4 + 100);
    EXPECT_EQ(glyphs[30].y, 8 + 52);
    EXPECT_EQ((FontKey(glyphs[0].handle)), (std::array<int, 4>{0, 0, 1, 20}));
    EXPECT_EQ(text.lineWidths, (std::vector<int32_t>{200, 100, 100}));
    int32_t width = 0, height = 0;
    EXPECT_EQ(text.Measure(width, height), 3);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 52 + 20);
}

TEST_F(RichTextTest, ScreenScaleTwoDoublesFontsAndKeepsGamePixels) {
    rt().ScreenScale = 2;
    rt().GameScreenWidth = 320;
    rt().GameScreenHeight = 240;
    rt().systemState.defaultFontSize = 12;
    RichText text = Show("AAAA");
    const auto glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(FontKey(glyphs[0].handle)[3], 24);
    EXPECT_EQ(glyphs[1].x, 12);
    EXPECT_EQ(text.lineWidths, (std::vector<int32_t>{24}));
    EXPECT_EQ(text.lineRawWidths, (std::vector<int32_t>{48}));

    // A size-12 character in a line of height 20 sits 16 px down, 8 px with the old-data flag.
    for (const auto& [oldData, offset] : {std::pair{0, 16}, std::pair{1, 8}}) {
        rt().gameSystem.oldDataTextMode = oldData;
        Show("\\m[20]A");
        ASSERT_EQ(Calls("text").size(), 1u);
        EXPECT_EQ(Calls("text")[0].y, offset) << oldData;
    }
}

TEST_F(RichTextTest, IconsDrawAtDoubleSizeAndMissingOnesTakeNoRoom) {
    rt().ScreenScale = 2;
    rt().GameScreenWidth = 320;
    rt().GameScreenHeight = 240;
    rt().systemState.defaultFontSize = 12;
    FontIconCache& cache = rt().fontIconCache;
    cache.iconHandles.assign(4, 0);
    cache.iconHandles[3] = 924;
    cache.iconWidths[3] = cache.iconHeights[3] = 24;
    Show("A\\i[3]A");
    const auto images = Calls("image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].handle, 924);
    EXPECT_EQ(images[0].x, 12);
    EXPECT_EQ(images[0].y, 0);
    EXPECT_EQ(images[0].x2, 12 + 48);
    EXPECT_EQ(images[0].y2, 48);
    EXPECT_EQ(Calls("text")[1].x, 60);

    Show("\\i[5]\\i[99999]A");
    EXPECT_TRUE(Calls("image").empty());
    EXPECT_EQ(Calls("text")[0].x, 0);

    // The unsmoothed form switches to point sampling and back to the game's filter.
    rt().SmoothingSetting = 1;
    RichText text;
    text.source = std::string("\x01\x05\x1F\x0E\x0E\x11", 6);
    text.instant = true;
    RecordedKitCalls().clear();
    text.Render(true, 1.0, 1.0, 0.0);
    ASSERT_EQ(Calls("filter").size(), 2u);
    EXPECT_EQ(Calls("filter")[0].value, 0);
    EXPECT_EQ(Calls("filter")[1].value, 1);
}

TEST_F(RichTextTest, RubySpreadsOrCentresOverItsBase) {
    // Ruby size 10: "B" is 5 px wide; the base "A" 10 px.
    Show("\\r[AAAA,BB]");
    auto glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[4].text, "B");
    EXPECT_EQ(glyphs[4].x, 7); // 0 + 40*0/2 + (20 - 5)/2
    EXPECT_EQ(glyphs[5].x, 27);
    EXPECT_EQ(glyphs[4].y, -10);
    EXPECT_EQ(glyphs[4].colour, 0x00C800u);
    EXPECT_EQ(FontKey(glyphs[4].handle)[3], 10);

    Show("\\r[A,BBBB]C");
    glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].text, "BBBB");
    const int rubyWidth = FontMeasureText("BBBB", -1, glyphs[1].handle, 0);
    ASSERT_GT(rubyWidth, 10);
    EXPECT_EQ(glyphs[1].x, 5 - rubyWidth / 2); // centred over the base: (0 + 10)/2 - R/2
    EXPECT_EQ(glyphs[2].x, 10);                // the ruby does not move the pen

    // An empty ruby draws nothing; a ruby size of 0 is taken as 1.
    Show("\\r[AA,]");
    EXPECT_EQ(Calls("text").size(), 2u);
    rt().systemState.lineSpacing = 0;
    Show("\\r[A,B]");
    ASSERT_EQ(Calls("text").size(), 2u);
    EXPECT_EQ(FontKey(Calls("text")[1].handle)[3], 1);
}

TEST_F(RichTextTest, ColoursEdgesAndShadows) {
    fixture.sysDataBase.WriteInt(12, 14, 2, 255);
    Show("\\c[3]A\\c[99]A\\EA");
    auto glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].colour, 0x3C0000u);
    EXPECT_EQ(glyphs[1].colour, 0x0000FFu); // beyond the list: the last colour
    EXPECT_EQ(glyphs[2].edgeColour, 0u);    // edge colour -1: black
    EXPECT_EQ(FontKey(glyphs[2].handle)[1], 1);

    // An edge width beyond the font table is clamped to 5.
    Show(std::string("\x01\x05\x23\x0E\x17\x01", 6) + "A");
    EXPECT_EQ(FontKey(Calls("text")[0].handle)[1], 5);

    rt().systemState.textShadowOffset = 2;
    Show("\\c[3]A", 10, 10);
    glyphs = Calls("text");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].x, 12);
    EXPECT_EQ(glyphs[0].colour, 0u);
    EXPECT_EQ(glyphs[1].x, 10);
    EXPECT_EQ(glyphs[1].colour, 0x3C0000u);

    // No colours at all: characters are black, whatever the colour code.
    rt().systemState.textShadowOffset = 0;
    fixture.sysDataBase.types[12].records.clear();
    Show("\\c[3]A");
    EXPECT_EQ(Calls("text")[0].colour, 0u);
}

TEST_F(RichTextTest, TypingPausesAndKeyWaits) {
    RichText text;
    text.source = "ABCABCABCA";
    text.Render(false, 1, 1, 0);
    text.AdvanceTyping();
    RecordedKitCalls().clear();
    text.Render(true, 1, 1, 0);
    EXPECT_EQ(Calls("text").size(), 8u);
    EXPECT_FALSE(text.IsFullyTyped());
    text.AdvanceTyping();
    RecordedKitCalls().clear();
    text.Render(true, 1, 1, 0);
    EXPECT_EQ(Calls("text").size(), 10u);
    EXPECT_TRUE(text.IsFullyTyped());

    RichText pause;
    pause.source = ExpandMessageCodes("AB\\.CD", -1, -1, 1, false);
    pause.speed = 3000;
    pause.Render(false, 1, 1, 0);
    pause.AdvanceTyping();
    for (int frame = 0; frame < 16; ++frame) {
        RecordedKitCalls().clear();
        pause.Render(true, 1, 1, 0);
        EXPECT_EQ(Calls("text").size(), 2u) << frame;
        pause.AdvanceTyping();
    }
    RecordedKitCalls().clear();
    pause.Render(true, 1, 1, 0);
    EXPECT_EQ(Calls("text").size(), 4u);

    RichText wait;
    wait.source = ExpandMessageCodes("AB\\!CD", -1, -1, 1, false);
    wait.speed = 3000;
    wait.Render(false, 1, 1, 0);
    wait.AdvanceTyping();
    for (int frame = 0; frame < 3; ++frame) {
        RecordedKitCalls().clear();
        wait.Render(true, 1, 1, 0);
        EXPECT_EQ(Calls("text").size(), 2u);
        EXPECT_TRUE(wait.paused);
        wait.AdvanceTyping();
    }
    wait.paused = false;
    RecordedKitCalls().clear();
    wait.Render(true, 1, 1, 0);
    EXPECT_EQ(Calls("text").size(), 4u);

    // A speed code two bytes in limits the first frame's typing: speed 90.
    RichText limited;
    limited.source = ExpandMessageCodes("AB\\sp[5]C", -1, -1, 1, false);
    limited.Restart();
    EXPECT_EQ(limited.speed, 90.0);
}

TEST_F(RichTextTest, LineFeedsBeforeTheFirstElementOfOldData) {
    for (const auto& [version, y] : {std::pair{202, 0}, std::pair{10000, 20}}) {
        rt().gameBasicInfo.numbers[BehaviourVersion] = static_cast<int16_t>(version);
        Show("\nA");
        ASSERT_EQ(Calls("text").size(), 1u);
        EXPECT_EQ(Calls("text")[0].y, y) << version;
    }
}

TEST_F(RichTextTest, SafeForms) {
    // A sequence cut short by the end of the text ends the render.
    Show(std::string("A\x01\x06\x02\x0E", 5) + "B");
    EXPECT_EQ(Calls("text").size(), 1u);
    Show(std::string("A\x01\x05", 3));
    EXPECT_EQ(Calls("text").size(), 1u);
    // A line with no measured width is not shifted.
    RichText unmeasured;
    unmeasured.source = ExpandMessageCodes("<R>A", -1, -1, 1, false);
    unmeasured.instant = true;
    RecordedKitCalls().clear();
    unmeasured.Render(true, 1, 1, 0);
    EXPECT_EQ(Calls("text")[0].x, 0);
    // A glyph the kit cannot draw is reported once per text.
    FailingGlyphs() = "A";
    RichText failing = Show("AA");
    failing.Render(true, 1, 1, 0);
    EXPECT_EQ(fixture.recorder.reports.size(), 1u);
    EXPECT_EQ(fixture.recorder.reports[0].message, "Can't Draw Message.");
    // An angle counts only from behaviour version 230.
    rt().gameBasicInfo.numbers[BehaviourVersion] = 229;
    failing.Render(true, 1, 1, 0.5);
    EXPECT_TRUE(Calls("rotated").empty());
}

TEST_F(RichTextTest, RecordSmallOperations) {
    RichText text;
    EXPECT_EQ(text.Colour(-1), 0u);
    EXPECT_EQ(text.Colour(0), 0u);
    text.layoutScale = 2;
    text.penX = 50;
    text.RecordLine(20);
    text.penX = 20; // a pen moved back keeps the widest x
    text.RecordLine(20);
    EXPECT_EQ(text.lineWidths, (std::vector<int32_t>{50}));
    EXPECT_EQ(text.AdjustFontSize(30), 30);
    rt().gameBasicInfo.numbers[BehaviourVersion] = 210;
    EXPECT_EQ(text.AdjustFontSize(200), 128);
    rt().gameSystem.osPlatformId = 1;
    EXPECT_EQ(text.AdjustFontSize(22), 21);
}

} // namespace
} // namespace tarn
