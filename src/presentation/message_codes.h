// Message-text codes: the tokenizer of source codes, the digit codec of control sequences, and the
// expansion of a source text into display text (values inserted, display codes turned into sequences).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/interpreter_links.h"

namespace tarn {

// Token numbers of the codes (below 100 value codes and the two backslash forms, 100 and up display codes).
enum MessageToken : int32_t {
    kTokenDoubleBackslash = 1,
    kTokenLoneBackslash = 2,
    kTokenVariable = 10, // 11..19: spare variable sets 1..9
    kTokenStringVariable = 20,
    kTokenSelf = 30,
    kTokenCommonSelf = 31,
    kTokenSystemValue = 40,
    kTokenSystemString = 41,
    kTokenUserDb = 50,
    kTokenVariableDb = 51,
    kTokenSystemDb = 52,
    kTokenCarriageReturn = 100,
    kTokenColour = 101,
    kTokenFont = 102,
    kTokenFontSize = 103,
    kTokenLineHeight = 104,
    kTokenEdgeOn = 105,
    kTokenEdgeOff = 106,
    kTokenLetterSpacing = 107,
    kTokenRuby = 108,
    kTokenInstantOn = 112,
    kTokenInstantOff = 113,
    kTokenSpeed = 114,
    kTokenPause = 116,
    kTokenKeyWait = 117,
    kTokenAutoClose = 120,
    kTokenLineSpacing = 122,
    kTokenAlignLeft = 123,
    kTokenAlignCentre = 124,
    kTokenAlignRight = 125,
    kTokenIcon = 126,
    kTokenImage = 127,
    kTokenPenMoveX = 130,
    kTokenPenMoveY = 131,
    kTokenAntiAliasOn = 132,
    kTokenAntiAliasOff = 133,
    kTokenPenX = 135,
    kTokenPenY = 136,
};

// Appends one token and its byte position per code of `text`, in text order. With `valuesOnly` only the
// value codes (10..52) are recorded. Control sequences already in the text are passed over.
void TokenizeMessageCodes(std::string_view text, std::vector<int32_t>& tokens, std::vector<int32_t>& positions,
                          bool valuesOnly);

// The control-sequence digit codec: `count` base-64 digits, most significant first, each stored as
// digit + 14; the first digit holds the whole quotient (so it may exceed 63).
inline constexpr int kDigitBias = 14;
void AppendCodeDigits(std::string& out, int32_t value, int count);
// Reads `count` digits at `at`; the caller checks that they lie inside the text.
int32_t ReadCodeDigits(std::string_view text, size_t at, int count);

// The decimal number at `at` as the C library's atoi reads it (blanks, a sign, digits), saturated at the
// 32-bit limits; 0 when there is none or `at` lies beyond the text.
int32_t ReadDecimal(std::string_view text, size_t at);

struct MessageWrap {
    bool wrap = false;
    std::string prefix; // put before the text when `wrap` is set
    std::string suffix; // and after it
    bool facePrefix = false;
};

// `ExpandMessageCodes`: value codes replaced by the current values through the live variable store and
// databases; unless `valuesOnly`, display codes replaced by control sequences. Errors are reported and
// the expansion goes on.
std::string ExpandMessageCodes(std::string text, int32_t eventId, int32_t commonEventId, int32_t mapId, bool valuesOnly,
                               const MessageWrap& wrap = {});

// The real message-code service behind `link::MessageCodes`.
class MessageCodeService final : public link::MessageCodes {
public:
    std::string Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId,
                       bool valuesOnly) override;
    std::string Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId, bool valuesOnly,
                       bool wrap, const std::string* prefix, const std::string* suffix, bool facePrefix) override;
    std::string Strip(const std::string& text) override;
    std::string StripToLine(const std::string& text) override;
};

} // namespace tarn
