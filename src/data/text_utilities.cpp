// Folder creation along a game path, number to text, chip-number conversion and the game folder.
#include "data/text_utilities.h"

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "platform/files/game_folder.h"

#include <algorithm>
#include <climits>

namespace tarn {

namespace fs = std::filesystem;

// A new GameFolderResolver is made on each call; makeFolders asks PlaceForWriting to create the
// folders along the path as well as resolve the place.
WritePlace NormalizeFolderPath(std::string_view path) {
    return GameFolderResolver().PlaceForWriting(path, {.makeFolders = true});
}

int32_t TextToInt(std::string_view text) {
    // Leading blanks are the space and the control characters tab through carriage return
    // ('\t'..'\r').
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // At most one sign is taken; '+' leaves the value positive.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
    return ClampTo(negative ? -value : value, INT32_MIN, INT32_MAX);
}

std::string IntToText(int32_t value) {
    return std::to_string(value);
}

namespace {

// The report of a chip number that does not convert: message, detail with the number, event location.
void ReportChipNumberError(int32_t chipNumber) {
    ReportError(Translate(kMsgChipConvertFailed), FormatWithInt(Translate(kMsgChipNumberToConvert), chipNumber),
                FormatErrorLocation());
}

} // namespace

int32_t ConvertChipNumber(int32_t chipNumber) {
    // Plain chips move up by 8: 8 becomes 16. The other autotiles fold onto 8..15: -11 becomes 8
    // and -18 becomes 15.
    if (chipNumber >= 8) return chipNumber + 8;
    if (chipNumber >= -18 && chipNumber <= -11) return -chipNumber - 3;
    if (chipNumber >= 0) return chipNumber;
    // This is reached for -1..-10 and for numbers below -18.
    ReportChipNumberError(chipNumber);
    return 0;
}

int32_t DrawIndexToChipNumber(int32_t drawIndex) {
    // This reverses ConvertChipNumber: 16 gives 8, 8 gives -11 and 15 gives -18.
    if (drawIndex >= 16) return drawIndex - 8;
    if (drawIndex >= 8) return -(drawIndex + 3);
    if (drawIndex >= 0) return drawIndex;
    ReportChipNumberError(drawIndex);
    return 0;
}

std::string GetExeFolder() {
    std::string folder = GameFolderResolver().Base().string();
    // An empty base becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace tarn
