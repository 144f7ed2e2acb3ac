// UTF-8 decoding and encoding for the kit's text edge (glyph lookup, font names, text entry).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Decodes UTF-8 into code points; an invalid or truncated sequence becomes U+FFFD and decoding
// goes on at the next byte.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

// Appends the UTF-8 form of `codePoint` (surrogates and values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace tarn
