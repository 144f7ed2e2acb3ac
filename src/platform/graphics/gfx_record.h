// The call log of the recording back end, for call-order tests.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/gfx.h"

namespace tarn {

// One kit call: its name, its numeric arguments as passed (handles as their values), a text
// argument when it has one, and the draw state in force when it ran.
struct GfxCall {
    std::string name;
    std::vector<double> args;
    std::string text;
    GfxDrawState state;
    // "GfxDrawRect(0,192,640,288,12800,1) blend=1/240 bright=255,255,255 filter=0 target=-2"
    std::string ToString() const;
};

// The calls logged since the recording back end started or the log was last cleared, at most those of the last
// eight presented frames (each up to its ScreenPresent) and of the frame drawn since.
const std::vector<GfxCall>& GfxRecordedCalls();
void GfxClearRecordedCalls();

} // namespace tarn
