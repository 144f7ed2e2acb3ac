// Real and virtual clocks behind the kit's time operations.
#include "platform/system/clock.h"

#include <chrono>
#include <thread>

namespace tarn {

int64_t RealClock::NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::WaitUs(int64_t us) {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

namespace {
RealClock gRealClock;
Clock* gClock = &gRealClock;
} // namespace

Clock& CurrentClock() { return *gClock; }

void SetClock(Clock* clock) { gClock = clock ? clock : &gRealClock; }

// Milliseconds are cut to 32 bits and read as signed, so 2^32 ms gives 0 and values past 2^31 ms
// turn negative.
int32_t TimeGetMs() { return static_cast<int32_t>(static_cast<uint32_t>(gClock->NowUs() / 1000)); }

int64_t TimeGetUs() { return gClock->NowUs(); }

void TimeWaitMs(int32_t ms) {
    // Widening before multiplying keeps ms × 1000 from overflowing 32 bits. Zero or negative waits
    // return at once.
    if (ms > 0) gClock->WaitUs(static_cast<int64_t>(ms) * 1000);
}

} // namespace tarn
