// Code-page conversion throughput beside a plain copy of the same bytes.
#include "platform/text/code_page.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// Repeats a fixed string of multibyte and ASCII bytes until there are at least 64 KiB. The last
// repeat can go a little past 64 KiB, and both benchmarks count the same size.
std::string SampleText() {
    std::string text;
    while (text.size() < 64 * 1024) text += "\x83\x65\x83\x58\x83\x67 text \x95\x5C\x8E\xA6 123 ";
    return text;
}

void BM_Cp932ToUtf8(benchmark::State& state) {
    std::string text = SampleText();
    // DoNotOptimize keeps the converted string alive, so the conversion cannot be dropped.
    for (auto _ : state) benchmark::DoNotOptimize(tarn::CodePageToUtf8(text, tarn::CodePage::Cp932));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Cp932ToUtf8);

void BM_PlainCopy(benchmark::State& state) {
    std::string text = SampleText();
    // Sized once outside the loop, so only the memcpy is timed.
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainCopy);

} // namespace
