// NextRandom: the Park-Miller minimal standard step with a redraw above 2000000000.
#include "data/random.h"

#include "platform/system/clock.h"

#include <utility>

namespace tarn {

namespace {

uint32_t gState = 0;
bool gSeeded = false;

RandomTickSource& TickSource() {
    static RandomTickSource source;
    return source;
}

uint32_t Ticks() {
    return TickSource() ? TickSource()() : static_cast<uint32_t>(TimeGetMs());
}

// The product is taken in 64 bits because a state near the modulus times 16807 overflows 32 bits.
uint32_t Step(uint32_t state) {
    return static_cast<uint32_t>(uint64_t(state) * 16807u % 2147483647u);
}

} // namespace

int32_t NextRandom(int32_t mode, int32_t value) {
    if (!gSeeded) {
        gSeeded = true;
        gState = Ticks();
    }
    if (mode == RandomStep) {
        uint32_t next = Step(gState);
        // Results above 2000000000 are stepped again, so a stepped state never exceeds 2000000000.
        while (next > 2000000000u)
            next = Step(next);
        gState = next;
    } else if (mode == RandomSet) {
        gState = static_cast<uint32_t>(value);
    }
    // Zero is a fixed point of the step (0 times 16807 is 0), so a zero state, whether set or
    // stepped, is replaced by the tick count.
    if (gState == 0) gState = Ticks();
    return static_cast<int32_t>(gState);
}

void SetRandomTickSource(RandomTickSource source) {
    TickSource() = std::move(source);
}

void ResetRandomForTest() {
    gSeeded = false;
    gState = 0;
}

} // namespace tarn
