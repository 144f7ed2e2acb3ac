// Flow and screen-state commands: transitions, stop and erase event, title, end, map freeze and wait.
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "events/screen_transition.h"
#include "shell/runtime.h"

namespace tarn {

// Argument 2 packs the frame count in its low 16 bits and the wait flag in bit 16. For example,
// 0x1001E gives 30 frames with wait on. All three values are stored as the defaults, and the
// graphic is loaded only when a transition screen is linked.
bool Interpreter::CommandSetTransition() {
    Runtime& runtime = CurrentRuntime();
    const int32_t number = CommandArg(*currentCommand, 1);
    const int32_t frames = CommandArg(*currentCommand, 2) & 0xFFFF;
    const bool wait = (CommandArg(*currentCommand, 2) >> 16) & 1;
    runtime.systemState.transitionDefaultImage = number;
    runtime.systemState.transitionDefaultFrames = frames;
    runtime.systemState.transitionDefaultFlag = wait ? 1 : 0;
    if (runtime.links.transitionScreen) runtime.links.transitionScreen->LoadTransitionGraphic(number, frames, wait);
    return true;
}

// Returns false and changes nothing while a text window is open or a transition is running.
// Otherwise it sets the hold flag and captures the screen at display size.
bool PrepareScreenTransition(Runtime& runtime) {
    GameSystem& game = runtime.gameSystem;
    if (game.textWindowOpen || game.transitionRunning) return false;
    game.transitionHold = 1;
    if (runtime.links.transitionScreen)
        runtime.links.transitionScreen->CaptureTransitionScreen(runtime.DisplayWidth, runtime.DisplayHeight);
    return true;
}

// When nothing is held, it prepares first, so a lone execute also captures the screen. The result
// of that preparation is not checked. Only a running transition makes it return false.
bool ExecuteScreenTransition(Runtime& runtime) {
    GameSystem& game = runtime.gameSystem;
    if (!game.transitionHold) PrepareScreenTransition(runtime);
    if (game.transitionRunning) return false;
    StartHeldTransition(runtime);
    return true;
}

// Hold and running are exclusive here: starting moves the transition from held to running.
void StartHeldTransition(Runtime& runtime) {
    GameSystem& game = runtime.gameSystem;
    game.transitionHold = 0;
    game.transitionRunning = 1;
    // Of `transitionSetting`, [1] is taken as the total frames and [2] as the frames still to run (both
    // 20 when made); the transition drawing that counts them down reads them the same way.
    game.transitionSetting[2] = game.transitionSetting[1];
}

bool Interpreter::CommandPrepareTransition() {
    return PrepareScreenTransition(CurrentRuntime());
}

bool Interpreter::CommandExecuteTransition() {
    return ExecuteScreenTransition(CurrentRuntime());
}

// Ends this interpreter's run and reports the command as done.
bool Interpreter::CommandStopEvent() {
    End();
    return true;
}

// An argument 1 at or below -1 means this interpreter's own event; any other value is read as a
// variable that gives the event id. The own-event path erases only when the interpreter's map is
// the current map (a missing map state counts as map 0). After erasing, only the main interpreter
// at call depth 0 picks the next event.
bool Interpreter::CommandEraseEvent() {
    Runtime& runtime = CurrentRuntime();
    link::EventWorld* world = runtime.links.eventWorld;
    const int32_t which = CommandArg(*currentCommand, 1);
    const int32_t frames = CommandArg(*currentCommand, 2);
    if (which <= -1) {
        if (eventId < 0) {
            if (commonId >= 0) ReportError(Translate(kMsgEraseCommonEventRefused), FormatErrorLocation(), "");
            // There is no event of its own to erase: the command ends after the one report, rather than
            // being tried (and reported) again every frame.
            return true;
        }
        const link::MapState* map = runtime.links.mapState;
        const int32_t currentMap = map ? map->CurrentMapNumber() : 0;
        if (mapId != currentMap) {
            End();
            return false;
        }
        if (world) world->BeginErase(eventId, frames);
        End();
        if (isMain && callDepth == 0) PickNext();
        return false;
    }
    const int32_t id = ReadIntVariable(which);
    if (world && world->HasEvent(id)) world->BeginErase(id, frames);
    // This path returns false, so it steps past the command itself.
    ++line;
    return false;
}

// Scene mode 0 with reset cause 2 is the pair this command writes before ending the event.
bool Interpreter::CommandReturnToTitle() {
    Runtime& runtime = CurrentRuntime();
    runtime.gameSystem.sceneMode = 0;
    runtime.ResetCause = 2;
    End();
    return true;
}

// Scene mode -1 is the value this command uses; the event ends at once.
bool Interpreter::CommandEndGame() {
    CurrentRuntime().gameSystem.sceneMode = -1;
    End();
    return true;
}

// Clears the live flag and keeps a still of the screen at display size, when a transition screen
// is linked.
bool Interpreter::CommandFreezeMapDisplay() {
    Runtime& runtime = CurrentRuntime();
    runtime.systemState.mapDisplayLive = 0;
    if (runtime.links.transitionScreen)
        runtime.links.transitionScreen->CaptureFrozenStill(runtime.DisplayWidth, runtime.DisplayHeight);
    return true;
}

bool Interpreter::CommandResumeMapDisplay() {
    CurrentRuntime().systemState.mapDisplayLive = 1;
    return true;
}

// A negative variable value waits no frames; for example, -5 gives 0.
bool Interpreter::CommandWait() {
    const int32_t n = ReadIntVariable(CommandArg(*currentCommand, 1));
    waitFrames = n < 0 ? 0 : n;
    return true;
}

} // namespace tarn
