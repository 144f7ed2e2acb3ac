// Tests of the map view: centring, scroll with clamp and wrap, the scripted scroll, shake and zoom.
#include <gtest/gtest.h>

#include <climits>

#include "support/small_map.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::WorldFixture;

TEST(MapView, CentreOnClampsOrCentres) {
    struct Case {
        bool loop;
        int32_t x, y;
        int32_t scrollX, scrollY;
    };
    // A 40 x 30 map of 32-pixel tiles under a 640 x 480 screen: limits 4*(1280-640), 4*(960-480).
    const Case cases[] = {
        {false, 0, 0, 0, 0},
        {false, 79, 59, 2560, 1920},
        {false, 40, 30, 2 * 32 * 40 - 2 * 608, 2 * 32 * 30 - 2 * 448},
        {false, 30, 20, 2 * 32 * 30 - 2 * 608, 2 * 32 * 20 - 2 * 448},
        {true, 0, 0, -2 * 608, -2 * 448}, // looping: centred, no clamp
    };
    for (const Case& c : cases) {
        WorldFixture f;
        SmallMap(40, 30).Loop(c.loop, c.loop).Install(f.runtime);
        f.map().CentreOn(c.x, c.y);
        EXPECT_EQ(f.map().ScrollX, c.scrollX) << c.x << "," << c.y << " loop " << c.loop;
        EXPECT_EQ(f.map().ScrollY, c.scrollY) << c.x << "," << c.y << " loop " << c.loop;
    }
    // A map smaller than the screen stays at 0.
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    f.map().CentreOn(15, 15);
    EXPECT_EQ(f.map().ScrollX, 0);
    EXPECT_EQ(f.map().ScrollY, 0);
}

TEST(MapView, ScrollsClampOrWrap) {
    WorldFixture f;
    SmallMap(40, 30).Loop(true, true).Install(f.runtime);
    const int32_t width = 4 * 40 * 32, height = 4 * 30 * 32;
    f.map().ScrollLeft(8);
    EXPECT_EQ(f.map().ScrollX, width - 8);
    f.map().ScrollUp(12);
    EXPECT_EQ(f.map().ScrollY, height - 12);
    f.map().ScrollRight(100); // no wrap on the way up
    EXPECT_EQ(f.map().ScrollX, width + 92);
    // One truncating remainder: a step beyond a map's size stays negative.
    f.map().ScrollX = 0;
    f.map().ScrollLeft(width + 4);
    EXPECT_EQ(f.map().ScrollX, -4);

    f.map().loopHorizontal = f.map().loopVertical = false;
    f.map().ScrollX = 10;
    f.map().ScrollLeft(20);
    EXPECT_EQ(f.map().ScrollX, 0);
    f.map().ScrollRight(INT32_MAX);
    EXPECT_EQ(f.map().ScrollX, 2560);
    f.map().ScrollDown(INT32_MAX);
    EXPECT_EQ(f.map().ScrollY, 1920);
}

TEST(MapView, ScriptedScroll) {
    WorldFixture f;
    SmallMap(40, 30).Install(f.runtime);
    // Speed 8 arrives in one frame.
    f.map().StartScroll(-300, 500, 8);
    f.map().ScrollX = 1000;
    f.map().Update();
    EXPECT_EQ(f.map().ScrollX, 700);
    EXPECT_EQ(f.map().ScrollY, 500);
    EXPECT_FALSE(f.map().IsScrolling());
    // Speed 3: base 16 split along the direction; at least 1 on each axis.
    f.map().StartScroll(400, 3, 3);
    EXPECT_EQ(f.map().scrollDirX, 6);
    EXPECT_EQ(f.map().scrollDirY, 2);
    EXPECT_EQ(f.map().scrollSpeedX, 15);
    EXPECT_EQ(f.map().scrollSpeedY, 1);
    f.map().StartScroll(0, -40, 10);
    EXPECT_EQ(f.map().scrollDirX, 4);
    EXPECT_EQ(f.map().scrollDirY, 8);
    EXPECT_EQ(f.map().scrollSpeedY, 1024);
    // Half-way, then a zero distance: the scroll stops (no division by the distance).
    f.map().ScrollX = f.map().ScrollY = 0;
    f.map().StartScroll(640, 0, 3);
    for (int frame = 0; frame < 20; ++frame)
        f.map().Update();
    EXPECT_TRUE(f.map().IsScrolling());
    const int32_t reached = f.map().ScrollX;
    f.map().StartScroll(0, 0, 3);
    EXPECT_FALSE(f.map().IsScrolling());
    EXPECT_EQ(f.map().scrollSpeedX, 1);
    EXPECT_EQ(f.map().scrollSpeedY, 1);
    EXPECT_EQ(f.map().scrollDirX, 4);
    EXPECT_EQ(f.map().scrollDirY, 8);
    f.map().Update();
    EXPECT_EQ(f.map().ScrollX, reached);
    // Huge distances and speeds saturate rather than overflow.
    f.map().StartScroll(INT32_MIN, INT32_MAX, 8);
    EXPECT_EQ(f.map().scrollRemainX, INT32_MAX);
    EXPECT_GE(f.map().scrollSpeedX, 1);
    f.map().StartScroll(5, 5, 40);
    EXPECT_EQ(f.map().scrollSpeedX, INT32_MAX);
}

