// A message page of rich text (5 lines of about 30 Shift-JIS and Latin characters with colour, size,
// edge and spacing codes, an icon and a ruby): expansion, a measuring render and a drawing render,
// beside a baseline that measures and draws the same glyphs one kit call each at the renderer's
// positions and handles. Heap allocations per pass are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"
#include "presentation/message_codes.h"
#include "presentation/rich_text.h"
#include "presentation/text_kit.h"
#include "shell/runtime.h"

namespace {

std::atomic<uint64_t> heapAllocations{0};

// Out of line, so the compiler sees no malloc paired with the library's delete.
[[gnu::noinline]] void* CountedAllocate(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* block = CountedAllocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = CountedAllocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
namespace {

using namespace tarn;

// Takes the glyph quads and does nothing with them: the figures are the layout's and the kit's own work.
class CountingBackend : public GlyphDrawBackend {
public:
    void UpdatePage(int, int, const uint8_t*, int, int, int, int) override {}
    bool DrawGlyph(int, int, int, int, int, const GlyphQuad& quad, uint32_t) override {
        benchmark::DoNotOptimize(quad);
        ++glyphs;
        return true;
    }
    int64_t glyphs = 0;
};

// One glyph draw of the renderer, recorded for the baseline.
struct GlyphDraw {
    std::string text;
    int x, y;
    uint32_t colour, edge;
    int handle;
};

std::vector<GlyphDraw>& Recorded() {
    static std::vector<GlyphDraw> draws;
    return draws;
}

const TextKit& RecordingKit() {
    static TextKit kit = [] {
        TextKit k = RealTextKit();
        k.FontDrawText = [](int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edge, int) {
            Recorded().push_back({std::string(text), x, y, colour, edge, handle});
            return 0;
        };
        return k;
    }();
    return kit;
}

// "あいうえお漢字の国へようこそ！", "HP 120/150", kana, kanji and Latin with the codes of a message page.
const std::string kPage = "\\c[2]\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\\c[0] Tarn \x8A\xBF\x8E\x9A\x82\xCC"
                          "\x8D\x91\x82\xD6\x82\xE6\x82\xA4\x82\xB1\x82\xBB\x81\x49\n"
                          "\\f[28]HP\\f[22] 120/150 \\E\x83\x41\x83\x43\x83\x65\x83\x80\\N \\i[1] "
                          "\x96\xBC\x91\x4F: Lv.12 \x8D\x55\x8C\x82\n"
                          "\\-[2]\x82\xE6\x82\xA4\x82\xB1\x82\xBB\\-[0] \\r[\x8A\xBF\x8E\x9A,\x82\xA9\x82\xF1\x82\xB6] "
                          "the quick brown fox jumps\n"
                          "\\c[3]MP 45/60\\c[0] \x82\xA0\x82\xA2\x82\xA4 OK! \\E\x96\xBC\x91\x4F\\N 9876543210\n"
                          "<C>\x82\xB1\x82\xEA\x82\xC5\x8F\x49\x82\xED\x82\xE8\x82\xC5\x82\xB7 The End";

struct Page {
    Runtime runtime;
    CountingBackend backend;
    RichText text;

    Page() {
        InstallRuntime(&runtime);
        SetGameCodePage(CodePage::Cp932);
        FontUseOnlyFiles(
            {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
        SetGlyphDrawBackend(&backend);
        runtime.gameBasicInfo.numbers[BehaviourVersion] = 10000;
        runtime.systemState.defaultFontSize = 22;
        runtime.systemState.lineSpacing = 10;
        FontIconCache& cache = runtime.fontIconCache;
        cache.Setup();
        cache.iconWidths.assign(10000, 0);
        cache.iconHeights.assign(10000, 0);
        cache.iconHandles.assign(2, 0);
        cache.iconHandles[1] = 1; // an icon entry; its draw fails harmlessly without a graphics kit
        cache.iconWidths[1] = cache.iconHeights[1] = 24;
        text.source = ExpandMessageCodes(kPage, -1, -1, 1, false);
        text.instant = true;
        text.Render(false, 1.0, 1.0, 0.0);
        text.Render(true, 1.0, 1.0, 0.0); // fonts made, glyphs in the atlas
    }
    ~Page() {
        SetTextKit(nullptr);
        SetGlyphDrawBackend(nullptr);
        FontDeleteAll();
        FontUseOnlyFiles({});
        InstallRuntime(nullptr);
    }
};

void ReportPerPass(benchmark::State& state, uint64_t allocationsBefore) {
    state.counters["allocs_per_pass"] = benchmark::Counter(
        static_cast<double>(heapAllocations.load() - allocationsBefore) / static_cast<double>(state.iterations()));
}

void BM_Expand(benchmark::State& state) {
    Page page;
    const uint64_t before = heapAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandMessageCodes(kPage, -1, -1, 1, false));
    ReportPerPass(state, before);
}

void BM_MeasuringRender(benchmark::State& state) {
    Page page;
    const uint64_t before = heapAllocations.load();
    for (auto _ : state)
        page.text.Render(false, 1.0, 1.0, 0.0);
    ReportPerPass(state, before);
}

void BM_DrawingRender(benchmark::State& state) {
    Page page;
    const int64_t glyphsBefore = page.backend.glyphs;
    const uint64_t before = heapAllocations.load();
    for (auto _ : state)
        page.text.Render(true, 1.0, 1.0, 0.0);
    ReportPerPass(state, before);
    state.counters["glyphs_per_pass"] =
        static_cast<double>(page.backend.glyphs - glyphsBefore) / static_cast<double>(state.iterations());
}

// The baseline: the renderer's glyphs, one measure and one draw each, at its positions and handles.
void BM_BaselineKitCalls(benchmark::State& state) {
    Page page;
    Recorded().clear();
    SetTextKit(&RecordingKit());
    page.text.Render(true, 1.0, 1.0, 0.0);
    SetTextKit(nullptr);
    const std::vector<GlyphDraw> draws = Recorded();
    const int64_t glyphsBefore = page.backend.glyphs;
    const uint64_t before = heapAllocations.load();
    for (auto _ : state) {
        for (const GlyphDraw& draw : draws) {
            benchmark::DoNotOptimize(FontMeasureText(draw.text, static_cast<int>(draw.text.size()), draw.handle, 0));
            FontDrawText(draw.x, draw.y, draw.text, draw.colour, draw.handle, draw.edge);
        }
    }
    ReportPerPass(state, before);
    state.counters["glyphs_per_pass"] =
        static_cast<double>(page.backend.glyphs - glyphsBefore) / static_cast<double>(state.iterations());
    state.counters["characters"] = static_cast<double>(draws.size());
}

BENCHMARK(BM_Expand);
BENCHMARK(BM_MeasuringRender);
BENCHMARK(BM_DrawingRender);
BENCHMARK(BM_BaselineKitCalls);

} // namespace
