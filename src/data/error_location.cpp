// Error location texts built from the published script location.
#include "data/error_location.h"

#include <cstdio>

#include "data/translation.h"

namespace tarn {

std::string FormatWithInt(const char* format, int32_t value) {
    int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

std::string FormatErrorLocation() {
    const ScriptLocation location = ErrorLocation;
    std::string text = Translate(kMsgLocationHead);
    if (location.eventId != -1) text += FormatWithInt(Translate(kMsgLocationMapEvent), location.eventId);
    if (location.commonId != -1) text += FormatWithInt(Translate(kMsgLocationCommonEvent), location.commonId);
    text += FormatWithInt(Translate(kMsgLocationLine), location.line);
    return text;
}

std::string FormatErrorLocationSuffix() {
    const ScriptLocation location = ErrorLocation;
    std::string text = " -->[";
    if (location.eventId != -1) text += FormatWithInt("MapEv%d/", location.eventId);
    if (location.commonId != -1) text += FormatWithInt(Translate(kMsgLocationCommonPart), location.commonId);
    text += FormatWithInt(Translate(kMsgLocationLinePart), location.line);
    return text;
}

} // namespace tarn
