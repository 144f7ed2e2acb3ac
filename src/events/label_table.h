// The label table of a command list: each label jump's target and loop-stack operations, kept with the list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "events/label_search.h"

namespace tarn {

// Whether expanding the message codes of `name` could change it: it holds a backslash, a carriage
// return or an alignment code ("<L>", "<C>", "<R>"). A name without any of them reads the same
// expanded, whatever the variables hold.
bool MayHoldTextCode(const std::string& name);

// What the table knows of the label jump on one line.
struct TabledJump {
    enum class Kind : uint8_t {
        kSearch,  // the target depends on values (a name that holds a text code meets the walk): search now
        kNoLabel, // no label of that name: the command after the jump runs next
        kLabel,   // go to `line` after applying `operations`
    };
    Kind kind = Kind::kSearch;
    int32_t line = -1;
    std::span<const LoopStackOperation> operations; // valid while the list's commands are
};

// One entry of a list's label table, held by the jump's command (EventCommand::plain) and shared by the
// copies of the list: the answer for the jump at `jumpLine` of a list of `listSize` lines.
struct TabledLabelJump {
    TabledJump::Kind kind = TabledJump::Kind::kSearch;
    int32_t line = -1;
    int32_t jumpLine = -1;
    size_t listSize = 0;
    std::vector<LoopStackOperation> operations;
};

// The label jump at `jumpLine` of `list` (a JumpToLabel command), as the run-time search finds it. The
// target of a jump is fixed when its name holds no text code and the walk from the top meets no label
// whose name holds one before the label it stops at: such a jump is searched once, the first time it
// is asked about, and the answer is kept with its command, so with the list and every copy of it; a
// list read or built again starts without answers. The others are left to the search at every jump
// (kSearch). A line outside the list is kSearch.
TabledJump FindTabledJump(const CommandList& list, int32_t jumpLine);

} // namespace tarn
