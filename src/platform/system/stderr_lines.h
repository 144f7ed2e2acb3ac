// The player's one writer of diagnostic lines on stderr: bytes that could drive a terminal escaped, a line
// repeated in a row folded into one with a count.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarn {

// `text` with every byte that could drive a terminal written as "\xNN" (lower-case hex): the C0 controls and DEL,
// the C1 controls U+0080..U+009F in UTF-8, and every byte that is not part of a well-formed UTF-8 character (a
// terminal in an 8-bit mode reads a lone 0x9B as a control sequence). Everything else stays as it is.
std::string EscapeForTerminal(std::string_view text);

// `text` on one line: each run of CR and LF inside it becomes " / ", and runs at either end are dropped.
std::string OnOneLine(std::string_view text);

// Folds the lines written to one output. A line equal to the one just written is not written again but counted;
// the count goes out as a line of its own, "(the line above repeated N more times)", just before the next
// different line, or at Flush. Each line is escaped (EscapeForTerminal) and written with its line end in one call
// of `out`. Not thread-safe by itself.
class LineFolder {
public:
    explicit LineFolder(std::function<void(std::string_view)> out) : out_(std::move(out)) {}
    void Write(std::string_view line);
    // Writes the count of an open run of repeats, and closes the run: the next line is written even when it is the
    // same again.
    void Flush();

private:
    std::function<void(std::string_view)> out_;
    std::string last_;
    bool any_ = false;
    size_t repeats_ = 0;
};

// Writes `line` (without its line end) on stderr through the process's one LineFolder, from any thread. The count
// of a run of repeats still open goes out at the next different line, at FlushStderrLines and when the process
// exits through `exit` (or a return from main).
void WriteStderrLine(std::string_view line);
void FlushStderrLines();

} // namespace tarn
