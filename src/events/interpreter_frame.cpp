// The frame run of an interpreter: the child, the text entry, the waits in their order, and the command budget.
#include <string>

#include "data/character_set.h"
#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "platform/text/lead_byte.h"
#include "platform/text/text_input.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Records this interpreter's event, common event and line in the shared ErrorLocation so that
// reports made meanwhile name this place; RunFrame publishes it on entry and again before each
// step, since a child's frame run overwrites it with its own.
void PublishLocation(const Interpreter& interpreter) {
    ErrorLocation = {interpreter.eventId, interpreter.commonId, interpreter.line};
}

// A typed backslash becomes the escape 0x01 0x02 0x01 unless it is the trail byte of a double-byte
// character.
std::string EscapeTypedBackslashes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // ClassifyByte judges each byte in the context of the whole text, so a backslash that is the
    // second byte of a double-byte character stays as it is, while a standalone one becomes the
    // three-byte escape.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && ClassifyByte(text, static_cast<int>(i)) != TrailByte)
            out += "\x01\x02\x01";
        else
            out += text[i];
    }
    return out;
}

} // namespace

// False: the frame run returns now.
bool Interpreter::RunChild() {
    Runtime& runtime = CurrentRuntime();
    child->RunFrame();
    // A child's run that stopped every interpreter or left the scene (sceneMode 0 or below) ends
    // this frame at once, leaving the child in place.
    if (runtime.StopAllInterpreters || runtime.gameSystem.sceneMode <= 0) return false;
    if (child->IsRunning()) return false;
    // A pending return copies the child's source variable into the target; a source whose last two
    // digits are 5 to 9 is copied as a string, so 1600007 gives slot 7 and a string copy, while
    // 1600003 gives an integer copy.
    if (returnTarget != 0) {
        const int32_t slot = returnSource % 100;
        if (slot >= 5 && slot <= 9)
            WriteStringVariable(returnTarget, ReadStringVariable(returnSource, 0));
        else
            WriteIntVariable(returnTarget, ReadIntVariable(returnSource));
    }
    // Cleared before the child is dropped, so the next child starts with no return pending.
    returnTarget = returnSource = 0;
    child.reset();
    return true;
}

// False: the entry is still being edited and the frame run returns.
bool Interpreter::FinishTextEntry() {
    Runtime& runtime = CurrentRuntime();
    const bool escape = runtime.links.frameInput && runtime.links.frameInput->EscapePressed();
    // Old game data: Escape ends any entry, cancelling allowed or not ("Game.dat" as the last reset read it).
    const bool oldData = runtime.gameBasicInfo.number(BehaviourVersion) <= 202;
    // With behaviour version 202 or lower, Escape ends the entry even when textEntryNoCancel is
    // set; otherwise it ends it only when that field is 0.
    const bool escapeCancels = escape && (oldData || textEntryNoCancel == 0);
    const int32_t state = TextInputGetState(textEntryHandle);
    if (!escapeCancels && state == 0) return false;
    runtime.gameSystem.TextEntryActive = 0;
    if (escapeCancels || state == 2) {
        TextInputDelete(textEntryHandle);
        runtime.systemState.textEntryState = -1;
        textEntryHandle = 0;
        textEntryNoCancel = 0;
        WriteStringVariable(textEntryTarget, textEntryText);
        return true;
    }
    runtime.systemState.textEntryState = 0;
    std::string typed;
    TextInputGetText(typed, textEntryHandle);
    TextInputDelete(textEntryHandle);
    textEntryHandle = 0;
    // The kept text (the target's value for the operations that read it) comes first.
    textEntryText += EscapeTypedBackslashes(typed);
    WriteStringVariable(textEntryTarget, textEntryText);
    return true;
}

// Each pass steps at most one command, after checking in order the child, the text entry, the
// download and window waits, transitions, character and move waits, scrolling, key input and frame
// waits; any wait still pending returns until the next frame.
void Interpreter::RunFrame() {
    Runtime& runtime = CurrentRuntime();
    if (runtime.StopAllInterpreters) return;
    PublishLocation(*this);
    link::EventWorld* world = runtime.links.eventWorld;
    for (;;) {
        // The counter lives in Runtime and counts every pass of every interpreter's loop; once it
        // passes the limit, it reports, and the five-frame wait checked below pauses this script.
        if (++runtime.FrameCommandCounter > kFrameCommandLimit) {
            runtime.FrameCommandCounter = 0;
            ReportError(FormatText(Translate(kMsgFrameCommandLimit), eventId, commonId, line), "", "");
            waitFrames = 5;
        }
        if (child && !RunChild()) return;
        if (textEntryHandle != 0 && !FinishTextEntry()) return;
        if (downloadWait != 0 || waitWindow) return;
        GameSystem& game = runtime.gameSystem;
        if (game.transitionRunning && (game.transitionWaitOption || game.transferTransition)) return;
        // The character is resolved again each frame from the current command's second integer
        // argument; an unresolvable character or a missing world ends the wait.
        if (awaitCharacter != kNoAwaitCharacter) {
            link::Character* character = nullptr;
            if (currentCommand && currentCommand->intArgs.size() > 1)
                character = ResolveCharacter(currentCommand->intArgs[1]);
            if (character && world && world->MovesByEventRoute(*character)) return;
            awaitCharacter = kNoAwaitCharacter;
        }
        if (waitAllMoves) {
            if (world && world->AnyMovesByEventRoute()) return;
            waitAllMoves = false;
        }
        if (waitScroll) {
            if (world && world->IsScrolling()) return;
            waitScroll = false;
        }
        if (waitKeyInput) {
            StepKeyInput();
            return;
        }
        if (waitFrames > 0) {
            // FrameStepFactor is subtracted per frame, so with a factor of 2 a wait of 5 goes 3,
            // 1, -1 and the script runs again on the fourth frame.
            waitFrames -= runtime.FrameStepFactor;
            return;
        }
        if (game.sceneMode == 0) return;
        if (!commands) {
            // Only the top-level main interpreter picks a new event by itself when idle.
            if (isMain && callDepth == 0) PickNext();
            if (!commands) return;
        }
        PublishLocation(*this);
        if (world) world->RequestEventRefresh();
        if (!Step()) return;
        if (game.sceneMode <= 0) return;
        // A database read error raised during the step is reported once and cleared, naming the
        // line before it advances.
        if (DatabaseReadError >= 1) {
            ReportError(FormatText(Translate(kMsgDbReadOutside), eventId, commonId, line), "", "");
            DatabaseReadError = 0;
        }
        if (runtime.StopAllInterpreters) return;
        ++line;
    }
}

} // namespace tarn
