// Font files the text tests pin by path (Debian packages fonts-ipafont-gothic, fonts-ipafont-mincho,
// fonts-dejavu-core), and a fixture that matches among them only.
#pragma once

#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"

#include <gtest/gtest.h>

#include "support/golden_image.h"

#include <string>
#include <vector>

namespace tarn::test {

inline const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const std::string kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
inline const std::string kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class PinnedFonts : public ::testing::Test {
protected:
    void SetUp() override {
        SetGameCodePage(CodePage::Cp932);
        FontUseOnlyFiles({kIpaGothic, kIpaPGothic, kIpaMincho, kDejaVuSans});
    }
    void TearDown() override {
        SetGlyphDrawBackend(nullptr);
        FontDeleteAll();
        FontRemoveAllPrivate();
        FontUseOnlyFiles({});
        SetGameCodePage(CodePage::Cp932);
    }
};

// The golden line, one per font type: "Tarn あいう漢字 ABC xyz 123" in "ＭＳ ゴシック" at 20 pixels,
// edge 2, white on 0x203060 with a 0xE04020 edge, its cell's top-left at (4, 2) of a 340x28
// picture. `draw(handle, line)` draws it and answers the picture's pixels, which must match
// tests/data/text/line_TYPE.png whatever back end drew them.
inline constexpr int kGoldenWidth = 340;
inline constexpr int kGoldenHeight = 28;
template <class Draw> void ExpectGoldenLines(Draw draw) {
    const std::string line = "Tarn \x82\xA0\x82\xA2\x82\xA4\x8A\xBF\x8E\x9A ABC xyz 123";
    const std::string face = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
    struct Case {
        int type;
        const char* name;
    } cases[] = {{kFontTypeMono, "mono"},
                 {kFontTypeMonoEdge, "mono_edge"},
                 {kFontTypeAntialias, "antialias"},
                 {kFontTypeAntialiasEdge, "antialias_edge"}};
    for (const auto& c : cases) {
        int handle = CreateFontToHandle(face, 20, 5, c.type, 1, 2);
        ASSERT_GT(handle, 0) << c.name;
        std::vector<uint8_t> pixels = draw(handle, line);
        std::string diff = CompareWithGolden(std::string("text/line_") + c.name, pixels, kGoldenWidth, kGoldenHeight);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

} // namespace tarn::test
