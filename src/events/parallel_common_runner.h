// ParallelCommonRunner: a common event of trigger kind 2 or 3 that runs beside the main interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "events/interpreter.h"

namespace tarn {

// Held in the running map's list; copied whole with it. The interpreter list holds 0 or 1
// interpreters (kept in a list so that the record stays copyable; a copy gets its own handle).
struct ParallelCommonRunner {
    explicit ParallelCommonRunner(int32_t commonNumber) : number(commonNumber) {}

    // Called when the map's events refresh; arming the interpreter comes with the runners' own update.
    void Refresh() {}

    int32_t number;
    std::vector<Interpreter> interpreter;
};

} // namespace tarn
