// 32-bit script arithmetic without undefined behaviour: wrap-around, clamps, division and real-to-integer.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarn {

// Two's-complement wrap-around through unsigned arithmetic.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
// |a| with |INT_MIN| = INT_MIN, as the machine's negation gives it.
constexpr int32_t WrapAbs(int32_t a) {
    return a < 0 ? WrapNeg(a) : a;
}

// Truncating division. The caller decides what a zero divisor means; here it yields `a` (a divisor of
// 1). INT_MIN / -1 wraps to INT_MIN, the two's-complement result.
constexpr int32_t WrapDiv(int32_t a, int32_t b) {
    if (b == 0) return a;
    if (b == -1) return WrapNeg(a);
    return a / b;
}
// Remainder with the dividend's sign; a zero divisor counts as 1 (so 0), and INT_MIN % -1 is 0.
constexpr int32_t WrapMod(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Clamps a 64-bit value into [low, high].
constexpr int32_t ClampTo(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(value < low ? low : (value > high ? high : value));
}

// A double truncated toward zero into int64: NaN gives 0, values beyond int64 saturate.
inline int64_t TruncToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// A double truncated toward zero into int32. NaN and values outside int32 give INT_MIN, what the x86
// conversion that the original arithmetic ran on yields for them ("indefinite integer").
inline int32_t TruncToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace tarn
