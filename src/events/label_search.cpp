// The label search, shared by the run-time label jump and the pre-compiler.
#include "events/label_search.h"

#include <algorithm>

#include "events/command_codes.h"
#include "events/interpreter.h"

namespace tarn {

const std::string& LabelName(const EventCommand& command) {
    static const std::string empty;
    return command.stringArgs.empty() ? empty : command.stringArgs[0];
}

LabelTarget FindLabelTarget(const CommandList& list, int32_t jumpLine, const LabelMatcher& matches) {
    // Walking from the top: `open` holds the loops open at the walk's place (as the pushes that would
    // restore them); `operations` what the jump must do to the stacks.
    enum { kBefore, kBetween, kAfter } state = kBefore;
    std::vector<LoopStackOperation> open;
    LabelTarget target;
    std::vector<LoopStackOperation>& operations = target.operations;
    const int32_t count = static_cast<int32_t>(std::min<size_t>(list.size(), INT32_MAX));
    for (int32_t l = 0; l < count; ++l) {
        const EventCommand& command = list[static_cast<size_t>(l)];
        const int32_t code = command.code();
        const bool opens = code == command_code::kLoop || code == command_code::kLoopTimes;
        const LoopStackOperation push{command.indent, code == command_code::kLoop ? kEndlessLoopCount : 0};
        if (state == kBefore) {
            if (l == jumpLine) {
                state = kAfter;
            } else if (opens) {
                open.push_back(push);
            } else if (code == command_code::kLoopEnd) {
                if (!open.empty()) open.pop_back();
            } else if (code == command_code::kLabel && matches(command)) {
                target.line = l;
                state = kBetween;
            }
        } else if (state == kBetween) {
            // The label lies above the jump: undo, in reverse, what the walk down to the jump does.
            if (l == jumpLine) break;
            if (opens) {
                open.push_back(push);
                operations.insert(operations.begin(), LoopStackOperation{});
            } else if (code == command_code::kLoopEnd && !open.empty()) {
                operations.insert(operations.begin(), open.back());
                open.pop_back();
            }
        } else {
            if (opens) {
                open.push_back(push);
                operations.push_back(push);
            } else if (code == command_code::kLoopEnd) {
                if (!open.empty()) open.pop_back();
                operations.push_back(LoopStackOperation{});
            } else if (code == command_code::kLabel && matches(command)) {
                target.line = l;
                break;
            }
        }
    }
    if (!target.found()) operations.clear();
    return target;
}

std::vector<int32_t> LabelJumpData(const LabelTarget& target) {
    if (!target.found()) return {};
    std::vector<int32_t> jump = {1, target.line, static_cast<int32_t>(target.operations.size())};
    for (const LoopStackOperation& operation : target.operations) {
        jump.push_back(operation.indent);
        jump.push_back(operation.count);
    }
    return jump;
}

} // namespace tarn
