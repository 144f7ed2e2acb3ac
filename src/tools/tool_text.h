// The texts of the test-play screens: formatting of the translated formats, and drawing that a test can
// watch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// A translated format that may hold "%I64d" (64-bit) conversions, filled with printf-style arguments (the
// 64-bit ones passed as long long).
std::string FormatWith64(const char* format, ...);

// One text as a test-play screen drew it (game bytes).
struct DrawnText {
    int x = 0;
    int y = 0;
    uint32_t colour = 0;
    std::string text;
};

// Draws `text` with the default font; also appended to `log` when one is given (tests).
void DrawToolText(std::vector<DrawnText>* log, int x, int y, uint32_t colour, const std::string& text);

} // namespace tarn
