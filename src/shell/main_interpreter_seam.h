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
    // `Interpreter::Init`(kind, flag) on the main interpreter, whenever the common events were read
    // (again): what still runs on an older list starts over on the new one or is dropped.
    virtual void Init(int32_t kind, int32_t flag) = 0;
    // `Interpreter::RunFrame` of the main interpreter.
    virtual void RunFrame() = 0;
    // The main interpreter's text-entry field.
    virtual void DrawTextEntry() {}
};

struct Runtime;

// The text-entry fields in the frame's order: the main interpreter's, then each map event's in the map's
// list order, then each parallel runner's.
void DrawTextEntryFields(Runtime& runtime);

// The installed interpreter; none runs while it is null.
MainInterpreterSeam* TheMainInterpreter();
void SetMainInterpreter(MainInterpreterSeam* interpreter);

} // namespace tarn
