// The label table: jumps searched once per list and kept, with the names whose targets depend on values left out.
#include "events/label_table.h"

#include <algorithm>

namespace tarn {

bool MayHoldTextCode(const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\\' || c == '\r') return true;
        if (c == '<' && i + 2 < name.size() && name[i + 2] == '>' &&
            (name[i + 1] == 'L' || name[i + 1] == 'C' || name[i + 1] == 'R'))
            return true;
    }
    return false;
}

void LabelTable::Clear() {
    built_ = false;
    entries_.clear();
    operations_.clear();
}

TabledJump LabelTable::FindNew(const CommandList& list, int32_t jumpLine) {
    if (!built_ || entryOfLine_.size() != list.size()) {
        // Capacity is kept from list to list, so a restarted script makes its table without allocating.
        entryOfLine_.assign(list.size(), kUnknown);
        entries_.clear();
        operations_.clear();
        built_ = true;
    }
    if (jumpLine < 0 || static_cast<size_t>(jumpLine) >= entryOfLine_.size()) return {};
    int32_t& slot = entryOfLine_[static_cast<size_t>(jumpLine)];
    if (slot == kUnknown) {
        entries_.push_back(Resolve(list, jumpLine));
        slot = static_cast<int32_t>(entries_.size() - 1);
    }
    return Answer(entries_[static_cast<size_t>(slot)]);
}

LabelTable::Entry LabelTable::Resolve(const CommandList& list, int32_t jumpLine) {
    const std::string& name = LabelName(list[static_cast<size_t>(jumpLine)]);
    if (MayHoldTextCode(name)) return {};
    // The search stops at the first label from the top that is either the one named or one whose name
    // could expand to anything: in the second case only the run-time search can tell.
    bool dependsOnValues = false;
    const LabelTarget target = FindLabelTarget(list, jumpLine, [&](const EventCommand& label) {
        const std::string& labelName = LabelName(label);
        if (MayHoldTextCode(labelName)) return dependsOnValues = true;
        return labelName == name;
    });
    if (dependsOnValues) return {};
    if (!target.found()) return {TabledJump::Kind::kNoLabel};
    Entry entry{TabledJump::Kind::kLabel, target.line, static_cast<uint32_t>(operations_.size()),
                static_cast<uint32_t>(target.operations.size())};
    operations_.insert(operations_.end(), target.operations.begin(), target.operations.end());
    return entry;
}

} // namespace tarn
