// The insert-common-event command: a common event called by name, or the first event of a ".common" file read in.
#include <cstdint>
#include <string>

#include "data/common_event.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/current_map_text.h"
#include "events/interpreter.h"
#include "events/precompiler.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr uint32_t kExpandName = 1u << 8;

// Reads the ".common" file `path` after the last common event and makes its events callable. The number
// of its first event, or -1 when it names no readable file (it is read as every game file is, so a path
// that leaves the game folder names none) or holds no event (then nothing is recorded).
int32_t ImportCommonFile(Runtime& runtime, const std::string& path) {
    CommonEventList* list = runtime.links.commonEvents;
    if (!list) return -1;
    const int32_t first = list->size();
    const int32_t read = list->ImportFile(path, first, true);
    if (read <= 0 || list->size() <= first) return -1;
    VariableStore& store = runtime.variableStore;
    while (static_cast<int32_t>(store.commonSelfInts().size()) < list->size())
        store.AddCommonEvent();
    runtime.ImportedCommonFiles[path] = first;
    for (int32_t number = first; number < list->size(); ++number)
        if (!(*list)[number].name.empty()) runtime.commonEventNameIndex[(*list)[number].name] = number;
    // Common events live at stable addresses, so every running list stays valid; the new events need
    // their fast codes.
    PrecompileCommonEvents();
    return first;
}

} // namespace

bool Interpreter::CommandInsertCommonEvent() {
    const EventCommand& command = *currentCommand;
    Runtime& runtime = CurrentRuntime();
    const uint32_t settings = static_cast<uint32_t>(CommandArg(command, 2));
    std::string name = command.stringArgs.empty() ? std::string() : command.stringArgs[0];
    // Values only: a backslash in a ".common" path, or a display code in a name, stays as typed.
    if (settings & kExpandName) name = ExpandOnCurrentMap(*this, name, true);

    int32_t number = -1;
    if (name.find(".common") != std::string::npos) {
        if (!isMain) {
            ReportError(Translate(kMsgCommonFileInParallel), FormatErrorLocation(), "");
            return true;
        }
        if (runtime.TestPlayFlag)
            ReportError(Translate(kMsgCommonFileUnsupported), Translate(kMsgNoNormalOperation), FormatErrorLocation());
        const auto known = runtime.ImportedCommonFiles.find(name);
        number = known != runtime.ImportedCommonFiles.end() ? known->second : ImportCommonFile(runtime, name);
    } else {
        const auto found = runtime.commonEventNameIndex.find(name);
        if (found != runtime.commonEventNameIndex.end()) number = found->second;
    }
    // A number at or beyond the list (an index older than the list) calls nothing.
    const CommonEventList* list = runtime.links.commonEvents;
    if (number < 0 || !list || number >= list->size()) return true;
    if (callDepth > kMaxCallDepth) {
        ReportError(Translate(kMsgInsertCommonDepthExceeded), FormatErrorLocation(), "");
        return true;
    }
    StartCommonEventCall(number, command, settings);
    return true;
}

} // namespace tarn
