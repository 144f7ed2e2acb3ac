// Screen tone, flash and transitions: the step tables, the drawn alphas on the recording kit, the
// transfer's second pass, the rule image, and the screen buffers across the restores.
#include <gtest/gtest.h>

#include <climits>

#include "events/screen_transition.h"
#include "events/store_fixture.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/screen_effects.h"
#include "support/game_builder.h"
#include "support/json.h"

namespace tarn::test {
namespace {

class ScreenEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(64, 48, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        Runtime& rt = fixture.runtime;
        rt.DisplayWidth = rt.GameScreenWidth = 64;
        rt.DisplayHeight = rt.GameScreenHeight = 48;
        rt.links.transitionScreen = &screen;
        // Type 11 holds the rule images' file names in item 0.
        fixture.sysDataBase.types[11].itemCodes = {kItemKindString * 1000};
        fixture.sysDataBase.SetDataCount(11, 3);
        game().CreateScreenBuffers();
    }
    void TearDown() override {
        SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }
    GameSystem& game() { return fixture.runtime.gameSystem; }
    SystemState& state() { return fixture.runtime.systemState; }

    // One frame of the transition: the update's step, then the draw. Answers the calls drawn.
    std::vector<GfxCall> Frame() {
        game().StepTransition();
        GfxClearRecordedCalls();
        game().DrawTransition();
        return GfxRecordedCalls();
    }
    // The alpha of each frame's capture draw (-1: none) until the transition ends.
    std::vector<int> RunFade(std::vector<int>* captures = nullptr) {
        std::vector<int> alphas;
        for (int frame = 0; frame < 200 && game().transitionRunning; ++frame) {
            int alpha = -1;
            for (const GfxCall& call : Frame()) {
                if (call.name == "GfxDrawImage") alpha = call.state.blendParam;
                if (call.name == "GfxCopyScreenRect" && captures) captures->push_back(frame);
            }
            alphas.push_back(alpha);
        }
        return alphas;
    }
    static std::vector<int> Expected(int frames) {
        std::vector<int> alphas;
        for (int countdown = frames - 1; countdown >= 0; --countdown)
            alphas.push_back(countdown * 255 / frames);
        alphas.push_back(-1); // the draw that ends it
        return alphas;
    }

    // The draws among the calls since the log was last cleared (state changes left out).
    static std::vector<GfxCall> Draws() {
        std::vector<GfxCall> draws;
        for (const GfxCall& call : GfxRecordedCalls())
            if (call.name.rfind("GfxDraw", 0) == 0) draws.push_back(call);
        return draws;
    }

