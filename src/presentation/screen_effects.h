// Screen tone, flash and transitions. The tone and flash live in `SystemState` and the transition and the
// screen buffers in `GameSystem` (their member functions are defined with this file); here are the
// helpers they share and the interpreters' view of the transition images.
#pragma once

#include <cstdint>

#include "events/interpreter_links.h"

namespace tarn {

// To the int16 range: script values reach 16-bit fields whole when they fit, saturated when not.
int16_t SaturateInt16(int64_t value);
// part * 255 / total as an alpha: the total counts as at least 1, the result is kept to 0..255.
int32_t ScaleToByte(int64_t part, int64_t total);

// `link::TransitionScreen` on the live `GameSystem` of the current runtime.
class GameSystemTransitionScreen final : public link::TransitionScreen {
public:
    void LoadTransitionGraphic(int32_t number, int32_t frames, bool wait) override;
    void CaptureTransitionScreen(int32_t width, int32_t height) override;
    void CaptureFrozenStill(int32_t width, int32_t height) override;
};

} // namespace tarn
