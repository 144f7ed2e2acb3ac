// The shell's seam to the event interpreter: the pre-compiler and the main interpreter, as the frame
// body and the reset point call them.
#pragma once

#include <cstdint>

namespace tarn {

class MainInterpreterSeam {
public:
    virtual ~MainInterpreterSeam() = default;
    // `PrecompileCommonEvents` over the live common-event list.
    virtual void PrecompileCommonEvents() = 0;
    // `Interpreter::Init`(kind, flag) on the main interpreter.
    virtual void Init(int32_t kind, int32_t flag) = 0;
    // `Interpreter::RunFrame` of the main interpreter.
    virtual void RunFrame() = 0;
    // The text-entry fields of the running interpreters: the main interpreter's, then the parallel
    // runners' in order (map events' join when map events exist).
    virtual void DrawTextEntry() {}
};

// The installed interpreter; none runs while it is null.
MainInterpreterSeam* TheMainInterpreter();
void SetMainInterpreter(MainInterpreterSeam* interpreter);

} // namespace tarn
