// The fixed rows of the message table, in fill order (generated from translation_table.tsv).
#pragma once

#include <span>
#include <string_view>

namespace tarn {

struct TranslationRow {
    std::string_view name;    // key constant name without its kMsg prefix
    std::string_view source;  // the look-up key and the Japanese display text (CP932)
    std::string_view english; // the English display text (CP932)
    bool unchanged;           // English shows the source text as it is
};

std::span<const TranslationRow> TranslationRows();

} // namespace tarn
