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
    int32_t LoopStart(const CommandList& list, int32_t loopEnd) {
        const int32_t known = Known(loopStart_, list, loopEnd);
        return known != kUnknown ? known : Walk(loopStart_, list, loopEnd, -1);
    }
    // The last line before the next command after `from` at `from`'s indent (the list's last line when
    // there is none); `from` itself when the next command is at that indent.
    int32_t SkipEnd(const CommandList& list, int32_t from) {
        const int32_t known = Known(skipEnd_, list, from);
        return known != kUnknown ? known : Walk(skipEnd_, list, from, +1);
    }

private:
    static constexpr int32_t kUnknown = -2;
    // The kept answer for `line`, or kUnknown.
    int32_t Known(const std::vector<int32_t>& answers, const CommandList& list, int32_t line) const {
        if (!built_ || answers.size() != list.size() || line < 0 || static_cast<size_t>(line) >= answers.size())
            return kUnknown;
        return answers[static_cast<size_t>(line)];
    }
    void Fit(const CommandList& list);
    // The walk from `line` in `direction` (-1 up to the loop start, +1 down to the skip end), kept in
    // `answers`.
    int32_t Walk(std::vector<int32_t>& answers, const CommandList& list, int32_t line, int32_t direction);

    bool built_ = false;
    std::vector<int32_t> loopStart_; // per line
    std::vector<int32_t> skipEnd_;   // per line
};

} // namespace tarn
