// Translate over two immutable look-up tables, one per language, built at their first use.
#include "data/translation.h"

#include <algorithm>
#include <vector>

#include "data/language.h"
#include "data/translation_rows.h"

namespace tarn {

namespace {

struct Entry {
    std::string_view source;
    const char* display; // points into the generated rows: zero-terminated, lives for the whole run
};

// Sorted by the source bytes; a later row with the same source replaces an earlier one, as a fill
// in list order would. The tables never change once built, so the download worker needs no lock.
std::vector<Entry> BuildTable(bool english) {
    std::vector<Entry> entries;
    auto rows = TranslationRows();
    entries.reserve(rows.size());
    for (const TranslationRow& row : rows) {
        entries.push_back({row.source, english ? row.english.data() : row.source.data()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.source < b.source; });
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (!unique.empty() && unique.back().source == entry.source) {
            unique.back() = entry;
        } else {
            unique.push_back(entry);
        }
    }
    return unique;
}

const std::vector<Entry>* TableFor(int32_t language) {
    if (language == 0) {
        static const std::vector<Entry> japanese = BuildTable(false);
        return &japanese;
    }
    if (language == 1) {
        static const std::vector<Entry> english = BuildTable(true);
        return &english;
    }
    return nullptr;
}

} // namespace

const char* TranslateFor(int32_t language, std::string_view source) {
    const std::vector<Entry>* table = TableFor(language);
    if (table == nullptr) return kMissingTranslation;
    auto it = std::lower_bound(table->begin(), table->end(), source,
                               [](const Entry& entry, std::string_view key) { return entry.source < key; });
    if (it == table->end() || it->source != source) return kMissingTranslation;
    return it->display;
}

const char* Translate(std::string_view source) {
    return TranslateFor(LanguageIndex.load(std::memory_order_relaxed), source);
}

} // namespace tarn
