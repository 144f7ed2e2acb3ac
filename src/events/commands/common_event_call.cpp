// The start of a called common event, shared by the call command and the insert command: arguments, child, return.
#include <cstdint>
#include <string>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int32_t kOwnVariableBase = 15000000;
constexpr uint32_t kReturnWanted = 1u << 24;

} // namespace

Interpreter& Interpreter::NewChild() {
    child = std::make_unique<Interpreter>();
    // Set directly: Init would report the depth limit, which the callers have already tested.
    child->callDepth = callDepth + 1;
    child->isMain = isMain;
    return *child;
}

void Interpreter::StartCommonEventCall(int32_t number, const EventCommand& command, uint32_t settings) {
    Runtime& runtime = CurrentRuntime();
    CommonEventList* list = runtime.links.commonEvents;
    CommonEvent* event = list ? list->Find(number) : nullptr;
    if (!event) return;
    VariableStore& store = runtime.variableStore;
    const int32_t own = kOwnVariableBase + number * 100; // number < kMaxCommonEvents keeps this in range
    const int32_t integers = static_cast<int32_t>(settings & 15), strings = static_cast<int32_t>((settings >> 4) & 15);
    size_t slot = 3;
    for (int32_t i = 0; i < integers; ++i, ++slot)
        store.WriteInt(own + i, ReadIntVariable(CommandArg(command, slot)));
    for (int32_t s = 0; s < strings; ++s, ++slot) {
        std::string text;
        if (settings & (1u << (12 + s))) {
            const size_t at = static_cast<size_t>(s) + 1;
            text = ExpandText(at < command.stringArgs.size() ? command.stringArgs[at] : std::string());
        } else {
            text = ReadStringVariable(CommandArg(command, slot), 0);
        }
        store.WriteString(own + 5 + s, text);
    }
    NewChild().Start(&event->commands, eventId, number);

    returnTarget = returnSource = 0;
    if (!(settings & kReturnWanted) || event->resultSlot == -1) return;
    const int32_t target = CommandArg(command, slot);
    if (target >= 1100000 && target < 1200000 && eventId == -1) {
        // The child runs on; only its value has nowhere to go.
        ReportError(FormatWithInt(Translate(kMsgMapSelfWithoutCaller), target), FormatErrorLocation(), "");
        return;
    }
    returnTarget = RebaseVariableId(target, eventId, commonId);
    returnSource = WrapAdd(own, event->resultSlot); // a damaged slot wraps, never overflows
}

} // namespace tarn
