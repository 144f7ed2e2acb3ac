// Escaping and folding of the player's stderr lines.
#include "platform/system/stderr_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text/utf8.h"

namespace tarn {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

std::mutex& StderrMutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

void WriteToStderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void FlushAtExit();

// Made once and never destroyed, so that the exit handler finds it whole whatever ran before it.
LineFolder& StderrFolder() {
    static LineFolder& folder = []() -> LineFolder& {
        LineFolder& made = *new LineFolder(WriteToStderr);
        std::atexit(FlushAtExit);
        return made;
    }();
    return folder;
}

// A thread that still writes at exit holds the lock: its count is lost rather than the exit held up.
void FlushAtExit() {
    std::unique_lock lock(StderrMutex(), std::try_to_lock);
    if (lock.owns_lock()) StderrFolder().Flush();
}

} // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8At(text, at, codePoint);
        if (length > 0 && codePoint >= 0x20 && (codePoint < 0x7F || codePoint > 0x9F)) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        // A control goes out as its bytes escaped (two for a C1 control); a byte that starts no character as itself.
        for (const size_t end = at + std::max<size_t>(length, 1); at < end; ++at)
            AppendEscaped(out, static_cast<unsigned char>(text[at]));
    }
    return out;
}

std::string OnOneLine(std::string_view text) {
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (!isBreak(text[at])) {
            out += text[at++];
            continue;
        }
        while (at < text.size() && isBreak(text[at]))
            ++at;
        if (!out.empty() && at < text.size()) out += " / ";
    }
    return out;
}

void LineFolder::Write(std::string_view line) {
    if (any_ && line == last_) {
        ++repeats_;
        return;
    }
    Flush();
    out_(EscapeForTerminal(line) + "\n");
    last_.assign(line);
    any_ = true;
}

void LineFolder::Flush() {
    if (repeats_ > 0)
        out_("(the line above repeated " + std::to_string(repeats_) +
             (repeats_ == 1 ? " more time)\n" : " more times)\n"));
    repeats_ = 0;
    any_ = false;
}

void WriteStderrLine(std::string_view line) {
    std::lock_guard lock(StderrMutex());
    StderrFolder().Write(line);
}

void FlushStderrLines() {
    std::lock_guard lock(StderrMutex());
    StderrFolder().Flush();
}

} // namespace tarn
