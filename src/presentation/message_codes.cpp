// The message-text tokenizer, the control-sequence digit codec and the expansion of source texts.
#include "presentation/message_codes.h"

#include <algorithm>
#include <climits>

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "presentation/stored_byte_codes.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The rest of a form after the backslash's letter: it counts only when all of it lies inside the text.
bool FormFollows(std::string_view text, size_t at, std::string_view form) {
    // The whole form must fit before the comparison, so a code cut off at the end of the text
    // never matches.
    if (at + form.size() > text.size()) return false;
    return text.compare(at, form.size(), form) == 0;
}

// The token of a backslash code at `i`, or 0 for none, and how far the scan moves past the backslash.
int32_t BackslashToken(std::string_view text, size_t i, size_t& extra) {
    // Only a double backslash consumes its second character, so that second backslash is not read
    // again as the start of another code.
    extra = 0;
    // A backslash as the text's last byte reads '\0' and so falls to the lone-backslash token.
    const char c = i + 1 < text.size() ? text[i + 1] : '\0';
    const size_t rest = i + 2;
    auto follows = [&](std::string_view form) { return FormFollows(text, rest, form); };
    switch (c) {
    case '\\':
        extra = 1;
        return kTokenDoubleBackslash;
    case '!':
        return kTokenKeyWait;
    case '.':
        return kTokenPause;
    case '<':
        return kTokenInstantOff;
    case '>':
        return kTokenInstantOn;
    case 'E':
        return kTokenEdgeOn;
    case 'N':
        return kTokenEdgeOff;
    case '^':
        return kTokenAutoClose;
    case '-':
        return follows("[") ? kTokenLetterSpacing : 0;
    case 'A':
        if (follows("+")) return kTokenAntiAliasOn;
        return follows("-") ? kTokenAntiAliasOff : 0;
    case 'a':
        if (follows("x[")) return kTokenPenX;
        return follows("y[") ? kTokenPenY : 0;
    case 'c':
        if (follows("self[")) return kTokenCommonSelf;
        if (follows("[")) return kTokenColour;
        return follows("db[") ? kTokenVariableDb : 0;
    case 'f':
        if (follows("[")) return kTokenFontSize;
        return follows("ont[") ? kTokenFont : 0;
    case 'i':
        if (follows("[")) return kTokenIcon;
        return follows("mg[") ? kTokenImage : 0;
    case 'm':
        if (follows("[")) return kTokenLineHeight;
        if (follows("x[")) return kTokenPenMoveX;
        return follows("y[") ? kTokenPenMoveY : 0;
    case 'r':
        return follows("[") ? kTokenRuby : 0;
    case 's':
        if (follows("[")) return kTokenStringVariable;
        if (follows("db[")) return kTokenSystemDb;
        if (follows("elf[")) return kTokenSelf;
        if (follows("p[")) return kTokenSpeed;
        if (follows("pace[")) return kTokenLineSpacing;
        if (follows("ys[")) return kTokenSystemValue;
        return follows("ysS[") ? kTokenSystemString : 0;
    case 'u':
        return follows("db[") ? kTokenUserDb : 0;
    case 'v':
        // A bare "\v[" ending the text is not a code, because two characters must follow the 'v'.
        if (i + 3 >= text.size()) return 0;
        // A digit form like "\v3[" gives token 13, one of the spare variable sets.
        if (text[i + 2] >= '1' && text[i + 2] <= '9' && text[i + 3] == '[') return kTokenVariable + (text[i + 2] - '0');
        return text[i + 2] == '[' ? kTokenVariable : 0;
    // Any other character after the backslash makes a lone backslash, and only the backslash
    // itself is replaced later.
    default:
        return kTokenLoneBackslash;
    }
}

bool IsValueToken(int32_t token) {
    // The range 10 .. 52 takes in the spare variable sets 11 .. 19 and the three database codes.
    return token >= kTokenVariable && token <= kTokenSystemDb;
}

} // namespace

