// The lead-byte rule of the game's character sets and the byte-class step every character-aware scan uses.
#pragma once

#include "platform/text/code_page.h"

namespace tarn {

// Which bytes open a double-byte character.
enum class LeadByteRule {
    ShiftJis, // 0x81..0x9F and 0xE0..0xFC
    AnyHigh,  // every byte from 0x81 (Korean and Chinese sets)
    None,     // single-byte Western set: every byte is a character of its own
};

// The rule of a "Game.dat" character-set index: 2, 3, 4 any high byte; 5 none; anything else Shift-JIS.
constexpr LeadByteRule LeadByteRuleForCharacterSet(int characterSet) {
    if (characterSet == 5) return LeadByteRule::None;
    if (characterSet >= 2 && characterSet <= 4) return LeadByteRule::AnyHigh;
    return LeadByteRule::ShiftJis;
}

// The same rule keyed by code page (each character set has its own code page).
constexpr LeadByteRule LeadByteRuleForCodePage(CodePage codePage) {
    switch (codePage) {
    case CodePage::Cp949:
    case CodePage::Cp950:
    case CodePage::Cp936:
        return LeadByteRule::AnyHigh;
    case CodePage::Cp1252:
        return LeadByteRule::None;
    case CodePage::Cp932:
        break;
    }
    return LeadByteRule::ShiftJis;
}

constexpr bool IsLeadByte(unsigned char byte, LeadByteRule rule) {
    switch (rule) {
    case LeadByteRule::None:
        return false;
    case LeadByteRule::AnyHigh:
        return byte >= 0x81;
    case LeadByteRule::ShiftJis:
        break;
    }
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may follow a lead byte, under every character set.
constexpr bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Byte classes of a left-to-right scan.
enum ByteClass { SingleByte = 0, LeadByte = 1, TrailByte = 2 };

// The class of `byte` given the class of the byte before it (SingleByte at the start of a scan).
// A lead byte followed by a byte that cannot trail leaves that byte a single byte.
constexpr int NextByteClass(int previousClass, unsigned char byte, LeadByteRule rule) {
    if (previousClass == SingleByte && IsLeadByte(byte, rule)) return LeadByte;
    if (previousClass == LeadByte && IsTrailByte(byte)) return TrailByte;
    if (previousClass == TrailByte) return IsLeadByte(byte, rule) ? LeadByte : SingleByte;
    return SingleByte;
}

} // namespace tarn
