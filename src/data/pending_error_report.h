// Stand-ins for the translation table and the error report until they land; call sites keep their texts.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

// PENDING(translation table): replace each call with Translate(key). Until then the key, a Japanese
// source text written here in UTF-8, is returned in the game's code page unchanged.
std::string TranslatePending(std::string_view utf8SourceText);

// PENDING(error report): replace each call with ReportError(message, detail, event location). Until
// then the two texts (code-page bytes) are written to stderr as one line.
void ReportErrorPending(const std::string& message, const std::string& detail);

} // namespace tarn