void TokenizeMessageCodes(std::string_view text, std::vector<int32_t>& tokens, std::vector<int32_t>& positions,
                          bool valuesOnly) {
    // The lead-byte rule is read once for the whole scan.
    const LeadByteRule rule = CurrentLeadByteRule();
    const size_t n = text.size();
    auto record = [&](int32_t token, size_t at) {
        if (valuesOnly && !IsValueToken(token)) return;
        tokens.push_back(token);
        positions.push_back(static_cast<int32_t>(at));
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0x01) {
            // A sequence already laid out: its signed length byte passes over it. A length below 0 would
            // stall or move the scan back, so the scan always moves on by at least the 0x01 itself.
            const int length = i + 1 < n ? static_cast<signed char>(text[i + 1]) : 0;
            i += static_cast<size_t>(std::max(length + 1, 1));
        } else if (b == 0x0D) {
            record(kTokenCarriageReturn, i);
            ++i;
        } else if (b == '<') {
            // Only "<L>", "<C>" and "<R>" are codes, recorded at their '<'. The skip of 2 here
            // plus the step below passes all three characters.
            if (i + 2 < n && text[i + 2] == '>') {
                const char c = text[i + 1];
                const int32_t token = c == 'L'   ? kTokenAlignLeft
                                      : c == 'C' ? kTokenAlignCentre
                                      : c == 'R' ? kTokenAlignRight
                                                 : 0;
                if (token) {
                    record(token, i);
                    i += 2;
                }
            }
            ++i;
        } else if (b == '\\') {
            size_t extra = 0;
            if (const int32_t token = BackslashToken(text, i, extra)) record(token, i);
            // The scan moves past the backslash alone, so the letters and bracket after it are
            // scanned as ordinary text. A code nested in another's brackets, as in "\v[\v[1]]", is
            // therefore recorded as well.
            i += 1 + extra;
        } else {
            // A lead byte takes its trail byte with it, so a trail byte equal to '\\' or '<' is
            // never read as a code.
            i += IsLeadByte(b, rule) ? 2 : 1;
        }
    }
}

// For value 5000 and count 3, the divisor starts at 4096. The digits are 1, 14 and 8, stored as
// bytes 15, 28 and 22, since 1 × 4096 + 14 × 64 + 8 = 5000.
void AppendCodeDigits(std::string& out, int32_t value, int count) {
    int32_t divisor = 1;
    for (int k = 1; k < count; ++k)
        divisor *= 64;
    out += static_cast<char>(value / divisor + kDigitBias);
    for (int k = 1; k < count; ++k) {
        value %= divisor;
        divisor /= 64;
        out += static_cast<char>(value / divisor + kDigitBias);
    }
}

int32_t ReadCodeDigits(std::string_view text, size_t at, int count) {
    int32_t value = 0;
    // This inverts AppendCodeDigits: bytes 15, 28 and 22 give ((1 × 64) + 14) × 64 + 8 = 5000.
    // Nothing here checks the bounds.
    for (int k = 0; k < count; ++k)
        value = value * 64 + (static_cast<unsigned char>(text[at + static_cast<size_t>(k)]) - kDigitBias);
    return value;
}

int32_t ReadDecimal(std::string_view text, size_t at) {
    size_t i = at;
    // Blanks are the space and '\t' through '\r'. An `at` past the end makes every loop skip, so
    // the result is 0.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1; // saturates, as the reads must
    }
    if (negative) value = -value;
    // Saturating at 2^31 lets "-2147483648" read exactly INT32_MIN, while "2147483648" clamps to
    // INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

namespace {

// One expansion: the text being rewritten and what the handlers need of the caller.
class Expansion {
public:
    // The expansion edits the caller's string in place, so every position given to Handle must
    // refer to the text as it stands at that moment.
    Expansion(std::string& text, int32_t eventId, int32_t commonId, int32_t mapId)
        : text_(text), eventId_(eventId), commonId_(commonId), mapId_(mapId) {}

