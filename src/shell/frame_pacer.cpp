// Frame pacing and the frames-per-second meter.
#include "shell/frame_pacer.h"

#include <algorithm>

#include "platform/system/clock.h"
#include "shell/runtime.h"
#include "shell/system_state.h"

namespace tarn {

namespace {

// The kit's milliseconds wrap like a 32-bit tick count; differences are taken modulo 2^32.
int32_t Since(int32_t now, int32_t then) {
    // Subtracting as unsigned keeps differences right across the wrap: now 5 and then -2
    // (0xFFFFFFFE as a tick) give 7.
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

} // namespace

void FramePacer::Begin(int32_t frameStepFactor) {
    drawCounter = 0.0f;
    lastPassTime = TimeGetMs();
    // Rounded to the nearest millisecond: a factor of 1 gives a 17 ms period (16.6 + 0.5) and a 50
    // ms window (49.8 + 0.5).
    framePeriod = normalFramePeriod = PeriodFor(frameStepFactor);
    pacingWindow = WindowFor(frameStepFactor);
    passHistory.fill(framePeriod);
    skipDebt = 0;
    consecutiveSkips = 0;
}

void FramePacer::PushHistory(int32_t ms) {
    passHistory[2] = passHistory[1];
    passHistory[1] = passHistory[0];
    passHistory[0] = ms;
}

void FramePacer::PaceAdaptive() {
    const int32_t late = Since(TimeGetMs(), lastPassTime) - framePeriod;
    // Only lateness adds to the debt; an early pass leaves it as it is.
    skipDebt += std::max(0, late);
    // After a skipped draw the debt starts over from this pass's own lateness.
    if (drawAllowed == 0) skipDebt = Since(TimeGetMs(), lastPassTime) - framePeriod;
    PushHistory(Since(TimeGetMs(), lastPassTime));
    lastWaitMs = 0;
    if (skipDebt <= 0) {
        if (drawAllowed == 1) {
            // The wait tops the last three passes up to the window: passes of 15, 15 and 15 ms
            // against 50 wait 5, and the newest entry becomes 20.
            const int32_t spent = passHistory[0] + passHistory[1] + passHistory[2];
            lastWaitMs = std::max(0, pacingWindow - spent);
            TimeWaitMs(lastWaitMs);
            passHistory[0] += lastWaitMs;
        }
        consecutiveSkips = 0;
        drawAllowed = 1;
    } else {
        drawAllowed = 0;
        // At most one draw in a row is skipped: the second skip forces a draw and clears the debt.
        if (++consecutiveSkips > 1) {
            drawAllowed = 1;
            consecutiveSkips = 0;
            skipDebt = 0;
        }
    }
}

void FramePacer::PaceFixed() {
    PushHistory(Since(TimeGetMs(), lastPassTime));
    skipDebt = 0;
    lastWaitMs = std::max(0, 16 - Since(TimeGetMs(), lastPassTime));
    TimeWaitMs(lastWaitMs);
    // drawAllowed is only raised here, so a skip left by adaptive pacing holds until the draw
    // counter reaches 1.
    if (drawCounter >= 1.0f) drawAllowed = 1;
}

void FramePacer::Pace(int32_t framesPerSecond, float drawSpeedFactor) {
    if (framesPerSecond < 54)
        PaceAdaptive();
    else
        PaceFixed();
    drawCounter += drawSpeedFactor;
    // Taken after the wait, so the next pass's measure covers the frame body.
    lastPassTime = TimeGetMs();
}

int32_t FpsMeter::Measure(bool counted, SystemState& state) {
    const int32_t now = TimeGetMs();
    if (!started_) {
        started_ = true;
        windowStart_ = secondStart_ = now;
    }
    if (counted) {
        ++passCount_;
        if (Since(now, windowStart_) >= 500) {
            // Each half second's count goes into alternating slots, so the two slots together hold
            // about the last second.
            ring_[static_cast<size_t>(ringIndex_)] = passCount_;
            ringIndex_ ^= 1;
            passCount_ = 0;
            windowStart_ = now;
        }
    }
    if (Since(now, secondStart_) >= 1000) {
        // Advancing by exactly 1000 carries the excess into the next second, which playMillis then
        // reports.
        secondStart_ = static_cast<int32_t>(static_cast<uint32_t>(secondStart_) + 1000u);
        state.playSeconds = static_cast<int32_t>(static_cast<uint32_t>(state.playSeconds) + 1u);
    }
    state.playMillis = Since(now, secondStart_);
    state.framesPerSecond = ring_[0] + ring_[1];
    return state.framesPerSecond;
}

FpsMeter& TheFpsMeter() {
    static FpsMeter meter;
    return meter;
}

int32_t MeasureFps(bool counted) {
    return TheFpsMeter().Measure(counted, CurrentRuntime().systemState);
}

} // namespace tarn
