// Face lookup by game names, enumeration and private fonts, among pinned font files only.
#include "platform/text/font_matcher.h"

#include <sys/stat.h>

#include "pinned_fonts.h"
#include "support/font_file_writer.h"
#include "support/test_paths.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarn {
namespace {

using test::kDejaVuSans;
using test::kIpaGothic;
using test::kIpaMincho;
using test::kIpaPGothic;

class FontMatcher : public test::PinnedFonts {};

TEST_F(FontMatcher, WindowsAndLocalizedFacesResolveToInstalledFaces) {
    struct Case {
        const char* faceUtf8;
        int charset;
        CodePage codePage;
        std::string expected;
    } cases[] = {
        {"ＭＳ ゴシック", 1, CodePage::Cp932, kIpaGothic},
        {"MS Gothic", -1, CodePage::Cp932, kIpaGothic},
        {"ＭＳ Ｐゴシック", 1, CodePage::Cp932, kIpaPGothic},
        {"MS UI Gothic", 1, CodePage::Cp932, kIpaPGothic},
        {"Meiryo UI", 1, CodePage::Cp932, kIpaPGothic},
        {"ＭＳ 明朝", 1, CodePage::Cp932, kIpaMincho},
        {"IPAゴシック", 1, CodePage::Cp932, kIpaGothic},   // a localized family name
        {"dejavu  SANS", 0, CodePage::Cp932, kDejaVuSans}, // case and blanks do not matter
        {"Arial", 0, CodePage::Cp932, kDejaVuSans},
        {"No Such Face", 0, CodePage::Cp932, kIpaGothic},   // Western set, Japanese game
        {"No Such Face", 0, CodePage::Cp1252, kDejaVuSans}, // Western game
        {"", 1, CodePage::Cp932, kIpaGothic},
        {"Malgun Gothic", 2, CodePage::Cp932, kIpaGothic}, // nothing covers Korean: any face
    };
    for (const auto& c : cases) {
        SetGameCodePage(c.codePage);
        bool found = false;
        FontFaceFile file = FontResolveFace(c.faceUtf8, c.charset, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(file.path, c.expected) << c.faceUtf8 << " charset " << c.charset;
    }
}

TEST_F(FontMatcher, NameExistsForInstalledAndMappedFamiliesCoveringTheSet) {
    const std::string sjisIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4E"; // IPAゴシック
    struct Case {
        std::string face;
        int charset;
        bool exists;
    } cases[] = {
        {"IPAGothic", -1, true},
        {sjisIpaGothic, 1, true},
        {"DejaVu Sans", 0, true},
        {"DejaVu Sans", 1, false},                                        // no Japanese glyphs
        {"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", 1, true}, // ＭＳ ゴシック, mapped to IPAGothic
        {"Meiryo UI", -1, true},
        {"Malgun Gothic", 2, false}, // mapped, but no Korean face is installed
        {"", -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontNameExists(c.face, c.charset), c.exists) << c.face << " " << c.charset;
    FontUseOnlyFiles({kDejaVuSans});
    EXPECT_FALSE(FontNameExists("MS Gothic", -1)); // nothing to map it to
}

TEST_F(FontMatcher, ListingsCountEverythingAndFillSixtyFourByteSlots) {
    EXPECT_EQ(FontListNames(nullptr, 0, 0), 4); // one name per family
    EXPECT_EQ(FontListNames(nullptr, 0, 1), 7); // with the localized names
    std::vector<char> buffer(2 * 64, 'x');
    EXPECT_EQ(FontListNames(buffer.data(), 2, 0), 4);
    for (int slot = 0; slot < 2; ++slot) {
        const char* name = buffer.data() + slot * 64;
        EXPECT_GT(std::strlen(name), 0u);
        EXPECT_LT(std::strlen(name), 64u);
    }
    std::vector<char> family(8 * 64);
    int count = FontListFamilyNames(family.data(), 8, "IPAGothic", 1);
    ASSERT_EQ(count, 2);
    std::vector<std::string> names{family.data(), family.data() + 64};
    EXPECT_EQ(names[0], "IPAGothic");
    EXPECT_EQ(names[1], "IPA\x83\x53\x83\x56\x83\x62\x83\x4E");
    EXPECT_EQ(FontListFamilyNames(family.data(), 8, "IPAGothic", 2), 0);
}

TEST_F(FontMatcher, PrivateFontsOfAFolderAreFoundByFamilyUntilRemoved) {
    test::TempDir folder;
    std::ofstream(folder.path() / "box.TTF", std::ios::binary) << test::WriteBoxFont("Tarn Box Face");
    std::ofstream(folder.path() / "notes.txt") << "not a font";
    std::filesystem::create_directory(folder.path() / "sub.ttf");
    // A FIFO named like a font would hold fontconfig's open of it for good: it is left out, at once.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.ttc").c_str(), 0644), 0);
    ASSERT_FALSE(FontNameExists("Tarn Box Face", -1));
    std::vector<std::string> added = FontAddPrivateFolder(folder.str());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(FontNameExists("Tarn Box Face", -1));
    EXPECT_EQ(FontResolveFace("tarn box face", 0).path, added[0]);
    int handle = CreateFontToHandle("Tarn Box Face", 20, 5, kFontTypeMono);
    EXPECT_EQ(FontMeasureText("AB", -1, handle), 20); // its own 500-unit boxes at a 20-pixel cell
    EXPECT_TRUE(FontRemovePrivate(added[0]));
    EXPECT_FALSE(FontNameExists("Tarn Box Face", -1));
    EXPECT_NE(FontResolveFace("Tarn Box Face", 0).path, added[0]);
    EXPECT_TRUE(FontNameExists("IPAGothic", -1)); // the pinned fonts stay
    EXPECT_FALSE(FontRemovePrivate(added[0]));
    EXPECT_TRUE(FontAddPrivateFolder((folder.path() / "missing").string()).empty());
}

} // namespace
} // namespace tarn
