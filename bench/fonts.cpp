// Glyphs drawn per second for a frame of 300 short strings at mixed sizes, with a cold atlas (every
// glyph image made again) beside a warm one (every glyph cached).
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tarn;

// Takes the quads and uploads and does nothing with them: the figures are the kit's own work.
class CountingBackend : public GlyphDrawBackend {
public:
    void UpdatePage(int, int, const uint8_t*, int, int, int, int) override { ++uploads; }
    bool DrawGlyph(int, int, int, int, int, const GlyphQuad& quad, uint32_t) override {
        benchmark::DoNotOptimize(quad);
        return true;
    }
    int64_t uploads = 0;
};

struct Frame {
    std::vector<std::string> texts;
    std::vector<int> handles;
};

Frame MakeFrame() {
    SetGameCodePage(CodePage::Cp932);
    FontUseOnlyFiles(
        {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    // Shift-JIS pieces: kana, kanji, Latin and digits, as game messages mix them.
    const std::vector<std::string> pieces = {
        "\x82\xA0\x82\xA2\x82\xA4",
        "\x8A\xBF\x8E\x9A",
        "HP",
        "123",
        "\x83\x41\x83\x43\x83\x65\x83\x80",
        "MP ",
        "\x8D\x55\x8C\x82",
        "Lv.",
        "\x96\xBC\x91\x4F",
        "OK!",
        "\x82\xE6\x82\xA4\x82\xB1\x82\xBB",
    };
    const int sizes[] = {12, 16, 20, 24, 32};
    const int types[] = {kFontTypeAntialias, kFontTypeAntialiasEdge, kFontTypeMono, kFontTypeMonoEdge};
    Frame frame;
    for (int i = 0; i < 300; ++i) {
        std::string text =
            pieces[static_cast<size_t>(i) % pieces.size()] + pieces[static_cast<size_t>(i * 7 + 3) % pieces.size()];
        text += std::to_string(i);
        frame.texts.push_back(text);
        frame.handles.push_back(CreateFontToHandle("\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", sizes[i % 5], 5,
                                                   types[(i / 5) % 4], 1, 1));
    }
    return frame;
}

int64_t DrawFrame(const Frame& frame) {
    int64_t before = FontGetStats().glyphsDrawn;
    for (size_t i = 0; i < frame.texts.size(); ++i)
        FontDrawText(static_cast<int>(i % 20) * 30, static_cast<int>(i / 20) * 30, frame.texts[i], 0xFFFFFF,
                     frame.handles[i], 0x000000);
    return FontGetStats().glyphsDrawn - before;
}

void Run(benchmark::State& state, bool cold) {
    Frame frame = MakeFrame();
    CountingBackend backend;
    SetGlyphDrawBackend(&backend);
    FontSetAtlasLimits(1024, 4);
    DrawFrame(frame); // advances and a first set of images
    int64_t glyphs = 0;
    int64_t rasterizedBefore = FontGetStats().glyphsRasterized;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            FontSetAtlasLimits(1024, 4); // drops every glyph image
            state.ResumeTiming();
        }
        glyphs += DrawFrame(frame);
    }
    state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
    state.counters["rasterized/frame"] = static_cast<double>(FontGetStats().glyphsRasterized - rasterizedBefore) /
                                         static_cast<double>(state.iterations());
    SetGlyphDrawBackend(nullptr);
    FontDeleteAll();
}

void BM_FrameColdAtlas(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_FrameColdAtlas)->Unit(benchmark::kMillisecond);

void BM_FrameWarmAtlas(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_FrameWarmAtlas)->Unit(benchmark::kMillisecond);

} // namespace
