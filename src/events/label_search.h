// The label search of the label jump: the label's line and the loop-stack operations that the jump implies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/event_command.h"

namespace tarn {

// One operation on the interpreter's two loop stacks.
struct LoopStackOperation {
    int32_t indent = -1; // -1: pop one loop from both stacks; otherwise push a loop of this indent
    int32_t count = -1;  // the pushed loop's remaining count: 0 (counted loop) or kEndlessLoopCount
    bool IsPop() const { return indent < 0; }
    bool operator==(const LoopStackOperation&) const = default;
};

struct LabelTarget {
    int32_t line = -1; // -1: no label of that name
    std::vector<LoopStackOperation> operations;
    bool found() const { return line >= 0; }
};

// S0 of a Label or JumpToLabel: the label name as typed (empty when the command has no texts).
const std::string& LabelName(const EventCommand& command);

// Whether a Label command carries the name that the jump looks for.
using LabelMatcher = std::function<bool(const EventCommand& label)>;

// The first matching Label of `list` from the top, for the JumpToLabel at `jumpLine`, with the
// operations that bring the loop stacks from the jump's place to the label's: loops that the jump
// leaves are popped, loops that it enters are pushed.
LabelTarget FindLabelTarget(const CommandList& list, int32_t jumpLine, const LabelMatcher& matches);

// The jump data of a compiled label jump: [1, label line, operation count, then one pair per
// operation: (-1, -1) pop, (indent, count) push]. Empty when no label was found.
std::vector<int32_t> LabelJumpData(const LabelTarget& target);

// The operations stored in compiled jump data, as far as the data holds them.
inline size_t StoredOperationCount(const std::vector<int32_t>& jump) {
    if (jump.size() < 3 || jump[2] <= 0) return 0;
    const size_t stored = (jump.size() - 3) / 2;
    const size_t count = static_cast<size_t>(jump[2]);
    return count < stored ? count : stored;
}
inline LoopStackOperation StoredOperation(const std::vector<int32_t>& jump, size_t k) {
    return {jump[3 + 2 * k], jump[4 + 2 * k]};
}

} // namespace tarn
