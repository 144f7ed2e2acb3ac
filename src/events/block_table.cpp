// The block table: loop starts and skip ends walked once per line and kept.
#include "events/block_table.h"

namespace tarn {

namespace {

// The nearest line from `from` in `direction` (-1 up, +1 down) at `from`'s indent, or kNone.
int32_t NearestAtIndent(const CommandList& list, int32_t from, int32_t direction) {
    const uint8_t indent = list[static_cast<size_t>(from)].indent;
    const int32_t size = static_cast<int32_t>(list.size());
    for (int32_t l = from + direction; l >= 0 && l < size; l += direction)
        if (list[static_cast<size_t>(l)].indent == indent) return l;
    return BlockTable::kNone;
}

} // namespace

void BlockTable::Fit(const CommandList& list) {
    if (built_ && loopStart_.size() == list.size()) return;
    // Capacity is kept from list to list, so a restarted script makes its table without allocating.
    loopStart_.assign(list.size(), kUnknown);
    skipEnd_.assign(list.size(), kUnknown);
    built_ = true;
}

int32_t BlockTable::Walk(std::vector<int32_t>& answers, const CommandList& list, int32_t line, int32_t direction) {
    Fit(list);
    const bool up = direction < 0;
    if (line < 0 || static_cast<size_t>(line) >= list.size()) return up ? kNone : line;
    int32_t& answer = answers[static_cast<size_t>(line)];
    if (answer == kUnknown) {
        const int32_t nearest = NearestAtIndent(list, line, direction);
        // Down, the skip ends on the line before the next one at the indent, or on the list's last line.
        answer = up ? nearest : (nearest == kNone ? static_cast<int32_t>(list.size()) - 1 : nearest - 1);
    }
    return answer;
}

} // namespace tarn
