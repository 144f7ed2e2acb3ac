// Look-up speed of Translate against an ordered map of the same rows (the baseline).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "data/language.h"
#include "data/translation.h"
#include "data/translation_rows.h"

namespace {

// Builds the keys both benchmarks cycle through: each row's source text in table order, then one
// extra key meant to miss, so every pass also times a failed lookup.
std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const tarn::TranslationRow& row : tarn::TranslationRows())
        keys.emplace_back(row.source);
    keys.emplace_back("not in the table");
    return keys;
}

void BM_OrderedMapBaseline(benchmark::State& state) {
    std::map<std::string, std::string> table;
    // Assignment by key means a repeated source keeps the later row's text.
    for (const tarn::TranslationRow& row : tarn::TranslationRows()) {
        table[std::string(row.source)] = std::string(row.english);
    }
    const std::vector<std::string> keys = Keys();
    size_t i = 0;
    for (auto _ : state) {
        auto it = table.find(keys[i]);
        benchmark::DoNotOptimize(it == table.end() ? "<ERROR STRING>" : it->second.c_str());
        // Wraps round the keys: with 3 keys, i runs 0, 1, 2, 0, and so on.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_OrderedMapBaseline);

void BM_Translate(benchmark::State& state) {
    // The global language index is set before timing, so every timed call runs under the same
    // setting.
    tarn::LanguageIndex = 1;
    const std::vector<std::string> keys = Keys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarn::Translate(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_Translate);

} // namespace
