// The frame loop's pacing (adaptive three-period budget or fixed 16 ms waits, draw skipping, the
// draw-speed counter) and the frames-per-second meter, both on the kit's clock.
#pragma once

#include <array>
#include <cstdint>

namespace tarn {

struct SystemState;

// The frame-timing fields of the map scene and the loop's locals. Time comes from TimeGetMs and waits
// go through TimeWaitMs, so under the virtual clock a run is exact and instant.
class FramePacer {
public:
    // The construction defaults of the map scene; `drawSpeedFactor` seeds the draw counter.
    explicit FramePacer(float drawSpeedFactor = 1.0f) : drawCounter(drawSpeedFactor) {}

    // Entry of the loop: counter cleared, periods from `frameStepFactor`, history filled, locals cleared.
    void Begin(int32_t frameStepFactor);
    // The pacing of one pass (adaptive below 54 frames per second, else fixed), the draw counter, and
    // the time of this pass.
    void Pace(int32_t framesPerSecond, float drawSpeedFactor);
    // Whether the frame body may draw in this pass (its own holds aside).
    bool DrawDue() const { return drawAllowed != 0 && drawCounter >= 1.0f; }
    // The period of the next pass (the replay's fast forward shortens it).
    void SetNextPeriod(int32_t periodMs) { framePeriod = periodMs; }
    void UseNormalPeriod() { framePeriod = normalFramePeriod; }

    static int32_t PeriodFor(int32_t frameStepFactor) { return static_cast<int32_t>(16.6 * frameStepFactor + 0.5); }
    static int32_t WindowFor(int32_t frameStepFactor) {
        return static_cast<int32_t>(16.6 * frameStepFactor * 3.0 + 0.5);
    }

    uint8_t drawAllowed = 1;
    float drawCounter;
    int32_t lastPassTime = 0;
    int32_t framePeriod = 16;
    int32_t normalFramePeriod = 16;
    int32_t pacingWindow = 49;
    std::array<int32_t, 3> passHistory{16, 16, 16}; // newest first
    int32_t skipDebt = 0;
    int32_t consecutiveSkips = 0;
    int32_t lastWaitMs = 0; // the wait of the last pass (the status line and tests read it)

private:
    void PaceAdaptive();
    void PaceFixed();
    void PushHistory(int32_t ms);
};

// `MeasureFps`: counts passes in half-second windows and keeps the play time; one per process.
class FpsMeter {
public:
    // Counts one pass when `counted`; updates system values 29, 30 and 31 of `state`; returns the
    // passes of the last two half-second windows.
    int32_t Measure(bool counted, SystemState& state);

private:
    bool started_ = false;
    int32_t windowStart_ = 0;
    int32_t secondStart_ = 0;
    int32_t passCount_ = 0;
    std::array<int32_t, 2> ring_{};
    int32_t ringIndex_ = 0;
};

FpsMeter& TheFpsMeter();

// `MeasureFps`(counted) on the process's meter and the live SystemState.
int32_t MeasureFps(bool counted);

} // namespace tarn
