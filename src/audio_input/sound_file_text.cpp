// Loop-tag scan and the line split of file plays.
#include "audio_input/sound_file_text.h"

#include "data/text_utilities.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarn {

namespace {

// Only tags that begin within this many bytes are found.
constexpr size_t kLoopTagWindow = 1000;
constexpr int64_t kLoopTagMax = std::numeric_limits<int32_t>::max();

// Decimal digits are read until a non-digit or the end of the image; min caps every step, so
// eleven nines give 2147483647. value * 10 plus one digit always fits in 64 bits.
int64_t DigitsAt(const uint8_t* image, size_t size, size_t at) {
    int64_t value = 0;
    for (; at < size && image[at] >= '0' && image[at] <= '9'; ++at)
        value = std::min(kLoopTagMax, value * 10 + (image[at] - '0'));
    return value;
}

bool TagAt(const uint8_t* image, size_t size, size_t at, const char* tag) {
    const size_t length = std::strlen(tag);
    // The test uses size - at instead of at + length, so the sum cannot wrap; every caller passes
    // at < size.
    return size - at >= length && std::memcmp(image + at, tag, length) == 0;
}

} // namespace

LoopTags ScanLoopTags(const uint8_t* image, size_t size) {
    LoopTags tags;
    if (image == nullptr) return tags;
    const size_t window = std::min(size, kLoopTagWindow);
    // Only the tag start must lie in the window: a tag starting at byte 999 is still read whole.
    // Testing 'L' first skips most bytes without a string compare.
    for (size_t at = 0; at < window; ++at) {
        if (image[at] != 'L') continue;
        // The digits start just past the tag; a tag at the very end of the image reads as 0.
        if (TagAt(image, size, at, "LOOPSTART="))
            tags.start = DigitsAt(image, size, at + 10);
        else if (TagAt(image, size, at, "LOOPLENGTH="))
            tags.length = DigitsAt(image, size, at + 11);
    }
    return tags;
}

std::optional<FilePlayLines> SplitFilePlayText(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t firstBreak = text.find('\n');
    // A first line feed at 0 or 1 means an empty or one-character name: "a\n50" is refused, while
    // "ab\n50" gives name "ab", lineCount 2 and volume 50. Text with no line feed is a name alone.
    if (text.empty() || firstBreak == 0 || firstBreak == 1) return std::nullopt;
    FilePlayLines lines;
    size_t start = 0;
    int32_t index = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (index == 0)
            lines.name = line;
        else if (index == 1)
            lines.volume = TextToInt(line);
        else if (index == 2)
            lines.tempo = TextToInt(line);
        else if (index == 3)
            lines.loop = TextToInt(line);
        ++index;
        // Lines after the fourth are ignored. A trailing line feed adds an empty line that still
        // counts: "ab\n" gives lineCount 2 and volume 0.
        if (end == std::string::npos || index >= 4) break;
        start = end + 1;
    }
    lines.lineCount = index;
    return lines;
}

} // namespace tarn
