// iconv-backed code-page conversion; one cached descriptor per direction, code page and thread.
#include "platform/text/code_page.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iconv.h>

namespace tarn {

namespace {

std::atomic<CodePage> gGameCodePage{CodePage::Cp932};

// iconv descriptors are not thread-safe; each thread keeps its own.
struct Converters {
    iconv_t toUtf8[kCodePageCount];
    iconv_t fromUtf8[kCodePageCount];
    Converters() {
        for (int i = 0; i < kCodePageCount; ++i) toUtf8[i] = fromUtf8[i] = reinterpret_cast<iconv_t>(-1);
    }
    ~Converters() {
        for (int i = 0; i < kCodePageCount; ++i) {
            if (toUtf8[i] != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf8[i]);
            if (fromUtf8[i] != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf8[i]);
        }
    }
};

iconv_t Descriptor(CodePage codePage, bool toUtf8) {
    thread_local Converters converters;
    int index = static_cast<int>(codePage);
    iconv_t& slot = toUtf8 ? converters.toUtf8[index] : converters.fromUtf8[index];
    if (slot == reinterpret_cast<iconv_t>(-1)) {
        slot = toUtf8 ? iconv_open("UTF-8", CodePageName(codePage)) : iconv_open(CodePageName(codePage), "UTF-8");
    } else {
        iconv(slot, nullptr, nullptr, nullptr, nullptr); // reset shift state
    }
    return slot;
}

// Length of the UTF-8 sequence starting at s[0], or 1 for an invalid lead byte.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Runs iconv over the input. At an invalid or unconvertible sequence `onBad` is handed what is left of the input and
// answers how many bytes the sequence takes; it may append to the output. The converter may have taken the bad
// sequence whole (CP949 takes A2 E8 so), leaving less than that or nothing: the text ends there. The skip is clamped
// here, for every caller, so that no step passes the end.
template <typename OnBad>
void Convert(iconv_t cd, std::string_view input, std::string& out, OnBad onBad) {
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip what cannot be converted, at least one byte so that the loop moves on.
        const size_t skip = std::max<size_t>(onBad(std::string_view(in, inLeft)), 1);
        if (skip >= inLeft) break; // nothing left, or less than the step: the text ends here
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace

CodePage CodePageForCharacterSet(int characterSet) {
    switch (characterSet) {
    case 2: return CodePage::Cp949;
    case 3: return CodePage::Cp950;
    case 4: return CodePage::Cp936;
    case 5: return CodePage::Cp1252;
    default: return CodePage::Cp932;
    }
}

const char* CodePageName(CodePage codePage) {
    switch (codePage) {
    case CodePage::Cp949: return "CP949";
    case CodePage::Cp950: return "CP950";
    case CodePage::Cp936: return "CP936";
    case CodePage::Cp1252: return "CP1252";
    case CodePage::Cp932: break;
    }
    return "CP932";
}

CodePage GameCodePage() { return gGameCodePage.load(std::memory_order_relaxed); }

void SetGameCodePage(CodePage codePage) { gGameCodePage.store(codePage, std::memory_order_relaxed); }

bool TryCodePageToUtf8(std::string_view bytes, CodePage codePage, std::string& out) {
    out.clear();
    bool valid = true;
    Convert(Descriptor(codePage, true), bytes, out, [&](std::string_view) {
        valid = false;
        return size_t{1};
    });
    return valid;
}

std::string CodePageToUtf8(std::string_view bytes, CodePage codePage) {
    std::string out;
    Convert(Descriptor(codePage, true), bytes, out, [&](std::string_view) {
        out += "\xEF\xBF\xBD";
        return size_t{1};
    });
    return out;
}

std::string Utf8ToCodePage(std::string_view utf8, CodePage codePage, bool* lossy, char replacement) {
    std::string out;
    bool dropped = false;
    Convert(Descriptor(codePage, false), utf8, out, [&](std::string_view rest) {
        dropped = true;
        if (replacement != 0) out += replacement;
        return rest.empty() ? size_t{0} : Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
    });
    if (lossy) *lossy = dropped;
    return out;
}

} // namespace tarn
