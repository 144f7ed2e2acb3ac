// The two readers of outside text in sound handling: a sound file's loop tags and the lines of a file play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

// Loop tags in samples; 0 when absent.
struct LoopTags {
    int64_t start = 0;
    int64_t length = 0;
};

// "LOOPSTART=" and "LOOPLENGTH=" that begin within the first 1000 bytes; the digits after a tag may run on to
// the end of the image. A later match replaces an earlier one; values saturate at the largest 32-bit number.
LoopTags ScanLoopTags(const uint8_t* image, size_t size);

// A file play's text: the file name, then optional lines for volume, tempo and loop position.
struct FilePlayLines {
    std::string name;
    int32_t lineCount = 1;
    int32_t volume = 0; // line 2, when lineCount >= 2
    int32_t tempo = 0;  // line 3
    int32_t loop = 0;   // line 4
};

// Carriage returns dropped, split at line feeds; nothing when the text is empty or its first line feed stands
// at position 0 or 1. Numbers are read as C does (blanks, a sign, leading digits, 0 when none), saturating.
std::optional<FilePlayLines> SplitFilePlayText(std::string text);

} // namespace tarn