    // Handles one token at `p`; true when it inserted a database string (one more pass is due).
    bool Handle(int32_t token, size_t p);

private:
    // The closing bracket of the code at p; when it is missing the code's message is reported and only
    // the first two characters count as the code.
    size_t Bracket(size_t p, const char* missingMessage, bool& found) {
        // The first ']' at or after p counts, even if it belongs to a later code.
        const size_t at = text_.find(']', p);
        found = at != std::string::npos;
        if (found) return at;
        ReportError(Translate(missingMessage), FormatErrorLocation(), "");
        // With no bracket, the end is p + 1, so Replace covers only the backslash and the next
        // character.
        return p + 1;
    }
    // `end` is inclusive, so the closing bracket is replaced too.
    void Replace(size_t p, size_t end, const std::string& with) { text_.replace(p, end - p + 1, with); }

    // Ids leave 32 bits only through a hostile number: reported as the store reports a bad id, and
    // nothing is read.
    bool FitsId(int64_t id) {
        if (id >= INT32_MIN && id <= INT32_MAX) return true;
        ReportError(FormatWithInt(Translate(kMsgVariableCallIdInvalid), id > 0 ? INT32_MAX : INT32_MIN),
                    FormatErrorLocation(), "");
        return false;
    }
    // A rejected id inserts nothing. mapOverride is handed to the store's read as its last
    // argument.
    std::string IntValue(int64_t id, int32_t mapOverride = kNoMapOverride) {
        if (!FitsId(id)) return {};
        return IntToText(CurrentRuntime().variableStore.ReadInt(static_cast<int32_t>(id), 0, nullptr, mapOverride));
    }
    std::string StringValue(int64_t id) {
        if (!FitsId(id)) return {};
        return CurrentRuntime().variableStore.ReadString(static_cast<int32_t>(id));
    }
    bool DatabaseCode(int32_t token, size_t p);

