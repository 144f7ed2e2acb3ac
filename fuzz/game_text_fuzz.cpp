// Fuzzes the character-aware scans of game text and the splitting of game paths.
#include "data/character_set.h"
#include "platform/files/path_resolver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Input: character set, start index, pattern length, then pattern and text bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    tarn::SetCharacterSetIndex(data[0] % 7);
    int start = static_cast<int8_t>(data[1]);
    size_t patternLength = data[2] % 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string_view pattern = rest.substr(0, patternLength);
    std::string text(rest.substr(pattern.size()));

    int found = tarn::FindInText(text, pattern, start);
    size_t matched = pattern.substr(0, pattern.find('\0')).size(); // both end at a zero byte
    if (found >= 0 && (found < start || static_cast<size_t>(found) + matched > text.size())) std::abort();
    std::string copy = tarn::CopyWithoutMessageCodes(text);
    if (copy.size() > text.size()) std::abort();
    // Each call walks the text from its start, so asking at every index costs the square of the length:
    // the fuzz build asks at both ends and at some thirty indices between; the corpus replay at every one.
    const int length = static_cast<int>(text.size());
#ifdef TARN_FUZZ_BUILD
    const int step = std::max(1, length / 32);
#else
    const int step = 1;
#endif
    for (int i = -1; i <= length; i += (i < 8 || i >= length - 8) ? 1 : step) {
        int byteClass = tarn::ClassifyByte(text, i);
        if (byteClass < 0 || byteClass > 2) std::abort();
    }
    for (const char* p = text.c_str(); *p;) {
        const char* next = tarn::NextCharacter(p, true);
        if (next <= p || next > text.c_str() + text.size()) std::abort();
        p = next;
    }
    tarn::GamePathParts parts = tarn::SplitGamePath(text, tarn::CurrentLeadByteRule());
    for (const std::string& component : parts.components) {
        if (component.empty()) std::abort();
    }
    return 0;
}
