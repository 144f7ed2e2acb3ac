// Conversions of expanded text: widening the older stored sequences, stripping sequences back to
// source codes, and the debug log's backslash escape.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// The older stored form (0x01, op, arguments) into the current one (0x01, length, op, arguments).
std::string WidenMessageCodes(std::string text);
// The argument-free sequences back to their source codes (the backslash sequence to one backslash) and
// the size, line-height, icon and pen sequences removed; other sequences stay.
std::string StripMessageCodes(std::string text);
// `StripMessageCodes`, then each line feed written as a backslash and "n".
std::string StripMessageCodesToLine(std::string text);
// Each backslash sequence (0x01 0x02 0x01) becomes one backslash.
std::string UnescapeBackslashCode(std::string_view text);

} // namespace tarn
