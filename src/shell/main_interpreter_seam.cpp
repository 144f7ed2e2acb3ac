// The installed main interpreter.
#include "shell/main_interpreter_seam.h"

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

} // namespace tarn