    std::string& text_;
    int32_t eventId_, commonId_, mapId_;
};

// The first listed byte is the length that the tokenizer skips by. It always equals the sequence's
// size minus one: {2, op} gives 3 bytes in all.
std::string Sequence(std::initializer_list<int> bytes) {
    std::string out;
    out += '\x01';
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// For colour, {6, 2}, three digits and a closing 0x01 make 7 bytes, matching length 6. Every
// length passed here follows the same rule.
std::string NumberSequence(int op, int length, int32_t value, int digits, bool closing) {
    std::string out = Sequence({length, op});
    AppendCodeDigits(out, value, digits);
    if (closing) out += '\x01';
    return out;
}

struct NumericCode {
    int32_t token;
    // "\font[" gives 6 and "\sp[" gives 4; in each case the offset points just past the '['.
    size_t numberOffset; // from the backslash to the first character of the number
    const char* missingMessage;
};

constexpr NumericCode kNumericCodes[] = {
    {kTokenColour, 3, kMsgCodeColourBracketMissing},
    {kTokenFont, 6, kMsgCodeFontBracketMissing},
    {kTokenFontSize, 3, kMsgCodeFontSizeBracketMissing},
    {kTokenLineHeight, 3, kMsgCodeMarginBracketMissing},
    {kTokenLetterSpacing, 3, kMsgCodeSpacingBracketMissing},
    {kTokenSpeed, 4, kMsgCodeSpBracketMissing},
    {kTokenLineSpacing, 7, kMsgCodeSpaceBracketMissing},
    {kTokenIcon, 3, kMsgCodeIconBracketMissing},
    {kTokenPenMoveX, 4, kMsgCodeMoveXBracketMissing},
    {kTokenPenMoveY, 4, kMsgCodeMoveYBracketMissing},
    {kTokenPenX, 4, kMsgCodeAbsoluteXBracketMissing},
    {kTokenPenY, 4, kMsgCodeAbsoluteYBracketMissing},
    {kTokenVariable, 3, kMsgCodeVariableBracketMissing},
    {kTokenStringVariable, 3, kMsgCodeStringBracketMissing},
    {kTokenSelf, 6, kMsgCodeSelfBracketMissing},
    {kTokenCommonSelf, 7, kMsgCodeCommonSelfBracketMissing},
    {kTokenSystemValue, 5, kMsgCodeSystemBracketMissing},
    {kTokenSystemString, 6, kMsgCodeSystemStringBracketMissing},
};

const NumericCode* FindNumericCode(int32_t token) {
    if (token > kTokenVariable && token < kTokenVariable + 10) {
        // This serves "\v1[" .. "\v9[" with offset 4. Handle reads only its offset and message;
        // the token used stays the caller's own.
        static constexpr NumericCode spare{11, 4, kMsgCodeVariableRefBracketMissing};
        return &spare;
    }
    for (const NumericCode& code : kNumericCodes)
        if (code.token == token) return &code;
    return nullptr;
}

// The fixed sequences of the argument-free codes: token, characters replaced, op.
struct PlainCode {
    int32_t token;
    // The count of source characters replaced. A lone backslash replaces 1, so the next character
    // stays as text; "\img[" and "\r[" include their '['.
    size_t width;
    int op;
};

constexpr PlainCode kPlainCodes[] = {
    {kTokenDoubleBackslash, 2, 1}, {kTokenLoneBackslash, 1, 1}, {kTokenEdgeOn, 2, 5},
    {kTokenEdgeOff, 2, 6},         {kTokenRuby, 3, 9},          {kTokenInstantOn, 2, 32},
    {kTokenInstantOff, 2, 11},     {kTokenPause, 2, 14},        {kTokenKeyWait, 2, 15},
    {kTokenAutoClose, 2, 16},      {kTokenAlignLeft, 3, 19},    {kTokenAlignCentre, 3, 20},
    {kTokenAlignRight, 3, 21},     {kTokenImage, 5, 23},        {kTokenAntiAliasOn, 3, 26},
    {kTokenAntiAliasOff, 3, 27},
};

bool Expansion::DatabaseCode(int32_t token, size_t p) {
    bool found = false;
    // When the bracket is missing, the code stays as typed and no pass is asked.
    const size_t end = Bracket(p, kMsgCodeDbBracketMissing, found);
    if (!found) return false;
    // The user, variable and system databases are kinds 0, 1 and 3.
    const int32_t kind = token == kTokenUserDb ? 0 : token == kTokenVariableDb ? 1 : 3;
    const size_t open = p + 5;
    const int32_t type = ReadDecimal(text_, open);
    const size_t colon1 = text_.find(':', open);
    // A colon counts only before the closing bracket, so a colon in later text is ignored.
    const bool hasData = colon1 != std::string::npos && colon1 < end;
    const size_t colon2 = hasData ? text_.find(':', colon1 + 1) : std::string::npos;
    const bool hasItem = colon2 != std::string::npos && colon2 < end;
    RuntimeLinks& links = CurrentRuntime().links;
    Database* database = kind == 0 ? links.DataBase : kind == 1 ? links.CDataBase : links.SysDataBase;
    std::string value;
    bool inserted = false;
    if (hasItem) {
        const int32_t data = ReadDecimal(text_, colon1 + 1);
        const int32_t item = ReadDecimal(text_, colon2 + 1);
        const int64_t id =
            1000000000LL + int64_t{kind} * 100000000 + int64_t{type} * 1000000 + int64_t{data} * 100 + int64_t{item};
        if (FitsId(id)) {
            value = StringValue(id);
            // When the string read answers "<<ERROR>>", the entry is read as a number instead, and
            // no further pass is asked for.
            if (value == "<<ERROR>>")
                value = IntValue(id);
            else
                inserted = true;
        }
    } else if (hasData) {
        // A data name asks for one more pass even with no database, when it inserts an empty
        // string.
        if (database) value = database->GetDataName(type, ReadDecimal(text_, colon1 + 1), 0);
        inserted = true;
    } else if (database) {
        // A type name alone does not ask for another pass.
        value = database->GetTypeName(type);
    }
    Replace(p, end, value);
    return inserted;
}

// Tokens arrive from last to first, so a replacement only moves text after the positions still
// waiting.
bool Expansion::Handle(int32_t token, size_t p) {
    for (const PlainCode& code : kPlainCodes)
        if (code.token == token) {
            // Each argument-free code becomes a 3-byte sequence carrying its op.
            text_.replace(p, code.width, Sequence({2, code.op}));
            return false;
        }
    if (token == kTokenCarriageReturn) {
        // Only the carriage return goes, so "\r\n" leaves "\n".
        text_.erase(p, 1);
        return false;
    }
    if (token == kTokenUserDb || token == kTokenVariableDb || token == kTokenSystemDb) return DatabaseCode(token, p);
    const NumericCode* code = FindNumericCode(token);
    if (!code) return false;
    bool found = false;
    const size_t end = Bracket(p, code->missingMessage, found);
    // The number is read even when the bracket is missing. Then only the backslash and letter are
    // replaced, and the digits stay as text.
    const int32_t n = ReadDecimal(text_, p + code->numberOffset);
    // The 64-bit copy lets the id bases below be added without overflow.
    const int64_t wide = n;
    std::string with;
    switch (token) {
    case kTokenColour:
        if (n > 9999)
            ReportError(Translate(kMsgCodeColourTooLarge), FormatWithInt(Translate(kMsgCodeColourGiven), n),
                        FormatErrorLocation());
        // A colour above 9999 is reported and then clamped, so it fits three digits.
        with = NumberSequence(2, 6, std::clamp(n, 0, 9999), 3, true);
        break;
    case kTokenFont:
        // Reported, then clamped: an unclamped slot would write a zero byte or forge a 0x01 as its digit.
        if (n < 0 || n > 3) ReportError(Translate(kMsgCodeFontOutOfRange), "", "");
        with = Sequence({4, 17, std::clamp(n, 0, 3) + kDigitBias, 1});
        break;
    case kTokenFontSize:
        with = NumberSequence(3, 5, std::clamp(n, 2, 999), 2, true);
        break;
    case kTokenLineHeight:
        // The line height is clamped to 1 .. DisplayWidth, and to at least 1 even if the width is
        // 0 or less.
        with = NumberSequence(4, 5, std::clamp(n, 1, std::max(1, CurrentRuntime().DisplayWidth)), 2, true);
        break;
    case kTokenLetterSpacing:
        // The report comes only in test play, but the value is always clamped to -100 .. 100.
        if (CurrentRuntime().TestPlayFlag && (n < -100 || n > 100))
            ReportError(Translate(kMsgCodeSpacingOutOfRange), IntToText(n), FormatErrorLocation());
        with = Sequence({3, 7, std::clamp(n, -100, 100) + 120});
        break;
    case kTokenSpeed:
        // A speed of 0 or less becomes 65535; otherwise it is capped at 60000, so 70000 stores
        // 60000.
        with = NumberSequence(12, 6, n <= 0 ? 65535 : std::min(n, 60000), 3, true);
        break;
    case kTokenLineSpacing: {
        // The value is stored as n + 1000, capped at 2000 and floored at 0: 5 gives 1005, 1200
        // gives 2000 and -1500 gives 0.
        const int64_t v = std::min<int64_t>(wide + 1000, 2000);
        with = NumberSequence(18, 4, static_cast<int32_t>(v <= 0 ? 0 : v), 2, false);
        break;
    }
    case kTokenIcon:
        with = NumberSequence(22, 5, std::clamp(n, 0, 9999), 3, false);
        break;
    case kTokenPenMoveX:
    case kTokenPenMoveY:
    case kTokenPenX:
    case kTokenPenY: {
        const int op = token == kTokenPenMoveX ? 24 : token == kTokenPenMoveY ? 25 : token == kTokenPenX ? 29 : 30;
        // The offset is stored as n + 5000 within 0 .. 10000, so -20 stores 4980.
        with = NumberSequence(op, 5, static_cast<int32_t>(std::clamp<int64_t>(wide + 5000, 0, 10000)), 2, true);
        break;
    }
    case kTokenStringVariable:
        with = StringValue(3000000 + wide);
        break;
    case kTokenSelf:
        // Event 12 with "\self[3]" reads id 1000123, with the map id as override.
        with = IntValue(1000000 + int64_t{eventId_} * 10 + wide, mapId_);
        break;
    case kTokenCommonSelf:
        // Slots 5 .. 9 are read as strings and the rest as numbers: common 4 with n = 6 reads
        // string id 15000406.
        with = n >= 5 && n <= 9 ? StringValue(15000000 + int64_t{commonId_} * 100 + wide)
                                : IntValue(15000000 + int64_t{commonId_} * 100 + wide);
        break;
    case kTokenSystemValue:
        with = IntValue(9000000 + wide);
        break;
    case kTokenSystemString:
        with = StringValue(9900000 + wide);
        break;
    default: // normal and spare variables
        // Token 10 reads 2000000 + n, and "\v3[" (token 13) reads 2300000 + n.
        with = IntValue(2000000 + int64_t{token - kTokenVariable} * 100000 + wide);
        break;
    }
    Replace(p, end, with);
    return false;
}

void TakeFacePrefix(std::string& text) {
    // An empty text or one not starting with '@' is left unchanged.
    if (text.empty() || text[0] != '@') return;
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) {
        // An '@' line with no newline drops the whole text.
        text.clear();
        return;
    }
    int32_t face = 0;
    // More than nine characters between '@' and the newline are reported, and 0 is written
    // instead.
    if (lf - 1 > 9)
        ReportError(Translate(kMsgAtSignFollowedByText), "", "");
    else
        face = ReadDecimal(std::string_view(text).substr(1, lf - 1), 0);
    // "@12\nHello" stores 12 in system value 9000000 and leaves "Hello".
    CurrentRuntime().variableStore.WriteInt(9000000, face);
    text.erase(0, lf + 1);
}

} // namespace

