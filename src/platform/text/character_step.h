// The byte length of one character of game text, by the lead-byte rule of its code page.
#pragma once

#include "platform/text/lead_byte.h"

#include <cstddef>
#include <string_view>

namespace tarn {

// 2 for a lead byte followed by a byte that can trail it, else 1 (also at the end of the text).
inline size_t CharacterLength(std::string_view text, size_t at, LeadByteRule rule) {
    if (at + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[at]), rule) &&
        IsTrailByte(static_cast<unsigned char>(text[at + 1])))
        return 2;
    return 1;
}

} // namespace tarn
