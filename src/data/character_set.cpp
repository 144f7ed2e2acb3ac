// Character-set stepping, byte classes, the control-sequence-aware search and copy.
#include "data/character_set.h"

#include "platform/text/code_page.h"

namespace tarn {

int CharacterSetIndex = 1;

namespace {

constexpr char kControlSequenceStart = 0x01;

// Game text ends at its first zero byte.
std::string_view UpToTerminator(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Walks text from `start` with the byte-class state machine, skipping control sequences met outside a
// double-byte character when `skipCodes`; calls visit(index, class) for every other byte until it
// returns true. Returns the index at which it stopped, or npos.
template <typename Visit> size_t WalkCharacters(std::string_view text, size_t start, bool skipCodes, Visit visit) {
    LeadByteRule rule = CurrentLeadByteRule();
    int state = SingleByte;
    for (size_t i = start; i < text.size();) {
        if (skipCodes && text[i] == kControlSequenceStart && state != LeadByte) {
            i += ControlSequenceLength(text, i);
            continue;
        }
        state = NextByteClass(state, static_cast<unsigned char>(text[i]), rule);
        if (visit(i, state)) return i;
        ++i;
    }
    return std::string_view::npos;
}

} // namespace

size_t ControlSequenceLength(std::string_view text, size_t i) {
    size_t left = text.size() - i;
    if (left < 2) return left;
    int length = static_cast<signed char>(text[i + 1]) + 1;
    if (length < 1) length = 1;
    return static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
}

void SetCharacterSetIndex(int index) {
    CharacterSetIndex = index;
    SetGameCodePage(CodePageForCharacterSet(index));
}

const char* NextCharacter(const char* p, bool wholeCharacters) {
    if (wholeCharacters && IsLeadByte(static_cast<unsigned char>(*p), CurrentLeadByteRule())) ++p;
    if (*p != '\0') ++p;
    return p;
}

int ClassifyByte(std::string_view text, int index) {
    text = UpToTerminator(text);
    if (index < 0 || static_cast<size_t>(index) >= text.size()) return SingleByte;
    LeadByteRule rule = CurrentLeadByteRule();
    int state = SingleByte;
    for (int i = 0; i <= index; ++i)
        state = NextByteClass(state, static_cast<unsigned char>(text[i]), rule);
    return state;
}

int FindInText(std::string_view text, std::string_view pattern, int start) {
    text = UpToTerminator(text);
    pattern = UpToTerminator(pattern);
    // A start before the text finds nothing (the original would read before its buffer).
    if (pattern.empty() || start < 0 || static_cast<size_t>(start) > text.size()) return -1;
    if (pattern.size() >= 4) {
        size_t found = text.find(pattern, static_cast<size_t>(start));
        return found == std::string_view::npos ? -1 : static_cast<int>(found);
    }
    bool skipCodes = pattern[0] != kControlSequenceStart;
    size_t found = WalkCharacters(text, static_cast<size_t>(start), skipCodes, [&](size_t i, int state) {
        if (pattern.size() == 1) return state == SingleByte && text[i] == pattern[0];
        return state != TrailByte && i + pattern.size() <= text.size() && text.substr(i, pattern.size()) == pattern;
    });
    return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

std::string CopyWithoutMessageCodes(std::string_view text) {
    text = UpToTerminator(text);
    std::string copy;
    copy.reserve(text.size());
    WalkCharacters(text, 0, true, [&](size_t i, int) {
        copy += text[i];
        return false;
    });
    return copy;
}

} // namespace tarn
