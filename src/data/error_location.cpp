// Error location texts built from the published script location.
#include "data/error_location.h"

#include <cstdarg>
#include <cstdio>

#include "data/translation.h"

namespace tarn {

std::string FormatWithInt(const char* format, int32_t value) {
    return FormatText(format, value);
}

// The arguments are formatted twice. The first pass on a copy only measures, since a va_list is
// used up once read. The second pass writes length+1 bytes, where the terminator lands in the
// string's own end slot. A length of 0 or below, from an empty result or an error, gives an empty
// string.
std::string FormatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.assign(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    return text;
}

std::string FormatErrorLocation() {
    // This copies the published location once, so all three fields come from the same moment.
    const ScriptLocation location = ErrorLocation;
    std::string text = Translate(kMsgLocationHead);
    if (location.eventId != -1) text += FormatWithInt(Translate(kMsgLocationMapEvent), location.eventId);
    if (location.commonId != -1) text += FormatWithInt(Translate(kMsgLocationCommonEvent), location.commonId);
    // The line is always appended, even when it is -1.
    text += FormatWithInt(Translate(kMsgLocationLine), location.line);
    return text;
}

std::string FormatErrorLocationSuffix() {
    const ScriptLocation location = ErrorLocation;
    std::string text = " -->[";
    // This piece is the only one not translated.
    if (location.eventId != -1) text += FormatWithInt("MapEv%d/", location.eventId);
    if (location.commonId != -1) text += FormatWithInt(Translate(kMsgLocationCommonPart), location.commonId);
    text += FormatWithInt(Translate(kMsgLocationLinePart), location.line);
    return text;
}

} // namespace tarn
