// The installed main interpreter, and the text-entry fields of every running interpreter.
#include "shell/main_interpreter_seam.h"

#include "shell/runtime.h"

namespace tarn {

namespace {
MainInterpreterSeam* installed = nullptr;
} // namespace

MainInterpreterSeam* TheMainInterpreter() {
    return installed;
}

void SetMainInterpreter(MainInterpreterSeam* interpreter) {
    installed = interpreter;
}

void DrawTextEntryFields(Runtime& runtime) {
    if (installed) installed->DrawTextEntry();
    for (MapEvent& event : runtime.mapState.events)
        event.DrawTextEntry();
    for (ParallelCommonRunner& runner : runtime.mapState.parallelCommons)
        runner.DrawTextEntry();
}

} // namespace tarn
