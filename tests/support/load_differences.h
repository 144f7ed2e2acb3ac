// The values that a dump taken after a load may hold differently from the dump taken when the game was
// saved. Every whole run that compares the two shares this one list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "events/variable_id.h"

namespace tarn::test {

// System values by number (variable 9000000 + n):
// - 13: the main interpreter runs; a load clears its list at once;
// - 28, 29: the frame count and the seconds played go on from the saved values in the frames after the load;
// - 30-32: milliseconds played, frames and draws per second, never saved;
// - 39: the text-entry state, which the fresh-start block of a live load sets to -1 (cancelled);
// - 43-48: the download's progress, which belongs to the run;
// - 71, 72 (mouse), 76-83 (the clock), 85 (software drawing), 108 (commands run this frame), 111 (the window
//   has the focus), 116, 117 (the display's size): read from devices, the window or the clock;
// - 120: how the run last came to the reset point (a load from the title follows a reset), never saved.
inline constexpr int32_t kSystemValuesALoadChanges[] = {13, 28, 29, 30, 31, 32, 39, 43, 44, 45, 46, 47, 48, 71,
                                                        72, 76, 77, 78, 79, 80, 81, 82, 83, 85, 108, 111, 116, 117,
                                                        120};

// System strings by number (variable 9900000 + n): 25, the last message, and 40-49, the last choices, are the
// game system's record of the windows, which a save does not hold; a load from the title leaves the title's.
inline constexpr int32_t kSystemStringsALoadChanges[] = {25, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};

inline bool ALoadMayChange(int32_t id) {
    const int32_t n = id - kSystemValueBase;
    const int32_t s = id - kSystemStringBase;
    return std::find(std::begin(kSystemValuesALoadChanges), std::end(kSystemValuesALoadChanges), n) !=
               std::end(kSystemValuesALoadChanges) ||
           std::find(std::begin(kSystemStringsALoadChanges), std::end(kSystemStringsALoadChanges), s) !=
               std::end(kSystemStringsALoadChanges);
}

} // namespace tarn::test
