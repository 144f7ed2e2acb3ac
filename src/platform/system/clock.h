// The kit's time source: a real monotonic clock, or a virtual one whose waits advance at once.
#pragma once

#include <cstdint>

namespace tarn {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowUs() = 0;      // microseconds since an arbitrary start
    virtual void WaitUs(int64_t) = 0; // sleeps (real) or advances (virtual)
};

// Real monotonic time (std::chrono::steady_clock).
class RealClock final : public Clock {
public:
    int64_t NowUs() override;
    void WaitUs(int64_t us) override;
};

// Deterministic time for tests and headless runs: stands still until advanced or waited on.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(int64_t startUs = 0) : nowUs_(startUs) {}
    int64_t NowUs() override { return nowUs_; }
    void WaitUs(int64_t us) override {
        if (us > 0) nowUs_ += us;
    }
    void AdvanceMs(int64_t ms) { WaitUs(ms * 1000); }

private:
    int64_t nowUs_;
};

// The clock the kit's time operations use; never null. Installing nullptr restores the real clock.
Clock& CurrentClock();
void SetClock(Clock* clock);

// The kit operations. Milliseconds wrap as the original's 32-bit tick count does.
int32_t TimeGetMs();
int64_t TimeGetUs();
void TimeWaitMs(int32_t ms);

} // namespace tarn
