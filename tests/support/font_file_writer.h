// Writer of small TrueType font files for tests: a named family whose glyphs are plain boxes.
#pragma once

#include <string>

namespace tarn::test {

// A TrueType file of the family `family` (units per em 1000, ascender 800, descender -200) with
// glyphs for " " (advance 500, no ink), "A", "B", "C" (500-unit boxes) and "あ" (a 1000-unit box).
std::string WriteBoxFont(const std::string& family);

} // namespace tarn::test
