// Formatting and drawing of the test-play screens' texts.
#include "tools/tool_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/text/font.h"

namespace tarn {

std::string FormatWith64(const char* format, ...) {
    // The original's 64-bit conversion, in the form our printf knows.
    std::string portable = format;
    // Each search resumes at the replacement, which no longer matches, so "%I64d/%I64d" becomes
    // "%lld/%lld" in two passes.
    for (size_t at = portable.find("%I64d"); at != std::string::npos; at = portable.find("%I64d", at))
        portable.replace(at, 5, "%lld");
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The sizing pass uses a copy, because a va_list that vsnprintf has used cannot be read again;
    // the original list feeds the second pass.
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(nullptr, 0, portable.c_str(), copy);
    va_end(copy);
    std::string text;
    // A result of 0 (empty output) or below 0 (format error) returns an empty string.
    if (needed > 0) {
        // One extra byte holds the terminator that vsnprintf writes; it is trimmed afterwards.
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), portable.c_str(), arguments);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(arguments);
    return text;
}

void DrawToolText(std::vector<DrawnText>* log, int x, int y, uint32_t colour, const std::string& text) {
    FontDrawDefaultText(x, y, text, colour);
    if (log) log->push_back({x, y, colour, text});
}

} // namespace tarn
