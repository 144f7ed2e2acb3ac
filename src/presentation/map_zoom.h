// Integer helpers of the map drawing: the screen scale and the map zoom in 64 bits, floor modulo, clamps.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tarn {

// Scripts set the zoom percent and its centre unclamped, so every product is taken in 64 bits and only
// the final coordinate is narrowed for the kit.
constexpr int64_t ZoomAbout(int64_t v, int64_t centre, int64_t percent) {
    return v + (v - centre) * (percent - 100) / 100;
}

constexpr int32_t ClampToInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The remainder with the sign of the divisor: always 0 .. span - 1 for a positive span (0 for no span).
constexpr int64_t FloorMod(int64_t v, int64_t span) {
    if (span <= 0) return 0;
    const int64_t r = v % span;
    return r < 0 ? r + span : r;
}

// Truncating division that answers 0 for a zero divisor (callers test the divisor where it matters).
constexpr int64_t TruncDiv(int64_t a, int64_t b) {
    return b != 0 ? a / b : 0;
}

} // namespace tarn
