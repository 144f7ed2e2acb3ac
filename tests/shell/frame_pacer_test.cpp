// Pacing of the frame loop and the frames-per-second meter under the virtual clock.
#include "shell/frame_pacer.h"

#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "shell/system_state.h"

namespace tarn {
namespace {

class FramePacerTest : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock_); }
    void TearDown() override { SetClock(nullptr); }
    // One pass whose body took `bodyMs`; answers whether the frame body would draw.
    bool Pass(FramePacer& pacer, int32_t fps, float factor, int32_t bodyMs) {
        pacer.Pace(fps, factor);
        const bool draws = pacer.DrawDue();
        if (draws) pacer.drawCounter = 0.0f;
        clock_.AdvanceMs(bodyMs);
        return draws;
    }
    VirtualClock clock_{1'000'000};
};

TEST_F(FramePacerTest, PeriodsAndWindowsByFrameStepFactor) {
    const int32_t expected[][2] = {{17, 50}, {33, 100}, {50, 149}, {66, 199}, {83, 249}, {100, 299}};
    for (int32_t factor = 1; factor <= 6; ++factor) {
        EXPECT_EQ(FramePacer::PeriodFor(factor), expected[factor - 1][0]);
        EXPECT_EQ(FramePacer::WindowFor(factor), expected[factor - 1][1]);
    }
}

TEST_F(FramePacerTest, DrawSpeedFactorsThinTheDrawnPasses) {
    for (const auto& [factor, every] : {std::pair{1.0f, 1}, {0.5f, 2}, {0.25f, 4}}) {
        FramePacer pacer;
        pacer.Begin(1);
        std::string drawn;
        for (int pass = 0; pass < 8; ++pass)
            drawn += Pass(pacer, 60, factor, 2) ? 'D' : '.';
        const std::string pattern = every == 1 ? "DDDDDDDD" : every == 2 ? ".D.D.D.D" : "...D...D";
        EXPECT_EQ(drawn, pattern) << "factor " << factor;
    }
}

TEST_F(FramePacerTest, FixedModeWaitsSixteenMillisecondsLessTheBody) {
    FramePacer pacer;
    pacer.Begin(1);
    clock_.AdvanceMs(5);
    pacer.Pace(60, 1.0f);
    EXPECT_EQ(pacer.lastWaitMs, 11);
    clock_.AdvanceMs(20);
    pacer.Pace(60, 1.0f);
    EXPECT_EQ(pacer.lastWaitMs, 0);
}

TEST_F(FramePacerTest, AdaptiveModeSkipsALateDrawButNeverTwoInARow) {
    FramePacer pacer;
    pacer.Begin(1);
    EXPECT_TRUE(Pass(pacer, 0, 1.0f, 47));  // 30 ms late at the next pass
    EXPECT_FALSE(Pass(pacer, 0, 1.0f, 47)); // late: its draw is skipped
    EXPECT_TRUE(Pass(pacer, 0, 1.0f, 2));   // late again: draws anyway, the debt cleared
    EXPECT_EQ(pacer.skipDebt, 0);
}

TEST_F(FramePacerTest, APassOnTimeAfterASkipDrawsWithoutTheWindowWait) {
    FramePacer pacer;
    pacer.Begin(1);
    Pass(pacer, 0, 1.0f, 47);
    EXPECT_FALSE(Pass(pacer, 0, 1.0f, 5)); // skipped
    pacer.Pace(0, 1.0f);                   // 5 ms after the last pass: on time
    EXPECT_TRUE(pacer.DrawDue());
    EXPECT_EQ(pacer.lastWaitMs, 0);
    EXPECT_LT(pacer.skipDebt, 0);
}

TEST_F(FramePacerTest, AdaptiveModeFillsTheWindowOfThreePasses) {
    FramePacer pacer;
    pacer.Begin(1);
    clock_.AdvanceMs(5);
    pacer.Pace(0, 1.0f);
    // History 5, 17, 17 against a window of 50: the pass waits 11 ms.
    EXPECT_EQ(pacer.lastWaitMs, 11);
    EXPECT_EQ(pacer.passHistory[0], 16);
}

TEST_F(FramePacerTest, MeasureFpsAfterOneSimulatedSecond) {
    FpsMeter meter;
    SystemState state;
    // Passes every 17 ms: the half-second windows close at 510 ms (31 passes, the first included) and at
    // 1020 ms (30 more).
    for (int pass = 0; pass < 60; ++pass) {
        meter.Measure(true, state);
        clock_.AdvanceMs(17);
    }
    EXPECT_EQ(state.framesPerSecond, 31);
    EXPECT_EQ(meter.Measure(true, state), 61);
    EXPECT_EQ(state.playSeconds, 1);
    EXPECT_EQ(state.playMillis, 20);
    // Reading without counting changes nothing.
    clock_.AdvanceMs(100);
    EXPECT_EQ(meter.Measure(false, state), 61);
    EXPECT_EQ(state.playMillis, 120);
}

TEST_F(FramePacerTest, SetDrawSpeedModeClamps) {
    SystemState state;
    state.SetDrawSpeedMode(7);
    EXPECT_EQ(state.drawSpeedMode, 2);
    EXPECT_EQ(state.drawSpeedFactor, 0.25f);
    state.SetDrawSpeedMode(-3);
    EXPECT_EQ(state.drawSpeedMode, 0);
    EXPECT_EQ(state.drawSpeedFactor, 1.0f);
}

} // namespace
} // namespace tarn
