// Atlas packing, change tracking and least-recently-used page recycling.
#include "platform/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

// Rectangles are half-open, and slots on different pages never overlap.
bool Overlap(const AtlasSlot& a, const AtlasSlot& b) {
    return a.page == b.page && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Widths run 5 to 17 and heights 6 to 24 over 120 slots. All of them must fit in four 128-pixel
// pages without recycling any page.
TEST(GlyphAtlas, PacksWithoutOverlapInsideThePages) {
    GlyphAtlas atlas(128, 4);
    std::vector<AtlasSlot> slots;
    atlas.BeginUse();
    for (int i = 0; i < 120; ++i) {
        int w = 5 + i % 13, h = 6 + (i * 7) % 19;
        AtlasSlot slot = atlas.Allocate(w, h);
        ASSERT_GE(slot.page, 0);
        EXPECT_LE(slot.x + w, 128);
        EXPECT_LE(slot.y + h, 128);
        for (const AtlasSlot& other : slots)
            EXPECT_FALSE(Overlap(slot, other)) << i;
        slots.push_back(slot);
    }
    EXPECT_EQ(atlas.RecycledPages(), 0);
    EXPECT_EQ(atlas.Allocate(128, 10).page, -1); // no room for the padding
    // A zero width is refused with page -1, the same as a slot too large to fit.
    EXPECT_EQ(atlas.Allocate(0, 10).page, -1);
}

TEST(GlyphAtlas, WritesAreReportedAsChangedOnce) {
    GlyphAtlas atlas(64, 1);
    atlas.BeginUse();
    AtlasSlot slot = atlas.Allocate(3, 2);
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    atlas.Write(slot, pixels);
    // Pixels are stored row by row with a stride of the page size 64: the third value of the first
    // row is 3, and the first value of the second row is 4.
    EXPECT_EQ(atlas.PagePixels(0)[slot.y * 64 + slot.x + 2], 3);
    EXPECT_EQ(atlas.PagePixels(0)[(slot.y + 1) * 64 + slot.x], 4);
    AtlasRect changed = atlas.TakeChanged(0);
    EXPECT_LE(changed.x, slot.x);
    EXPECT_GE(changed.x + changed.width, slot.x + 3);
    EXPECT_GE(changed.y + changed.height, slot.y + 2);
    // TakeChanged clears the region it reports, so asking again gives nothing until MarkAllChanged
    // flags the whole 64-wide page.
    EXPECT_TRUE(atlas.TakeChanged(0).Empty());
    atlas.MarkAllChanged();
    EXPECT_EQ(atlas.TakeChanged(0).width, 64);
}

TEST(GlyphAtlas, RecyclesTheLeastRecentlyUsedPage) {
    GlyphAtlas atlas(32, 2);
    // Each 30x30 image fills a page.
    atlas.BeginUse();
    AtlasSlot first = atlas.Allocate(30, 30);
    atlas.BeginUse();
    AtlasSlot second = atlas.Allocate(30, 30);
    ASSERT_NE(first.page, second.page);
    atlas.BeginUse();
    // Valid also counts as a use in the current BeginUse period, which moves the first page ahead
    // of the second in recency.
    EXPECT_TRUE(atlas.Valid(first)); // first is now the more recent
    atlas.BeginUse();
    AtlasSlot third = atlas.Allocate(30, 30);
    EXPECT_EQ(third.page, second.page);
    EXPECT_TRUE(atlas.Valid(first));
    EXPECT_FALSE(atlas.Valid(second));
    EXPECT_TRUE(atlas.Valid(third));
    EXPECT_EQ(atlas.RecycledPages(), 1);
}

// With a single page, a slot that does not fit reclaims that page even within the same use period,
// so a becomes invalid.
TEST(GlyphAtlas, OnePageIsRecycledEvenWhileInUse) {
    GlyphAtlas single(32, 1);
    single.BeginUse();
    AtlasSlot a = single.Allocate(30, 30);
    AtlasSlot b = single.Allocate(30, 30);
    EXPECT_EQ(b.page, 0);
    EXPECT_FALSE(single.Valid(a));
    EXPECT_TRUE(single.Valid(b));
}

} // namespace
} // namespace tarn
