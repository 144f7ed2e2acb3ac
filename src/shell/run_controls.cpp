// Reading the run controls from the environment.
#include "shell/run_controls.h"

#include <charconv>

#include "platform/system/process.h"

namespace tarn {

namespace {

bool ParsePositive(const std::string& text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

} // namespace

std::vector<ScreenshotRequest> ParseScreenshotRequests(const std::string& text) {
    std::vector<ScreenshotRequest> requests;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t colon = entry.find(':');
        ScreenshotRequest request;
        if (colon != std::string::npos && colon + 1 < entry.size() &&
            ParsePositive(entry.substr(0, colon), request.frame)) {
            request.path = entry.substr(colon + 1);
            requests.push_back(std::move(request));
        }
        start = end + 1;
    }
    return requests;
}

RunControls ReadRunControls() {
    RunControls controls;
    if (auto frames = GetRunSetting("TARN_FRAMES")) {
        int64_t value = 0;
        if (ParsePositive(*frames, value)) controls.frameLimit = value;
    }
    if (auto dump = GetRunSetting("TARN_DUMP")) controls.dumpPath = *dump;
    if (auto dumps = GetRunSetting("TARN_DUMP_AT")) controls.frameDumps = ParseScreenshotRequests(*dumps);
    controls.virtualClock = RunSettingIsOn("TARN_VIRTUAL_CLOCK");
    if (auto shots = GetRunSetting("TARN_SCREENSHOT")) controls.screenshots = ParseScreenshotRequests(*shots);
    if (auto calendar = GetRunSetting("TARN_CALENDAR_TIME")) {
        int64_t seconds = 0;
        const auto [end, error] = std::from_chars(calendar->data(), calendar->data() + calendar->size(), seconds);
        if (error == std::errc() && end == calendar->data() + calendar->size()) controls.calendarTime = seconds;
    }
    if (auto replay = GetRunSetting("TARN_REPLAY_OUT")) controls.replayOutPath = *replay;
    return controls;
}

RunControls& TheRunControls() {
    static RunControls controls;
    return controls;
}

} // namespace tarn
