// Rich text drawn on the OpenGL back end (Mesa, headless) with the pinned IPA Gothic, against a golden
// image: colours with an edge, a size change with an icon, and a centred ruby with a shadow.
#include <gtest/gtest.h>

#include "events/store_fixture.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/handle.h"
#include "platform/system/window.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"
#include "platform/text/pinned_fonts.h"
#include "presentation/message_codes.h"
#include "presentation/rich_text.h"
#include "presentation/text_kit_recorder.h"
#include "support/golden_image.h"

namespace tarn {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 112;

TEST(RichTextGl, PageMatchesItsGoldenImage) {
    test::StoreFixture fixture;
    // Code page 932 sets how the raw bytes in the three sources below are read.
    SetGameCodePage(CodePage::Cp932);
    // Restricting fonts to the pinned file keeps the glyphs the same as the golden image.
    FontUseOnlyFiles({test::kIpaGothic});
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    ScreenSetMode(kWidth, kHeight, 32, 60);
    ASSERT_EQ(SysInitialize(), 0);
    SetGlyphDrawBackend(nullptr);

    Runtime& rt = fixture.runtime;
    rt.gameBasicInfo.numbers[BehaviourVersion] = 10000;
    rt.systemState.defaultFontSize = 20;
    rt.systemState.lineSpacing = 10;
    // Records 0 to 3 of type 12 hold RGB colours, one channel per item.
    const int colours[][3] = {{255, 255, 255}, {255, 220, 64}, {96, 200, 255}, {255, 96, 96}};
    for (int i = 0; i < 4; ++i)
        for (int item = 0; item < 3; ++item)
            fixture.sysDataBase.WriteInt(12, i, item, colours[i][item]);
    // The data count is raised to 14 so that record 13 exists before it is written as (160, 255,
    // 160).
    fixture.sysDataBase.SetDataCount(12, 14);
    for (int item = 0; item < 3; ++item)
        fixture.sysDataBase.WriteInt(12, 13, item, item == 1 ? 255 : 160);
    FontIconCache& cache = rt.fontIconCache;
    test::PinFontCache(cache, "IPAGothic");
    // The icon is 16 by 16 RGBA: opaque red-orange inside a disc of squared radius 56 around (7.5,
    // 7.5), and fully transparent outside it.
    std::vector<uint8_t> icon(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &icon[static_cast<size_t>(y * 16 + x) * 4];
            const bool ring = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56;
            p[0] = ring ? 240 : 0;
            p[1] = ring ? 80 : 0;
            p[2] = ring ? 40 : 0;
            p[3] = ring ? 255 : 0;
        }
    // Slot 1 is the slot that the "\i[1]" code in the second line draws.
    cache.iconHandles.assign(2, 0);
    cache.iconHandles[1] = GfxCreateFromPixels(16, 16, icon.data());
    cache.iconWidths[1] = cache.iconHeights[1] = 16;

    ScreenClear();
    // The background is written with blending off, and alpha blending is restored before the text
    // so that glyph edges blend over it.
    GfxSetBlendMode(kBlendNone, 255);
    GfxDrawRect(0, 0, kWidth, kHeight, GfxMakeColor(40, 60, 110), 1); // so the black edge and shadow show
    GfxSetBlendMode(kBlendAlpha, 255);
    RichText line1(8, 6), line2(8, 40), line3(8, 74);
    line1.source = ExpandMessageCodes("\\c[1]Tarn \\E\\c[2]\x82\xA0\x82\xA2\x82\xA4\\N \\c[3]ABC", -1, -1, 1, false);
    line2.source = ExpandMessageCodes("\\f[14]small \\f[26]BIG \\i[1] \x8A\xBF\x8E\x9A", -1, -1, 1, false);
    line3.source = ExpandMessageCodes("<C>\\r[\x8A\xBF\x8E\x9A,\x82\xA9\x82\xF1\x82\xB6] Ruby", -1, -1, 1, false);
    // A first pass with false measures the fully shown text, because alignment uses the measured
    // line widths; the drawing passes come after.
    for (RichText* text : {&line1, &line2, &line3}) {
        text->instant = true;
        text->Render(false, 1.0, 1.0, 0.0);
    }
    // The third line is centred against a wider layout: its measured width is widened by hand.
    line3.maxRawLineWidth += 120;
    line1.Render(true, 1.0, 1.0, 0.0);
    line2.Render(true, 1.0, 1.0, 0.0);
    // The shadow offset is set only before the third line, so only that line gets a shadow.
    rt.systemState.textShadowOffset = 2;
    line3.Render(true, 1.0, 1.0, 0.0);

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(GfxReadScreen(0, 0, kWidth, kHeight, pixels));
    const std::string diff = test::CompareWithGolden("text/rich_text_page", pixels, kWidth, kHeight);
    // An empty result from the comparison means the read-back pixels match the golden image;
    // otherwise it describes the difference.
    EXPECT_TRUE(diff.empty()) << diff;

    // The icon handle is deleted before the fonts and the system are shut down, and the font list
    // is cleared so that later tests can match fonts freely.
    HandleDelete(cache.iconHandles[1]);
    cache.iconHandles.clear();
    FontDeleteAll();
    SysShutdown();
    FontUseOnlyFiles({});
}

} // namespace
} // namespace tarn
