// The place in the event scripts that runs now, and its display text for error reports.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// Published by the running interpreter at every frame run and command step: the map event id, the
// common event id and the line of its command list (-1: none).
struct ScriptLocation {
    int32_t eventId = -1;
    int32_t commonId = -1;
    int32_t line = -1;
};

// Main thread only; the interpreter writes it directly, so publishing costs three stores.
inline ScriptLocation ErrorLocation;

// "処理地点:【" + "マップEv %d " (when there is a map event) + "コモンEv %d " (when there is a common
// event) + "Ln %d 】 ...", each piece translated and filled with its number.
std::string FormatErrorLocation();

// The suffix of a debug-log entry: " -->[" + "MapEv%d/" + the translated "ｺﾓﾝ%d/" (each when set)
// + the translated "%d行]" with the line.
std::string FormatErrorLocationSuffix();

// `format` (a translated text holding one integer conversion) filled with `value`, at any length.
std::string FormatWithInt(const char* format, int32_t value);
// `format` (a translated text) filled with printf-style arguments, at any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tarn
