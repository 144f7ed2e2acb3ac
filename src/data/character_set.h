// Character-set stepping over game text: the lead-byte rule in force, stepping, byte classes, search and copy.
#pragma once

#include "platform/text/lead_byte.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// The character-set byte of "Game.dat" (1 until it is loaded); selects the lead-byte rule of every
// character-aware scan. Set it through SetCharacterSetIndex so that the game's code page follows.
extern int CharacterSetIndex;
void SetCharacterSetIndex(int index);
inline LeadByteRule CurrentLeadByteRule() {
    return LeadByteRuleForCharacterSet(CharacterSetIndex);
}

// The character after the one at `p` in zero-terminated text. With `wholeCharacters` a lead byte and the
// byte after it are one character (the trail byte is not checked); the terminator is never stepped over.
const char* NextCharacter(const char* p, bool wholeCharacters);

// The class (SingleByte, LeadByte, TrailByte) of the byte at `index`, scanning from the start of the
// text; 0 for an index at or past the end (a zero byte ends the text).
int ClassifyByte(std::string_view text, int index);

// The index of the first match of `pattern` at or after `start`, or -1. Patterns of one to three bytes
// match only at character starts (a one-byte pattern never matches a trail byte), and the internal
// control sequences of message text (0x01, count) are skipped unless the pattern itself begins with 0x01;
// longer patterns are plain byte searches.
int FindInText(std::string_view text, std::string_view pattern, int start);

// Length of the internal control sequence at text[i] (0x01, then a signed count n: n + 1 bytes in all),
// cut at the end of the text and at least the 0x01 itself, so a scan always advances.
size_t ControlSequenceLength(std::string_view text, size_t i);

// The text without its internal control sequences.
std::string CopyWithoutMessageCodes(std::string_view text);

} // namespace tarn
