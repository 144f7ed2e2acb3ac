// The label table: jumps searched once per list and kept with it, with the names whose targets depend on values left
// out.
#include "events/label_table.h"

#include <cstring>

namespace tarn {

namespace {

// The high bit of each byte of `word` that is `byte` (and maybe of bytes above one that is): not 0
// exactly when some byte is `byte`.
constexpr uint64_t BytesEqual(uint64_t word, uint8_t byte) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t x = word ^ (kOnes * byte);
    return (x - kOnes) & ~x & (kOnes << 7);
}

} // namespace

bool MayHoldTextCode(const std::string& name) {
    // Texts are tested on every copy of a string operation: eight bytes at a time up to the first word
    // that holds a byte that may begin a code, then byte by byte.
    const size_t size = name.size();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, sizeof word);
        if ((BytesEqual(word, '\\') | BytesEqual(word, '\r') | BytesEqual(word, '<')) != 0) break;
    }
    for (; i < size; ++i) {
        const char c = name[i];
        if (c == '\\' || c == '\r') return true;
        if (c == '<' && i + 2 < size && name[i + 2] == '>' &&
            (name[i + 1] == 'L' || name[i + 1] == 'C' || name[i + 1] == 'R'))
            return true;
    }
    return false;
}

namespace {

TabledLabelJump Resolve(const CommandList& list, int32_t jumpLine) {
    TabledLabelJump entry;
    entry.jumpLine = jumpLine;
    entry.listSize = list.size();
    const std::string& name = LabelName(list[static_cast<size_t>(jumpLine)]);
    if (MayHoldTextCode(name)) return entry;
    // The search stops at the first label from the top that is either the one named or one whose name
    // could expand to anything: in the second case only the run-time search can tell.
    bool dependsOnValues = false;
    LabelTarget target = FindLabelTarget(list, jumpLine, [&](const EventCommand& label) {
        const std::string& labelName = LabelName(label);
        if (MayHoldTextCode(labelName)) return dependsOnValues = true;
        return labelName == name;
    });
    if (dependsOnValues) return entry;
    if (!target.found()) {
        entry.kind = TabledJump::Kind::kNoLabel;
        return entry;
    }
    entry.kind = TabledJump::Kind::kLabel;
    entry.line = target.line;
    entry.operations = std::move(target.operations);
    return entry;
}

} // namespace

TabledJump FindTabledJump(const CommandList& list, int32_t jumpLine) {
    if (jumpLine < 0 || static_cast<size_t>(jumpLine) >= list.size()) return {};
    const EventCommand& jump = list[static_cast<size_t>(jumpLine)];
    std::shared_ptr<const TabledLabelJump>& kept = jump.Side().labelJump;
    if (!kept || kept->listSize != list.size() || kept->jumpLine != jumpLine)
        kept = std::make_shared<const TabledLabelJump>(Resolve(list, jumpLine));
    return {kept->kind, kept->line, kept->operations};
}

} // namespace tarn