// Frames until both channels have settled, with the largest offset seen.
std::pair<int, int32_t> RunShake(MapState& map, int32_t& offset, int limit = 10000) {
    int frames = 0;
    int32_t largest = 0;
    while ((map.shakeFramesX > 0 || map.shakeFramesY > 0 || map.shakeOffsetX != 0 || map.shakeOffsetY != 0) &&
           frames < limit) {
        map.UpdateShake();
        largest = std::max(largest, std::abs(offset));
        ++frames;
    }
    return {frames, largest};
}

TEST(MapView, ShakeChannels) {
    WorldFixture f;
    SmallMap(20, 15).Install(f.runtime);
    MapState& map = f.map();
    // Channel 0 is vertical, 1 horizontal; other channel codes do nothing.
    map.StartShake(2, 3, 0, 0);
    EXPECT_EQ(map.shakePowerY, 4);
    EXPECT_EQ(map.shakeSpeedY, 8);
    EXPECT_EQ(map.shakeFramesY, 1);
    EXPECT_EQ(map.shakeFramesX, 0);
    map.StartShake(2, 3, 5, 9);
    EXPECT_EQ(map.shakeFramesX, 0);
    // 0 frames: the single frame ends on the rest position.
    auto [frames, largest] = RunShake(map, map.shakeOffsetY);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(largest, 0);
    // 1 frame: moves on past its frames until the swing comes back to 0.
    map.StartShake(2, 3, 1, 1);
    auto [frames1, largest1] = RunShake(map, map.shakeOffsetX);
    EXPECT_GT(frames1, 2);
    EXPECT_GT(largest1, 0);
    EXPECT_EQ(map.shakeOffsetX, 0);
    // Power and speed 15: the step wraps to 0 in 32 bits and nothing moves (no overflow).
    map.StartShake(15, 15, 1, 30);
    auto [frames15, largest15] = RunShake(map, map.shakeOffsetX);
    EXPECT_EQ(frames15, 31);
    EXPECT_EQ(largest15, 0);
    // Stop: the frames end at once and the offset settles.
    map.StartShake(4, 4, 0, 1000);
    for (int frame = 0; frame < 5; ++frame)
        map.UpdateShake();
    EXPECT_NE(map.shakeOffsetY, 0);
    map.StopShake();
    EXPECT_EQ(map.shakeFramesY, 0);
    RunShake(map, map.shakeOffsetY);
    EXPECT_EQ(map.shakeOffsetY, 0);
}

TEST(MapView, ShakeInPixelsUsesTheStoredTileSizeOption) {
    WorldFixture::Options options;
    options.tileSize = 16;
    WorldFixture f(options);
    SmallMap(20, 15).Install(f.runtime);
    f.runtime.TileSizeOption = 1; // the raw option byte, not the drawn 16
    f.map().StartShake(6, 6, 1, 20);
    f.map().Update();
    const int32_t offset = f.map().shakeOffsetX;
    ASSERT_EQ(offset, 64 * 64 * 64 / 10);
    EXPECT_EQ(f.map().shakeX, 1 * offset / 32 / 64);
    EXPECT_NE(f.map().shakeX, 16 * offset / 32 / 64);
}

TEST(MapView, Zoom) {
    WorldFixture f;
    SmallMap(20, 15).Install(f.runtime);
    MapState& map = f.map();
    map.StartZoom(100, 200, 200, 10);
    EXPECT_EQ(map.zoomStartX, 100); // from no zoom the centre jumps to the target
    EXPECT_EQ(map.zoomStartPercent, 100);
    for (int frame = 0; frame < 5; ++frame)
        map.Update();
    EXPECT_EQ(map.zoomPercent, 150);
    // Restarted mid-way: continues from what is shown.
    map.StartZoom(300, 400, 100, 4);
    EXPECT_EQ(map.zoomStartPercent, 150);
    EXPECT_EQ(map.zoomStartX, 100);
    EXPECT_EQ(map.zoomStartY, 200);
    map.Update();
    EXPECT_EQ(map.zoomPercent, 100 - (100 - 150) * 3 / 4);
    EXPECT_EQ(map.zoomX, 300 - 200 * 3 / 4);
    for (int frame = 0; frame < 3; ++frame)
        map.Update();
    EXPECT_EQ(map.zoomPercent, 100);
    EXPECT_EQ(map.zoomStartPercent, 100);
    // Remaining frames with a total of 0 (a save restores them raw): the total counts as 1.
    map.zoomTotal = 0;
    map.zoomRemaining = 3;
    map.zoomTargetPercent = 300;
    map.zoomStartPercent = INT32_MIN;
    map.Update();
    map.StartZoom(0, 0, 100, 0);
    map.Update();
    EXPECT_EQ(map.zoomPercent, 100);
}

} // namespace
} // namespace tarn
