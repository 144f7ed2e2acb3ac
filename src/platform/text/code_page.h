// Code-page conversion between the game's text bytes and UTF-8 (iconv), by the game's character set.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

enum class CodePage { Cp932, Cp949, Cp950, Cp936, Cp1252 };
inline constexpr int kCodePageCount = 5;

// The code page of a "Game.dat" character-set byte: 2 Korean, 3 Traditional Chinese,
// 4 Simplified Chinese, 5 single-byte Western, anything else Japanese.
CodePage CodePageForCharacterSet(int characterSet);
const char* CodePageName(CodePage codePage); // the iconv name, e.g. "CP932"

// The code page of the running game (CP932 until "Game.dat" says otherwise).
CodePage GameCodePage();
void SetGameCodePage(CodePage codePage);

// Converts code-page bytes to UTF-8. Returns false (out holds what converted) when a byte
// sequence is not valid in the code page.
bool TryCodePageToUtf8(std::string_view bytes, CodePage codePage, std::string& out);

// Converts code-page bytes to UTF-8; invalid sequences become U+FFFD. For display and logs.
std::string CodePageToUtf8(std::string_view bytes, CodePage codePage);
inline std::string GameTextToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, GameCodePage()); }

// Converts UTF-8 to code-page bytes; characters the code page cannot hold (and invalid UTF-8)
// are dropped, or each becomes `replacement` when it is not 0, and `lossy` (when given) tells whether
// anything was.
std::string Utf8ToCodePage(std::string_view utf8, CodePage codePage, bool* lossy = nullptr, char replacement = 0);
inline std::string Utf8ToGameText(std::string_view utf8, bool* lossy = nullptr) {
    return Utf8ToCodePage(utf8, GameCodePage(), lossy);
}

} // namespace tarn
