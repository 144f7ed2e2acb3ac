// The block table of a command list: where the plain path's loop ends go back to and where its skipped blocks end.
#pragma once

#include <cstdint>
#include <vector>

#include "data/event_command.h"

namespace tarn {

// The answers of two walks by indent that the plain path makes again and again over the same lines,
// kept per line once walked: the loop command that a loop end goes back to, and the last line of the
// block that a marker skips. Both depend on the list alone. A table belongs to the list it is first
// asked about: its owner clears it whenever it starts another list or the list is replaced; a list of
// another length is taken as another list.
class BlockTable {
public:
    static constexpr int32_t kNone = -1;

    void Clear() { built_ = false; }
    // The nearest line above `loopEnd` at its indent (its loop command), or kNone.
    int32_t LoopStart(const CommandList& list, int32_t loopEnd);
    // The last line before the next command after `from` at `from`'s indent (the list's last line when
    // there is none); `from` itself when the next command is at that indent.
    int32_t SkipEnd(const CommandList& list, int32_t from);

private:
    static constexpr int32_t kUnknown = -2;
    void Fit(const CommandList& list);

    bool built_ = false;
    std::vector<int32_t> loopStart_; // per line
    std::vector<int32_t> skipEnd_;   // per line
};

} // namespace tarn
