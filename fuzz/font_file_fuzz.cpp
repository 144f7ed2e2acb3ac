// A font file from the game folder (private fonts are the game's own files): open it as a face and
// rasterise a few characters in every font type.
#include "platform/text/font_rasterizer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tarn_font_fuzz_" + std::to_string(getpid()) + ".ttf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (int variant = 0; variant < 4; ++variant) {
        tarn::FontStyle style;
        style.path = path;
        style.size = variant == 3 ? 40 : 12 + 4 * variant;
        style.antialias = variant & 1;
        style.edge = variant & 2 ? 2 : 0;
        style.thickness = variant == 3 ? 9 : 5;
        style.italic = variant == 2;
        auto font = tarn::FontRasterizer::Open(style);
        if (!font) break;
        for (char32_t c : {U'A', U'g', U' ', U'あ', U'漢', char32_t(0xFFFD), char32_t(0)}) {
            tarn::RasterGlyph glyph = font->Rasterize(c, true);
            if (glyph.edge.pixels.size() !=
                static_cast<size_t>(glyph.edge.width) * static_cast<size_t>(glyph.edge.height))
                __builtin_trap();
        }
    }
    std::remove(path.c_str());
    return 0;
}