    StoreFixture fixture;
    GameSystemTransitionScreen screen;
};

TEST_F(ScreenEffects, ToneReachesItsTargetInTheStepTheFramesGive) {
    // n frames at factor F reach the target in step ceil((n + 1) / F) + 1; -1 frames in the first.
    struct Case {
        int32_t frames, factor, step;
    } cases[] = {{0, 1, 2}, {1, 1, 3}, {30, 1, 32}, {-1, 1, 1}, {0, 2, 2}, {1, 2, 2}, {30, 2, 17}, {-1, 2, 1}};
    for (const Case& c : cases) {
        fixture.runtime.FrameStepFactor = c.factor;
        state().tone = {};
        state().SetToneTarget(255, -255, 100, c.frames);
        int reached = 0;
        for (int step = 1; step <= 40 && !reached; ++step) {
            state().StepToneAndFlash();
            if (state().tone[0] == 255) reached = step;
            // On the way the tone moves from the start evenly and never passes the target.
            EXPECT_GE(state().tone[0], 0);
            EXPECT_EQ(state().tone[1], -state().tone[0]) << c.frames;
        }
        EXPECT_EQ(reached, c.step) << c.frames << " frames at factor " << c.factor;
        EXPECT_EQ(state().tone[2], 100);
        // The change ends in that step, and the tone stays.
        EXPECT_EQ(state().toneFramesLeft, -1);
        state().StepToneAndFlash();
        EXPECT_EQ(state().tone[0], 255);
    }
}

TEST_F(ScreenEffects, ToneAndFlashSaturateAndNeverDivideByZero) {
    // Script values beyond 16 bits saturate instead of wrapping to the other sign.
    state().SetToneTarget(INT32_MAX, INT32_MIN, 40000, INT32_MAX);
    EXPECT_EQ(state().toneFramesTotal, 32767);
    EXPECT_EQ(state().tone[3], 32767);
    EXPECT_EQ(state().tone[4], -32768);
    EXPECT_EQ(state().tone[5], 32767);
    state().SetToneTarget(1, 2, 3, INT32_MIN);
    EXPECT_EQ(state().toneFramesLeft, -32768); // no change runs
    state().StartFlash(32767, -40000, 0, 32767);
    EXPECT_EQ(state().flashColor, (std::array<int16_t, 3>{32767, -32768, 255}));
    EXPECT_EQ(state().flashFramesTotal, 32767);

    // A saved game may hold totals of 0 with frames left: the tone lands on its target, the flash is
    // drawn opaque.
    state().tone = {0, 0, 0, 90, 90, 90, 10, 10, 10};
    state().toneFramesLeft = 3;
    state().toneFramesTotal = 0;
    state().StepToneAndFlash();
    EXPECT_EQ(state().tone[0], 90 + (10 - 90) * 3);
    state().flashFramesLeft = 4;
    state().flashFramesTotal = 0;
    GfxClearRecordedCalls();
    state().DrawFlash();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].state.blendParam, 255);
}

