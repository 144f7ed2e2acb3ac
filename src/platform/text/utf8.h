// UTF-8 decoding and encoding for the kit's text edge (glyph lookup, font and file names, text entry).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Decodes the sequence at text[at]; returns its length, or 0 when it is not valid UTF-8 (a bad or
// truncated sequence, an overlong form, a surrogate, a value above U+10FFFF). ASCII has length 1.
size_t DecodeUtf8At(std::string_view text, size_t at, char32_t& codePoint);

// Decodes UTF-8 into code points; an invalid sequence becomes U+FFFD and decoding goes on at the
// next byte.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

// Appends the UTF-8 form of `codePoint` (surrogates and values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace tarn
