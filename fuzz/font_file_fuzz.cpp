// A font file from the game folder (private fonts are the game's own files): open it as a face and
// rasterise a few characters in every font type.
#include "platform/text/font_rasterizer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
    return at + 4 <= bytes.size() ? (uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
                                     uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]})
                                  : 0;
}

// The font library sizes its hinting memory (stack, storage, twilight points, function tables) by the
// face's "maxp" table and clears it for every glyph: a few flipped bits there cost megabytes per
// glyph, which only the library, not this player, ever sees. The fuzz input keeps those counts small.
void BoundHintingTables(std::vector<uint8_t>& font) {
    size_t head = Read32(font, 0) == 0x74746366 ? Read32(font, 12) : 0; // "ttcf": the first face
    if (head + 12 > font.size()) return;
    const size_t tables = static_cast<size_t>(font[head + 4]) << 8 | font[head + 5];
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = head + 12 + 16 * i;
        if (record + 16 > font.size()) return;
        if (Read32(font, record) != 0x6D617870) continue; // "maxp"
        const size_t table = Read32(font, record + 8);
        // Version 1.0: the counts from the largest glyph's points up to the component depth.
        for (size_t at = table + 6; at + 2 <= font.size() && at < table + 32; at += 2) {
            if ((font[at] << 8 | font[at + 1]) > 512) {
                font[at] = 512 >> 8;
                font[at + 1] = 0;
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The face is opened by path, as the player opens game fonts; memory-backed /dev/shm keeps the
    // per-input write cheap where it exists.
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/tarn_font_fuzz_" + std::to_string(getpid()) + ".ttf";
    // The limit's checks stay the same; smaller glyphs keep rendering and edging cheap.
    static const bool limited = (tarn::SetGlyphSizeLimit(128), true);
    (void)limited;
    std::vector<uint8_t> font(data, data + size);
    BoundHintingTables(font);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(font.data(), 1, font.size(), file);
    std::fclose(file);
    // Every style at once, as a game's fonts share one face in several sizes.
    std::vector<std::unique_ptr<tarn::FontRasterizer>> fonts;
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
        fonts.push_back(std::move(font));
    }
    for (auto& font : fonts) {
        for (char32_t c : {U'A', U'g', U' ', U'あ', U'漢', char32_t(0xFFFD), char32_t(0)}) {
            tarn::RasterGlyph glyph = font->Rasterize(c, true);
            if (glyph.edge.pixels.size() !=
                static_cast<size_t>(glyph.edge.width) * static_cast<size_t>(glyph.edge.height))
                __builtin_trap();
        }
    }
    fonts.clear();
    std::remove(path.c_str());
    return 0;
}
