// Reading the run controls from the environment.
#include "shell/run_controls.h"

#include <charconv>

#include "platform/system/process.h"

namespace tarn {

// Turns the TARN_* environment values into a RunControls record through three strict parsers, each
// giving nothing for text it does not take. ParseWholeNumber needs the whole text to be one
// base-10 int64, with no blanks, no '+', no trailing text and nothing out of range.
// ParsePositiveNumber adds a floor of 1, and ParseScreenshotRequests uses it for each frame.
// ReadRunControls falls back to a default wherever a parser refuses.
std::optional<int64_t> ParseWholeNumber(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int64_t> ParsePositiveNumber(const std::string& text) {
    const std::optional<int64_t> value = ParseWholeNumber(text);
    if (!value || *value < 1) return std::nullopt;
    return value;
}

std::optional<std::vector<ScreenshotRequest>> ParseScreenshotRequests(const std::string& text) {
    std::vector<ScreenshotRequest> requests;
    size_t start = 0;
    // `<=` lets the entry after the last comma be read; a trailing comma or empty text gives an
    // empty entry, which fails the colon test below.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon + 1 >= entry.size()) return std::nullopt;
        const std::optional<int64_t> frame = ParsePositiveNumber(entry.substr(0, colon));
        if (!frame) return std::nullopt;
        // The path is everything after the first colon: "5:a:b.png" gives frame 5 and path
        // "a:b.png".
        requests.push_back({*frame, entry.substr(colon + 1)});
        start = end + 1;
    }
    return requests;
}

RunControls ReadRunControls() {
    RunControls controls;
    // A refused value such as "0" or "ten" leaves the limit at 0, so the run is unbounded.
    if (auto frames = GetRunSetting("TARN_FRAMES")) controls.frameLimit = ParsePositiveNumber(*frames).value_or(0);
    if (auto dump = GetRunSetting("TARN_DUMP")) controls.dumpPath = *dump;
    // One bad entry drops the whole list, not just that entry.
    if (auto dumps = GetRunSetting("TARN_DUMP_AT"); dumps && !dumps->empty())
        controls.frameDumps = ParseScreenshotRequests(*dumps).value_or(std::vector<ScreenshotRequest>{});
    controls.virtualClock = RunSettingIsOn("TARN_VIRTUAL_CLOCK");
    if (auto shots = GetRunSetting("TARN_SCREENSHOT"); shots && !shots->empty())
        controls.screenshots = ParseScreenshotRequests(*shots).value_or(std::vector<ScreenshotRequest>{});
    // A refused value leaves the calendar time unset.
    if (auto calendar = GetRunSetting("TARN_CALENDAR_TIME")) controls.calendarTime = ParseWholeNumber(*calendar);
    if (auto replay = GetRunSetting("TARN_REPLAY_OUT")) controls.replayOutPath = *replay;
    return controls;
}

RunControls& TheRunControls() {
    static RunControls controls;
    return controls;
}

} // namespace tarn
