// Widening, stripping and unescaping of the control sequences inside expanded text.
#include "presentation/stored_byte_codes.h"

#include <algorithm>

namespace tarn {

namespace {

// Stored op -> (length, op) of the current form.
struct WideForm {
    unsigned char storedOp, length, op;
};

constexpr WideForm kWideForms[] = {
    {0x01, 2, 0x01}, {0x02, 6, 0x02}, {0x11, 4, 0x11}, {0x03, 5, 0x03}, {0x04, 5, 0x04}, {0x05, 2, 0x05},
    {0x06, 2, 0x06}, {0x07, 3, 0x07}, {0x09, 2, 0x09}, {0x20, 2, 0x20}, {0x0B, 2, 0x0B}, {0x0C, 6, 0x0C},
    {0x0E, 2, 0x0E}, {0x0F, 2, 0x0F}, {0x10, 2, 0x10}, {0x12, 4, 0x12}, {0x13, 2, 0x13}, {0x14, 2, 0x14},
    {0x15, 2, 0x15}, {0x16, 5, 0x16}, {0x17, 2, 0x17}, {0x18, 5, 0x18}, {0x19, 5, 0x19}, {0x1A, 2, 0x1A},
    {0x1B, 2, 0x1B}, {0x1D, 5, 0x1D}, {0x1E, 5, 0x1E}, {0x1F, 2, 0x01},
};

// The source codes of the argument-free sequences (length byte 2).
const char* RestoredCode(unsigned char op) {
    switch (op) {
    case 1:
    case 28:
        return "\\";
    case 5:
        return "\\E";
    case 6:
        return "\\N";
    case 9:
        return "\\r[";
    case 11:
        return "\\<";
    case 14:
        return "\\.";
    case 15:
        return "\\!";
    case 16:
        return "\\^";
    case 19:
        return "<L>";
    case 20:
        return "<C>";
    case 21:
        return "<R>";
    case 23:
        return "\\img[";
    case 26:
        return "\\A+";
    case 27:
        return "\\A-";
    case 32:
        return "\\>";
    default:
        return nullptr;
    }
}

bool IsRemovedOp(unsigned char op) {
    return op == 3 || op == 4 || op == 22 || op == 24 || op == 25 || op == 29 || op == 30;
}

} // namespace

std::string WidenMessageCodes(std::string text) {
    if (text.find('\x01') == std::string::npos) return text;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\x01' || i + 1 >= text.size()) continue;
        const unsigned char stored = static_cast<unsigned char>(text[i + 1]);
        for (const WideForm& form : kWideForms)
            if (form.storedOp == stored) {
                text[i + 1] = static_cast<char>(form.op);
                text.insert(i + 1, 1, static_cast<char>(form.length));
                i += form.length;
                break;
            }
    }
    return text;
}

std::string StripMessageCodes(std::string text) {
    // A 01 02 sequence whose op has no source code stays, and the search goes on after it, so the loop
    // always ends: every pass either removes a 0x01 or moves the search on.
    size_t from = 0;
    for (;;) {
        const size_t p = text.find("\x01\x02", from);
        if (p != std::string::npos) {
            const char* code = p + 2 < text.size() ? RestoredCode(static_cast<unsigned char>(text[p + 2])) : nullptr;
            if (code) {
                text.replace(p, 3, code);
                from = p;
            } else {
                from = p + 2;
            }
            continue;
        }
        const size_t q = text.find("\x01\x05");
        // Only the first 01 05 sequence is looked at: one with another op ends the stripping.
        if (q == std::string::npos || q + 2 >= text.size() || !IsRemovedOp(static_cast<unsigned char>(text[q + 2])))
            return text;
        text.erase(q, std::min<size_t>(6, text.size() - q));
        from = 0;
    }
}

std::string StripMessageCodesToLine(std::string text) {
    text = StripMessageCodes(std::move(text));
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string UnescapeBackslashCode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\x01\x02\x01") == 0) {
            out += '\\';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace tarn
