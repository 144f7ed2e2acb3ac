// Name case folding: ASCII inline, other code points through the C.UTF-8 locale's lower-case mapping.
#include "platform/files/name_folding.h"

#include "platform/text/utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace tarn {

namespace {

// A locale used only for towlower_l, so the process locale never matters.
locale_t FoldingLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return locale;
}

} // namespace

std::string FoldNameCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        char32_t codePoint;
        size_t length = DecodeUtf8At(name, i, codePoint);
        if (length == 0) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        wint_t lower = towlower_l(static_cast<wint_t>(codePoint), FoldingLocale());
        AppendUtf8(out, static_cast<char32_t>(lower));
        i += length;
    }
    return out;
}

} // namespace tarn
