// Test helper: runs input updates over a scripted input source.
#pragma once

#include "audio_input/input_state.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "platform/input/window_cursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarn::test {

// A fresh input state over fresh devices playing `script`; each Step is one input update.
struct ScriptedInputRun {
    InputState input;
    InputSettings settings;

    explicit ScriptedInputRun(std::string_view script) {
        InputResetDevices();
        InputSetWindowMapping({});
        WinShowCursor(1);
        InputScript parsed;
        std::string error;
        EXPECT_TRUE(ParseInputScript(script, &parsed, &error)) << error;
        InputUseScript(std::move(parsed));
    }
    ~ScriptedInputRun() { InputResetDevices(); }

    const InputState& Step() {
        input.Update(settings);
        return input;
    }

    // One value per update, for `count` updates.
    std::vector<int> Collect(int count, const std::function<int(const InputState&)>& read) {
        std::vector<int> values;
        for (int i = 0; i < count; ++i)
            values.push_back(read(Step()));
        return values;
    }
};

} // namespace tarn::test