std::string ExpandMessageCodes(std::string text, int32_t eventId, int32_t commonEventId, int32_t mapId, bool valuesOnly,
                               const MessageWrap& wrap) {
    // The '@' line is taken before the wrap strings are added, so a prefix starting with '@' is
    // never read as one.
    if (wrap.facePrefix) TakeFacePrefix(text);
    if (wrap.wrap) text = wrap.prefix + text + wrap.suffix;
    Expansion expansion(text, eventId, commonEventId, mapId);
    std::vector<int32_t> tokens, positions;
    // One further pass, and only after a database string came in: the codes inside such strings count.
    int passes = 1;
    // The bound is read again after each pass. It only ever becomes 2, so at most two passes run
    // even if the second inserts more database strings.
    for (int done = 0; done < passes; ++done) {
        tokens.clear();
        positions.clear();
        TokenizeMessageCodes(text, tokens, positions, valuesOnly);
        // Working backwards keeps each earlier position pointing at its code after later
        // replacements change the text's length.
        for (size_t k = tokens.size(); k-- > 0;)
            if (expansion.Handle(tokens[k], static_cast<size_t>(positions[k]))) passes = 2;
    }
    return text;
}

std::string MessageCodeService::Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId,
                                       bool valuesOnly) {
    // This form always uses the default wrap: no prefix, no suffix and no '@' line.
    return ExpandMessageCodes(text, eventId, commonId, mapId, valuesOnly);
}

std::string MessageCodeService::Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId,
                                       bool valuesOnly, bool wrap, const std::string* prefix, const std::string* suffix,
                                       bool facePrefix) {
    MessageWrap options;
    options.wrap = wrap;
    // A null prefix or suffix leaves that side empty when wrapping.
    if (prefix) options.prefix = *prefix;
    if (suffix) options.suffix = *suffix;
    options.facePrefix = facePrefix;
    return ExpandMessageCodes(text, eventId, commonId, mapId, valuesOnly, options);
}

std::string MessageCodeService::Strip(const std::string& text) {
    return StripMessageCodes(text);
}

std::string MessageCodeService::StripToLine(const std::string& text) {
    return StripMessageCodesToLine(text);
}

} // namespace tarn
