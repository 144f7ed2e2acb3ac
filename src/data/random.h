// The game's one random generator (a Park-Miller step over a global word), with an injectable tick source.
#pragma once

#include <cstdint>
#include <functional>

namespace tarn {

// Modes of NextRandom.
enum RandomMode : int32_t { RandomStep = 0, RandomRead = 1, RandomSet = 2 };

// Mode 0 steps the generator and returns the new state (0..2000000000); mode 2 sets the state to `value`
// and returns it; any other mode returns the state unchanged. The first call of the run, and any state
// that becomes 0, take the tick count instead. Main thread only.
int32_t NextRandom(int32_t mode, int32_t value);

// Where the first state and the replacement of a zero state come from; empty restores the kit's
// millisecond clock (TimeGetMs).
using RandomTickSource = std::function<uint32_t()>;
void SetRandomTickSource(RandomTickSource source);

// Forgets that the state was ever given a value, so the next call takes the tick count (tests only).
void ResetRandomForTest();

} // namespace tarn
