// The draw order: the tile-row phase, the sort depth, and the merge of characters and tile-row markers.
#include "presentation/draw_order.h"

#include "presentation/map_draw_fixture.h"

namespace tarn::test {
namespace {

TEST(TileRowPhaseTest, TableOfTileSizesAndScrolls) {
    struct Case {
        int32_t sy, t, band;
        TileRowPhase phase;
    };
    const Case cases[] = {
        {0, 32, 8, {2, 32}},   {8, 32, 8, {1, 24}},   {16, 32, 8, {1, 16}},  {20, 32, 8, {0, 12}},
        {24, 32, 8, {0, 8}},   {28, 32, 8, {2, 36}},  {48, 32, 8, {1, 16}},  {-4, 32, 8, {2, 36}},
        {-8, 32, 8, {3, 40}},  {-16, 32, 8, {1, 16}}, {-20, 32, 8, {1, 20}}, {0, 16, 8, {0, 0}},
        {4, 16, 8, {1, 12}},   {12, 16, 8, {0, 4}},   {-4, 16, 8, {0, 4}},   {-8, 16, 8, {1, 8}},
        {0, 40, 10, {2, 40}},  {25, 40, 10, {0, 15}}, {35, 40, 10, {2, 45}}, {-10, 40, 10, {3, 50}},
        {-5, 40, 10, {2, 45}}, {-20, 40, 10, {1, 20}},
    };
    for (const Case& c : cases) {
        const TileRowPhase p = ComputeTileRowPhase(c.sy, c.t, c.band);
        EXPECT_EQ(std::pair(p.sub, p.off), std::pair(c.phase.sub, c.phase.off)) << "sy " << c.sy << " T " << c.t;
    }
}

class DrawOrder : public MapDrawTest {
protected:
    // A 20 x 100 map, the hero and its party on row 0.
    void SetUp() override {
        MapDrawTest::SetUp();
        SmallMap small(20, 100);
        small.Event({.id = 0, .x = 2, .y = 0});                      // row 0
        small.Event({.id = 1, .x = 4, .y = 0, .passThrough = true}); // below every priority-1 tile
        small.Event({.id = 2, .x = 6, .y = 0});                      // given the top layer below
        small.Event({.id = 3, .x = 8, .y = 180});                    // row 90: far below the screen
        small.Event({.id = 4, .x = 8, .y = 2});                      // row 1
        small.Install(runtime());
        map().events[2].topLayer = true;
        Hero& hero = runtime().hero;
        hero.y = 0;
        hero.pixelY = 0;
        for (Character& member : hero.party)
            member.pixelY = 0;
        buckets.Init(runtime().TileSizeOption, runtime().DrawTileSize);
    }
    std::vector<int32_t> Merge(int32_t sy) {
        buckets.BuildRowBuckets();
        std::vector<int32_t> ids;
        for (int32_t id; (id = buckets.NextDrawItem(sy)) != kDrawEnd;)
            ids.push_back(id);
        return ids;
    }
    static int32_t Row(int32_t r) { return -1000 - r; }

    DrawOrderBuckets buckets;
};

TEST_F(DrawOrder, CharactersFallBetweenTheRowMarkersOfTheirDepth) {
    const std::vector<int32_t> ids = Merge(0);
    // List 0 (passing through), then list 1 with the markers, then list 2 (top layer).
    ASSERT_GE(ids.size(), 12u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 2);
    const std::vector<int32_t> head(ids.begin(), ids.begin() + 12);
    // Row -1's marker (bucket 2), then row 0's characters (bucket 5): the event, the party from 4 down to
    // 0, the hero; then row 0's marker (bucket 6), event 4 (row 1, bucket 9), row 1's marker.
    EXPECT_EQ(head, (std::vector<int32_t>{1, Row(-1), 0, -15, -14, -13, -12, -11, -10, Row(0), 4, Row(1)}));
    // The event far below the screen is not drawn at all.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 3), 0);
    // The markers run on to the merge's last bucket: (480 / 32 + 30) * 32 / 8 = 180, row 43.
    EXPECT_EQ(ids[ids.size() - 2], Row(43));
}

TEST_F(DrawOrder, TheHeroIsNeverSkippedAndItsOptionsChooseItsList) {
    // Depth 1000: bucket 126, past the skip test's (0 / 32 + 17) * 4 = 68 but inside the merge's 180.
    Hero& hero = runtime().hero;
    hero.pixelY = hero.party[0].pixelY = map().events[0].pixelY = 4 * (1000 - 32);
    hero.topLayer = true;
    hero.passThrough = true; // the top layer wins
    const std::vector<int32_t> ids = Merge(0);
    EXPECT_EQ(ids.back(), kDrawHero);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), -11), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), -12), 1); // the rest of the party, in the hero's list
}

TEST_F(DrawOrder, ASortDepthFarAboveALoopingMapWrapsInOneStep) {
    map().loopVertical = true;
    Character& c = map().events[0];
    for (int32_t pixelY : {0, -4 * 32 * 100, -4 * 32 * 100 * 5000 - 4 * 16, 4 * 32 * 150}) {
        c.pixelY = pixelY;
        const int32_t d = ComputeSortDepth(c, true);
        EXPECT_GT(d, 0) << pixelY;
        EXPECT_LE(d, 100 * 32) << pixelY;
        EXPECT_EQ((d - (pixelY / 4 + 32)) % (100 * 32), 0) << pixelY;
    }
    // Without the wrap flag a position above the map stays negative but one map height is still added.
    c.pixelY = -4 * 32 * 3;
    EXPECT_EQ(ComputeSortDepth(c, false), -64 + 3200);
}

TEST_F(DrawOrder, ATileSizeByteBelowOneBandTakesTheDrawingTileSize) {
    for (int32_t byte : {0, -3, 7}) {
        buckets.Init(byte, 32);
        EXPECT_EQ(buckets.bandHeight, 8) << byte;
        EXPECT_EQ(buckets.bandsPerTile, 4) << byte;
        EXPECT_FALSE(Merge(0).empty());
    }
    buckets.Init(40, 40);
    EXPECT_EQ(std::pair(buckets.bandHeight, buckets.bandsPerTile), std::pair(10, 4));
    buckets.Init(16, 16);
    EXPECT_EQ(std::pair(buckets.bandHeight, buckets.bandsPerTile), std::pair(8, 2));
}

TEST_F(DrawOrder, AShortMapGetsTwoTilesOfExtraBuckets) {
    SmallMap small(5, 3);
    small.Install(runtime());
    Merge(0);
    EXPECT_EQ(buckets.bucketCount, 3 * 4 + 8);
}

} // namespace
} // namespace tarn::test
