// The text-entry field's draw: the deepest interpreter's field, colours, font type and position.
#include "presentation/text_kit_recorder.h"

namespace tarn {
namespace {

using test::RecordedKitCalls;

class TextEntryFieldTest : public test::RichTextFixture {
protected:
    TextEntryFieldTest() {
        for (int32_t data = 10; data <= 12; ++data)
            for (int32_t item = 0; item < 3; ++item)
                fixture.sysDataBase.WriteInt(12, data, item, data * 10 + item);
        rt().systemState.textEntryX = 75;
        rt().systemState.textEntryY = 200;
    }
};

TEST_F(TextEntryFieldTest, TheDeepestFieldIsDrawnInTheTextColours) {
    Interpreter interpreter;
    interpreter.textEntryHandle = 5;
    interpreter.child = std::make_unique<Interpreter>();
    interpreter.child->textEntryHandle = 7;
    rt().ScreenScale = 2;
    rt().systemState.textEntryStyle = 2;
    interpreter.DrawTextEntry();
    const auto entries = Calls("entry");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].handle, 7);
    EXPECT_EQ(entries[0].x, 150);
    EXPECT_EQ(entries[0].y, 400);
    EXPECT_EQ(entries[0].value, 1);
    ASSERT_EQ(Calls("type").size(), 1u);
    EXPECT_EQ(Calls("type")[0].value, kFontTypeMonoEdge); // style 2 leaves the default type 1
    ASSERT_EQ(Calls("colors").size(), 1u);
    const int64_t c10 = GfxMakeColor(100, 101, 102), c11 = GfxMakeColor(110, 111, 112),
                  c12 = GfxMakeColor(120, 121, 122);
    EXPECT_EQ(Calls("colors")[0].colours,
              (std::array<int64_t, 17>{c10, c10, c11, c10, c12, c10, c12, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1}));
    // The kit calls come in the field's order: colours, type, draw.
    EXPECT_EQ(RecordedKitCalls()[0].op, "colors");
    EXPECT_EQ(RecordedKitCalls()[2].op, "entry");

    // Without the child the interpreter's own field is drawn; a style outside 0..3 sets no type.
    interpreter.child.reset();
    rt().systemState.textEntryStyle = 7;
    RecordedKitCalls().clear();
    interpreter.DrawTextEntry();
    EXPECT_EQ(Calls("entry").at(0).handle, 5);
    EXPECT_TRUE(Calls("type").empty());
}

TEST_F(TextEntryFieldTest, NoFieldNoKitCall) {
    Interpreter interpreter;
    interpreter.child = std::make_unique<Interpreter>();
    interpreter.DrawTextEntry();
    EXPECT_TRUE(RecordedKitCalls().empty());
}

TEST_F(TextEntryFieldTest, AMissingColourIsReportedOncePerFieldAndTakesTheReadValue) {
    fixture.sysDataBase.SetDataCount(12, 11);     // colours 11 and 12 are gone
    fixture.sysDataBase.WriteInt(12, 10, 0, -40); // below 0 is taken as 0
    Interpreter interpreter;
    interpreter.textEntryHandle = 3;
    for (int frame = 0; frame < 3; ++frame)
        interpreter.DrawTextEntry();
    EXPECT_EQ(fixture.recorder.reports.size(), 1u);
    const auto colors = Calls("colors");
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[2].colours[0], static_cast<int64_t>(GfxMakeColor(0, 101, 102)));
    EXPECT_EQ(colors[2].colours[2], 0); // the missing data's item default
    // A new field reports again.
    interpreter.textEntryHandle = 4;
    interpreter.DrawTextEntry();
    EXPECT_EQ(fixture.recorder.reports.size(), 2u);
}

} // namespace
} // namespace tarn
