// Fuzz target: the scripted input parser and player on arbitrary script text.
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::InputScript script;
    std::string error;
    if (!tarn::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), &script, &error)) {
        return 0;
    }
    // Play a few frames of it through the kit's reads.
    tarn::InputResetDevices();
    tarn::InputUseScript(std::move(script));
    uint8_t keys[256];
    for (int frame = 0; frame < 8; ++frame) {
        tarn::InputBeginUpdate();
        tarn::InputGetKeyTable(keys);
        int x = 0, y = 0;
        tarn::InputGetMousePos(&x, &y);
        tarn::InputTakeWheelNotches(1);
        tarn::InputGetPadBits(1);
    }
    tarn::InputResetDevices();
    return 0;
}
