// Font files the text tests pin by path (Debian packages fonts-ipafont-gothic, fonts-ipafont-mincho,
// fonts-dejavu-core), and a fixture that matches among them only.
#pragma once

#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/glyph_draw_backend.h"

#include <gtest/gtest.h>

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

} // namespace tarn::test
