// The arithmetic of the variable operation: the clamped general form and the wrapping pre-compiled form.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "data/random.h"
#include "data/script_arithmetic.h"

namespace tarn {

inline constexpr double kScriptPi = 3.1415926535;

// A random number between a and b, both included, in either order.
inline int32_t RandomBetween(int32_t a, int32_t b) {
    const uint32_t spread = static_cast<uint32_t>(WrapAbs(WrapSub(a, b))) + 1u;
    const uint32_t u = static_cast<uint32_t>(NextRandom(0, 0));
    return WrapAdd(std::min(a, b), static_cast<int32_t>(spread == 0 ? u : u % spread));
}

// The right-hand value of calculation `calc` in the pre-compiled forms (32-bit wrap-around; a zero
// divisor gives x for the quotient and 0 for the remainder; unknown calculations give 0). Inline, so
// that a form whose calculation and assignment are constants folds to its one operation.
inline int32_t FastCalculation(int32_t x, int32_t y, int32_t calc) {
    switch (calc) {
    case 0:
        return WrapAdd(x, y);
    case 1:
        return WrapSub(x, y);
    case 2:
        return WrapMul(x, y);
    case 3:
        return WrapDiv(x, y);
    case 4:
        return WrapMod(x, y);
    case 5:
        return x & y;
    case 6:
        return RandomBetween(x, y);
    default:
        return 0;
    }
}

// Assignment `assign` of `r` to `target` in the pre-compiled forms, wrapping, without clamps; the angle
// is taken of the vector (x, y). False when nothing is stored (a division by 0, codes above 11).
inline bool FastAssignment(int32_t& t, int32_t r, int32_t x, int32_t y, int32_t assign) {
    switch (assign) {
    case 0:
        t = r;
        return true;
    case 1:
        t = WrapAdd(t, r);
        return true;
    case 2:
        t = WrapSub(t, r);
        return true;
    case 3:
        t = WrapMul(t, r);
        return true;
    case 4:
        if (r == 0) return false;
        t = WrapDiv(t, r);
        return true;
    case 5:
        t = WrapMod(t, r);
        return true;
    case 6:
        t = std::max(t, r);
        return true;
    case 7:
        t = std::min(t, r);
        return true;
    case 8:
        t = WrapAbs(r);
        return true;
    case 9: {
        // Here the turn is added before truncating (one tenth less for most negative angles).
        const double angle = std::atan2(static_cast<double>(y), static_cast<double>(x)) / kScriptPi * 1800 + 3600.0;
        t = TruncToInt32(angle) % 3600;
        return true;
    }
    case 10:
        t = TruncToInt32(std::sin(r * kScriptPi / 1800) * 1000);
        return true;
    case 11:
        t = TruncToInt32(std::cos(r * kScriptPi / 1800) * 1000);
        return true;
    default:
        return false;
    }
}

} // namespace tarn
