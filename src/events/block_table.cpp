// The block table: loop starts and skip ends walked once per line and kept.
#include "events/block_table.h"

namespace tarn {

void BlockTable::Fit(const CommandList& list) {
    if (built_ && loopStart_.size() == list.size()) return;
    // Capacity is kept from list to list, so a restarted script makes its table without allocating.
    loopStart_.assign(list.size(), kUnknown);
    skipEnd_.assign(list.size(), kUnknown);
    built_ = true;
}

int32_t BlockTable::WalkToLoopStart(const CommandList& list, int32_t loopEnd) {
    Fit(list);
    if (loopEnd < 0 || static_cast<size_t>(loopEnd) >= list.size()) return kNone;
    int32_t& start = loopStart_[static_cast<size_t>(loopEnd)];
    if (start == kUnknown) {
        const uint8_t indent = list[static_cast<size_t>(loopEnd)].indent;
        start = kNone;
        for (int32_t l = loopEnd - 1; l >= 0; --l) {
            if (list[static_cast<size_t>(l)].indent == indent) {
                start = l;
                break;
            }
        }
    }
    return start;
}

int32_t BlockTable::WalkToSkipEnd(const CommandList& list, int32_t from) {
    Fit(list);
    if (from < 0 || static_cast<size_t>(from) >= list.size()) return from;
    int32_t& end = skipEnd_[static_cast<size_t>(from)];
    if (end == kUnknown) {
        const uint8_t indent = list[static_cast<size_t>(from)].indent;
        int32_t l = from;
        while (static_cast<size_t>(l) + 1 < list.size() && list[static_cast<size_t>(l) + 1].indent != indent)
            ++l;
        end = l;
    }
    return end;
}

} // namespace tarn
