// Reading the run controls from the environment.
#include "shell/run_controls.h"

#include <charconv>

#include "platform/system/process.h"

namespace tarn {

RunControls ReadRunControls() {
    RunControls controls;
    if (auto frames = GetRunSetting("TARN_FRAMES")) {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(frames->data(), frames->data() + frames->size(), value);
        if (error == std::errc() && end == frames->data() + frames->size() && value > 0) controls.frameLimit = value;
    }
    if (auto dump = GetRunSetting("TARN_DUMP")) controls.dumpPath = *dump;
    controls.virtualClock = RunSettingIsOn("TARN_VIRTUAL_CLOCK");
    return controls;
}

RunControls& TheRunControls() {
    static RunControls controls;
    return controls;
}

} // namespace tarn
