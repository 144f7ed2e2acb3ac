// The plain fade on the OpenGL back end (Mesa, headless): a white capture over a black screen reads back
// at the transition's alpha, frame by frame, and the screen is black again once it ends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "events/screen_transition.h"
#include "events/store_fixture.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/handle.h"
#include "platform/system/window.h"
#include "presentation/screen_effects.h"

namespace tarn::test {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

TEST(ScreenEffectsGl, WhiteCaptureFadesOverBlack) {
    StoreFixture fixture;
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    ScreenSetMode(kWidth, kHeight, 32, 60);
    ASSERT_EQ(SysInitialize(), 0);
    Runtime& rt = fixture.runtime;
    rt.DisplayWidth = rt.GameScreenWidth = kWidth;
    rt.DisplayHeight = rt.GameScreenHeight = kHeight;
    GameSystemTransitionScreen screen;
    rt.links.transitionScreen = &screen;
    GameSystem& game = rt.gameSystem;
    game.CreateScreenBuffers();
    game.LoadTransitionGraphic(-1, 30, 0);
    // The screen as it stands is white when the transition captures it.
    ScreenClear();
    GfxSetBlendMode(kBlendNone, 255);
    GfxDrawRect(0, 0, kWidth, kHeight, GfxMakeColor(255, 255, 255), 1);
    ASSERT_TRUE(ExecuteScreenTransition(rt));

    std::vector<uint8_t> pixels;
    for (int countdown = 29; countdown >= -1; --countdown) {
        ScreenClear();
        game.StepTransition();
        game.DrawTransition();
        ASSERT_TRUE(GfxReadScreen(kWidth / 2, kHeight / 2, 1, 1, pixels));
        const int expected = countdown >= 0 ? countdown * 255 / 30 : 0;
        EXPECT_LE(std::abs(pixels[0] - expected), 1) << "countdown " << countdown;
        EXPECT_EQ(pixels[0], pixels[2]);
    }
    EXPECT_FALSE(game.transitionRunning);
    SysShutdown();
}

} // namespace
} // namespace tarn::test
