// Case folding of file names, for matching game paths on a case-sensitive file system.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// The form in which two names that differ only in letter case are equal. ASCII letters fold to lower
// case; other characters of valid UTF-8 take their simple lower-case mapping (full-width Latin, Greek,
// Cyrillic, ... as Windows matches them). Bytes that are not valid UTF-8 are kept as they are.
std::string FoldNameCase(std::string_view name);

} // namespace tarn
