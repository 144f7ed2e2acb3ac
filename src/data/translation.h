// Translate: the display text of a message source text in the current language.
#pragma once

#include <string_view>

#include "data/translation_keys.h"

namespace tarn {

// The display text of `source` (CP932 bytes, exact to the byte) for `LanguageIndex`: the text itself
// in Japanese (0), its English text (1); "<ERROR STRING>" when the table lacks it or the language is
// unknown. The pointer is zero-terminated and stays valid for the whole run. Safe on any thread.
const char* Translate(std::string_view source);

// The same for a given language, for callers that must not depend on the global.
const char* TranslateFor(int32_t language, std::string_view source);

inline constexpr char kMissingTranslation[] = "<ERROR STRING>";

} // namespace tarn
