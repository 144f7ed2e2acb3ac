// SystemState::ApplyTone: the screen colour tone applied to the draws of the map scene.
#include <algorithm>

#include "platform/graphics/gfx.h"
#include "shell/runtime.h"
#include "shell/system_state.h"

namespace tarn {

// With `reset`, only the brightness returns to full; otherwise negative channels darken through
// brightness or, when `additive`, positive channels are added over the display.
void SystemState::ApplyTone(bool additive, bool reset, std::array<int32_t, 3>* out) const {
    if (reset) {
        GfxSetBrightness(255, 255, 255);
        return;
    }
    const int32_t channels[3] = {tone[0], tone[1], tone[2]}; // the current red, green and blue
    if (!additive) {
        // When all three are positive nothing darkens, so nothing is set and `out` is left
        // untouched.
        if (channels[0] > 0 && channels[1] > 0 && channels[2] > 0) return;
        std::array<int32_t, 3> bright{};
        // A negative channel lowers brightness by its size and a positive one keeps 255: tone
        // {-55, 10, -255} gives {200, 255, 0}.
        for (size_t k = 0; k < 3; ++k)
            bright[k] = channels[k] > 0 ? 255 : 255 + channels[k];
        GfxSetBrightness(bright[0], bright[1], bright[2]);
        if (out) *out = bright;
        return;
    }
    GfxSetBlendMode(kBlendAdd, 255);
    GfxSetBrightness(255, 255, 255);
    if (channels[0] > 0 || channels[1] > 0 || channels[2] > 0) {
        const Runtime& runtime = CurrentRuntime();
        const auto c = [&](int k) { return std::clamp(channels[k], 0, 255); };
        GfxDrawRect(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, GfxMakeColor(c(0), c(1), c(2)), 1);
    }
}

} // namespace tarn
