// The label table of a command list: each label jump's target and loop-stack operations, kept once found.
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
    std::span<const LoopStackOperation> operations; // valid until the table is asked again
};

// The targets of the label jumps of one command list, as the run-time search finds them. The target
// of a jump is fixed when its name holds no text code and the walk from the top meets no label whose
// name holds one before the label it stops at: that jump is searched once, the first time it runs,
// and kept with its loop-stack operations. The others are left to the search at every jump.
//
// A table is made for the list it is first asked about and belongs to it: its owner clears it whenever
// it starts another list or the list is replaced (entries are line numbers of that list). A list of
// another length is taken as another list.
class LabelTable {
public:
    void Clear();
    // The jump at `jumpLine` of `list`, a JumpToLabel command. A jump found before is one look-up.
    TabledJump Find(const CommandList& list, int32_t jumpLine) {
        if (built_ && entryOfLine_.size() == list.size() && jumpLine >= 0 &&
            static_cast<size_t>(jumpLine) < entryOfLine_.size()) {
            const int32_t slot = entryOfLine_[static_cast<size_t>(jumpLine)];
            if (slot != kUnknown) return Answer(entries_[static_cast<size_t>(slot)]);
        }
        return FindNew(list, jumpLine);
    }

private:
    static constexpr int32_t kUnknown = -1;
    struct Entry {
        TabledJump::Kind kind = TabledJump::Kind::kSearch;
        int32_t line = -1;
        uint32_t first = 0; // into operations_
        uint32_t count = 0;
    };
    TabledJump FindNew(const CommandList& list, int32_t jumpLine);
    Entry Resolve(const CommandList& list, int32_t jumpLine);
    TabledJump Answer(const Entry& entry) const {
        return {entry.kind, entry.line,
                std::span<const LoopStackOperation>(operations_.data() + entry.first, entry.count)};
    }

    bool built_ = false;
    std::vector<int32_t> entryOfLine_; // one per line of the list: its entry, or kUnknown
    std::vector<Entry> entries_;
    std::vector<LoopStackOperation> operations_;
};

} // namespace tarn
