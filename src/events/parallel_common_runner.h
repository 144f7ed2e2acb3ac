// ParallelCommonRunner: a common event of trigger kind 2 or 3 that runs beside the main interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "events/interpreter.h"

namespace tarn {

// Held in the running map's list and copied whole with it. `runner` holds 0 or 1 interpreters (a
// list, so that the record stays copyable; a copy gets its own handle). The interpreter runs the
// common event's own command list in the live CommonEventList, never a copy: whoever replaces that
// list calls Restart on every runner before anything runs again.
struct ParallelCommonRunner {
    // Stores the number and arms or disarms at once (Refresh).
    explicit ParallelCommonRunner(int32_t number);

    // Armed (one idle interpreter) while the trigger is 3, or 2 with its condition holding; a runner
    // that already has its interpreter keeps it. Otherwise the interpreter is dropped, mid-script too.
    void Refresh();
    // The low four bits of the common event's trigger byte; 0 when the number names no common event.
    int32_t TriggerKind() const;
    // `StartConditionHolds` of the common event; false when there is none.
    bool ConditionHolds() const;
    // The common event's own list in the live CommonEventList, or null.
    const CommandList* Commands() const;
    // One frame: an idle interpreter starts again at the first line, then runs its frame.
    void RunFrame();
    void DrawTextEntry();
    // The CommonEventList was replaced: an armed runner's interpreter starts over at line 0 of the new
    // list (its child and waits go with the old one).
    void Restart();

    int32_t commonNumber;
    std::vector<Interpreter> runner;
};

} // namespace tarn