TEST_F(ScreenEffects, FlashColoursAndFade) {
    struct Case {
        int32_t channel;
        ColorValue colour;
    } cases[] = {{0, 0xFFFFFF}, {-255, 0x000000}, {32767, 0xFFFFFF}, {-100, 0x9B9B9B}};
    for (const Case& c : cases) {
        state().StartFlash(c.channel, c.channel, c.channel, 10);
        GfxClearRecordedCalls();
        state().DrawFlash();
        ASSERT_EQ(Draws().size(), 1u) << c.channel;
        const GfxCall rect = Draws()[0];
        EXPECT_EQ(rect.ToString(), "GfxDrawRect(0,0,64,48," + std::to_string(c.colour) +
                                       ",1) blend=1/255 bright=255,255,255 filter=0 target=-2");
    }
    // 11 frames from the start: drawn at 10 * 255 / 11 after one step, at factor 2 gone after six.
    state().StepToneAndFlash();
    GfxClearRecordedCalls();
    state().DrawFlash();
    EXPECT_EQ(Draws().at(0).state.blendParam, 231);
    fixture.runtime.FrameStepFactor = 2;
    for (int i = 0; i < 5; ++i)
        state().StepToneAndFlash();
    GfxClearRecordedCalls();
    state().DrawFlash();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(ScreenEffects, PlainFadeDrawsEachCountdownAndEndsOneDrawLater) {
    game().LoadTransitionGraphic(-1, 30, 0);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    EXPECT_EQ(RunFade(), Expected(30)); // 246, 238, ... 0, then the end
    EXPECT_FALSE(game().transitionRunning);
    // The cursor confinement is applied again in every step while the window is active.
    EXPECT_EQ(fixture.window.confineCalls, std::vector<int32_t>(31, -1));

    // Frames 0: the capture is never drawn, the transition ends at the next draw.
    game().LoadTransitionGraphic(-5, 0, 1);
    EXPECT_EQ(game().transitionWaitOption, 1);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    EXPECT_EQ(RunFade(), std::vector<int>{-1});

    // At factor 2 the countdown goes two at a time, and never below -10.
    fixture.runtime.FrameStepFactor = 2;
    game().LoadTransitionGraphic(-1, 4, 0);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    EXPECT_EQ(RunFade(), (std::vector<int>{127, 0, -1}));
    for (int i = 0; i < 10; ++i)
        game().StepTransition();
    EXPECT_EQ(game().transitionSetting[2], -10);
}

TEST_F(ScreenEffects, ATransferTransitionRunsTwiceCapturingBetween) {
    game().LoadTransitionGraphic(-1, 3, 0);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    game().transferTransition = 1;
    std::vector<int> captures;
    const std::vector<int> alphas = RunFade(&captures);
    EXPECT_EQ(alphas, (std::vector<int>{170, 85, 0, -1, 170, 85, 0, -1}));
    EXPECT_EQ(captures, std::vector<int>{3}); // the empty screen of the first pass's last frame
    EXPECT_FALSE(game().transferTransition);
}

TEST_F(ScreenEffects, RuleImageBorderRisesAndAMissingOneFadesPlainly) {
    Json image = Json::Object();
    image.Set("path", "Data/rule.png");
    image.Set("width", int64_t{16});
    image.Set("height", int64_t{16});
    Json images = Json::Array();
    images.Push(image);
    Json spec = Json::Object();
    spec.Set("images", images);
    WriteGameFiles(BuildGameFiles(spec), fixture.recorder.folder());
    fixture.sysDataBase.WriteString(11, 1, 0, "rule.png");
    fixture.sysDataBase.WriteString(11, 2, 0, "gone.png");

    game().LoadTransitionGraphic(1, 4, 0);
    EXPECT_EQ(game().transitionSetting[0], 0);
    EXPECT_EQ(game().transitionRuleFile, "Data/rule.png");
    ASSERT_GT(game().transitionSetting[3], 0);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    std::vector<int> borders;
    while (game().transitionRunning)
        for (const GfxCall& call : Frame())
            if (call.name == "GfxDrawImageMasked") {
                EXPECT_EQ(call.state.blendParam, 255);
                EXPECT_EQ(call.args.at(6), 64); // soft range
                borders.push_back(static_cast<int>(call.args.at(5)));
            }
    EXPECT_EQ(borders, (std::vector<int>{255 - 191, 255 - 127, 255 - 63, 255}));

    // -2 loads the same rule image again and keeps frames and freeze.
    game().LoadTransitionGraphic(-2, 99, 1);
    EXPECT_GT(game().transitionSetting[3], 0);
    EXPECT_EQ(game().transitionSetting[1], 4);
    EXPECT_EQ(game().transitionWaitOption, 0);

    // A rule file that is missing gives a plain fade.
    game().LoadTransitionGraphic(2, 2, 0);
    EXPECT_EQ(game().transitionSetting[3], -1);
    ASSERT_TRUE(ExecuteScreenTransition(fixture.runtime));
    EXPECT_EQ(RunFade(), Expected(2));
}

TEST_F(ScreenEffects, RestoresKeepAReservedCommonEventTheResetDropsIt) {
    GameSystem& g = game();
    const int capture = g.transitionSetting[4];
    const int still = g.stillImage;
    ASSERT_GT(capture, 0);
    ASSERT_GT(still, 0);
    int w = 0, h = 0;
    ASSERT_EQ(GfxGetSize(capture, &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    g.reservedCommonEvent = 7;
    OnGraphicsRestored();
    EXPECT_EQ(g.reservedCommonEvent, 7);
    ReloadAllGraphics();
    EXPECT_EQ(g.reservedCommonEvent, 7);
    // The buffers are new, the old ones gone.
    EXPECT_NE(GfxGetSize(capture, &w, &h), 0);
    EXPECT_EQ(GfxGetSize(g.transitionSetting[4], &w, &h), 0);
    g.CreateScreenBuffers();
    EXPECT_EQ(g.reservedCommonEvent, -1);
}

TEST_F(ScreenEffects, CapturesGoIntoTheirImagesAndTheStillIsDrawnOpaque) {
    fixture.runtime.links.transitionScreen->CaptureFrozenStill(64, 48);
    GfxClearRecordedCalls();
    game().DrawCapturedScreen();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].ToString(), "GfxDrawImage(0,0," + std::to_string(game().stillImage) +
                                                    ",0) blend=0/255 bright=255,255,255 filter=0 target=-2");
}

} // namespace
} // namespace tarn::test
