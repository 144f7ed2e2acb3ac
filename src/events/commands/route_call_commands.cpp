// The move-route, wait-for-moves, call and reserve commands: scripts handing routes to characters and calling one another.
#include <algorithm>
#include <cstdint>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int32_t kCommonTargets = 500000;
constexpr int32_t kRelativeTargets = 600000;
constexpr int32_t kRelativeOrigin = 600100;

} // namespace

int32_t Interpreter::CalledCommonNumber(int32_t target) const {
    if (target < kRelativeTargets) return target - kCommonTargets;
    const CommonEventList* list = CurrentRuntime().links.commonEvents;
    const int64_t last = list ? int64_t{list->size()} - 1 : -1;
    const int64_t n = std::max<int64_t>(0, int64_t{commonId} + (int64_t{target} - kRelativeOrigin));
    return static_cast<int32_t>(std::min(n, last));
}

void Interpreter::ReportMissingCommonEvent(int32_t target) {
    if (!CurrentRuntime().TestPlayFlag) return;
    ReportError(Translate(kMsgTestPlayOnlyError), FormatWithInt(Translate(kMsgCommonEventMissing), target % 500000),
                "");
}

bool Interpreter::CommandSetMoveRoute() {
    const EventCommand& command = *currentCommand;
    link::Character* character = ResolveCharacter(CommandArg(command, 1));
    // No character, or a damaged command without its route: nothing to hand over.
    if (!character || command.moveRoutes.empty()) return true;
    const MoveRoute& route = command.moveRoutes[0];
    if (route.flags & 4) awaitCharacter = CommandArg(command, 1);
    character->StartForcedRoute(route);
    if (CurrentRuntime().systemState.moveRouteAtOnce != 0) character->RunMoveRoute();
    return true;
}

bool Interpreter::CommandWaitForMoves() {
    waitAllMoves = true;
    return true;
}

bool Interpreter::CommandCallEvent() {
    const EventCommand& command = *currentCommand;
    const int32_t target = ReadIntVariable(CommandArg(command, 1));
    if (target < kCommonTargets) return CallMapEvent(target, ReadIntVariable(CommandArg(command, 2)));

    const int32_t n = CalledCommonNumber(target);
    const CommonEventList* list = CurrentRuntime().links.commonEvents;
    if (!list || n < 0 || n >= list->size()) {
        // Read again for the report, as the original does.
        ReportMissingCommonEvent(ReadIntVariable(CommandArg(command, 1)));
        return true;
    }
    if (callDepth > kMaxCallDepth) {
        ReportError(Translate(kMsgCommonCallDepthSkipped),
                    FormatText(Translate(kMsgCommonEventNamed), n, (*list)[n].name.c_str()), FormatErrorLocation());
        return true;
    }
    StartCommonEventCall(n, command, static_cast<uint32_t>(CommandArg(command, 2)));
    return true;
}

// A page of a map event as a subroutine: p below 0 the active page, else stored page p; copied, so
// that the event may change pages or leave the map while the call runs.
bool Interpreter::CallMapEvent(int32_t target, int32_t page) {
    Runtime& runtime = CurrentRuntime();
    const int32_t id = target == -1 ? eventId : target;
    MapEvent* event = id < 0 ? nullptr : runtime.mapState.FindEvent(id);
    if (!event || static_cast<int64_t>(event->stored.pages.size()) <= page) {
        if (runtime.TestPlayFlag)
            ReportError(Translate(kMsgTestPlayOnlyError),
                        FormatText(Translate(kMsgMapEventPageMissing), target, WrapAdd(page, 1)), "");
        return true;
    }
    // A page that calls itself would nest without end: bounded like the common-event calls.
    if (callDepth > kMaxCallDepth) {
        ReportError(Translate(kMsgCommonCallDepthSkipped), FormatWithInt(Translate(kMsgLocationMapEvent), id),
                    FormatErrorLocation());
        return true;
    }
    Interpreter& called = NewChild();
    if (page < 0) {
        called.ownCommands = *event->commands;
        if (called.ownCommands.empty()) called.ownCommands.push_back(EventCommand({kEndOfCommands}));
    } else {
        called.ownCommands = event->stored.pages[static_cast<size_t>(page)].commands;
    }
    called.Start(&called.ownCommands, id, -1);
    return true;
}

bool Interpreter::CommandReserveEvent() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    const int32_t target = ReadIntVariable(CommandArg(command, 1));
    if (target >= kCommonTargets) {
        // A later reservation replaces an earlier one; one beyond the list is dropped at once (the pick
        // would read outside the list), with the call's report in test play.
        const int32_t n = CalledCommonNumber(target);
        const CommonEventList* list = runtime.links.commonEvents;
        const bool exists = list && n >= 0 && n < list->size();
        runtime.gameSystem.reservedCommonEvent = exists ? n : -1;
        if (!exists) ReportMissingCommonEvent(target);
        return true;
    }
    MapEvent* event = runtime.mapState.FindEvent(target);
    if (event && static_cast<int64_t>(event->stored.pages.size()) > ReadIntVariable(CommandArg(command, 2)))
        event->RequestStart(-1);
    return true;
}

} // namespace tarn
