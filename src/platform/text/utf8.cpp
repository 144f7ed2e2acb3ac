// UTF-8 decoding and encoding.
#include "platform/text/utf8.h"

namespace tarn {

// Only lead bytes that can start a shortest-form sequence are accepted: 0xC0, 0xC1 and 0xF5 upward
// are rejected at once. Each following byte must match 10xxxxxx.
size_t DecodeUtf8At(std::string_view text, size_t at, char32_t& codePoint) {
    if (at >= text.size()) return 0;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six payload bits: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
        value = (value << 6) | (byte(at + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest rejects overlong forms: E0 80 80 decodes to 0, which is below the three-byte
    // minimum of 0x800.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

std::vector<char32_t> DecodeUtf8(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    // Each invalid byte yields one U+FFFD, and decoding resumes at the next byte. The output
    // therefore never has more entries than the input has bytes, which matches the reserve.
    for (size_t i = 0; i < utf8.size();) {
        char32_t codePoint = 0;
        size_t length = DecodeUtf8At(utf8, i, codePoint);
        out.push_back(length ? codePoint : 0xFFFD);
        i += length ? length : 1;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace tarn
