// The arithmetic of the variable operation: the clamped general form and the wrapping pre-compiled form.
#pragma once

#include <cstdint>

namespace tarn {

inline constexpr double kScriptPi = 3.1415926535;

// The right-hand value of calculation `calc` in the pre-compiled forms (32-bit wrap-around; a zero
// divisor gives x for the quotient and 0 for the remainder; unknown calculations give 0).
int32_t FastCalculation(int32_t x, int32_t y, int32_t calc);

// Assignment `assign` of `r` to `target` in the pre-compiled forms, wrapping, without clamps; the angle
// is taken of the vector (x, y). False when nothing is stored (a division by 0, codes above 11).
bool FastAssignment(int32_t& target, int32_t r, int32_t x, int32_t y, int32_t assign);

} // namespace tarn
