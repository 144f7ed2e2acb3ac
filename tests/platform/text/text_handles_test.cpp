// Font and text-entry handles on the kit's shared handle space: HandleDelete and stale handles.
#include "platform/system/handle.h"
#include "platform/text/text_input.h"

#include "pinned_fonts.h"

namespace tarn {
namespace {

using TextHandles = test::PinnedFonts;

TEST_F(TextHandles, DeleteRoutesByKindAndLeavesStaleHandles) {
    int font = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono);
    int input = TextInputCreate(10, 0, 0, 0, 0, 0);
    HandleParts parts;
    ASSERT_TRUE(SplitHandle(font, parts));
    EXPECT_EQ(parts.kind, HandleKind::Font);
    ASSERT_TRUE(SplitHandle(input, parts));
    EXPECT_EQ(parts.kind, HandleKind::TextInput);

    // Each kind refuses the other's handles.
    EXPECT_EQ(TextInputGetState(font), -1);
    EXPECT_EQ(TextInputDelete(font), -1);
    EXPECT_EQ(FontDelete(input), -1);
    EXPECT_TRUE(FontIsLive(font));

    EXPECT_EQ(HandleDelete(font), 0);
    EXPECT_EQ(HandleDelete(input), 0);
    EXPECT_EQ(HandleDelete(font), -1);
    EXPECT_EQ(HandleDelete(input), -1);
    EXPECT_EQ(FontMeasureText("A", -1, font), -1);
    EXPECT_EQ(TextInputGetState(input), -1);

    // The freed slots are reused under new values; the old handles stay stale.
    int font2 = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono);
    int input2 = TextInputCreate(10, 0, 0, 0, 0, 0);
    EXPECT_NE(font2, font);
    EXPECT_NE(input2, input);
    EXPECT_FALSE(FontIsLive(font));
    EXPECT_EQ(TextInputGetState(input), -1);
    EXPECT_GT(FontMeasureText("A", -1, font2), 0);
    EXPECT_EQ(TextInputGetState(input2), 0);

    // Deleting every font makes their handles stale too, and a reused handle is not remade in place.
    FontDeleteAll();
    EXPECT_FALSE(FontIsLive(font2));
    int font3 = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono, -1, -1, 0, font2);
    EXPECT_NE(font3, font2);
    EXPECT_TRUE(FontIsLive(font3));
    EXPECT_EQ(TextInputDelete(input2), 0);
}

} // namespace
} // namespace tarn
