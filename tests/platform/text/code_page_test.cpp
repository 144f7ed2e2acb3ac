// Code-page conversion by character set.
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(CodePage, CharacterSetSelectsCodePage) {
    struct Case {
        int set;
        CodePage expected;
    } cases[] = {{0, CodePage::Cp932}, {1, CodePage::Cp932}, {2, CodePage::Cp949}, {3, CodePage::Cp950},
                 {4, CodePage::Cp936}, {5, CodePage::Cp1252}, {6, CodePage::Cp932}, {-1, CodePage::Cp932}};
    for (const auto& c : cases) EXPECT_EQ(CodePageForCharacterSet(c.set), c.expected) << c.set;
}

TEST(CodePage, ConvertsBothWays) {
    struct Case {
        CodePage codePage;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {CodePage::Cp932, "\x95\x5C", "表"},          // trail byte 0x5C
        {CodePage::Cp932, "\x81\x60", "\xEF\xBD\x9E"}, // CP932's wave dash is U+FF5E
        {CodePage::Cp932, "abc\xB1", "abc\xEF\xBD\xB1"}, // half-width katakana
        {CodePage::Cp949, "\xC7\xD1", "한"},
        {CodePage::Cp950, "\xA4\xA4", "中"},
        {CodePage::Cp936, "\xD6\xD0", "中"},
        {CodePage::Cp1252, "caf\xE9 \x80", "café €"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_TRUE(TryCodePageToUtf8(c.bytes, c.codePage, out));
        EXPECT_EQ(out, c.utf8);
        bool lossy = true;
        EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage, &lossy), c.bytes);
        EXPECT_FALSE(lossy);
    }
}

TEST(CodePage, InvalidBytesAndUnencodableCharacters) {
    std::string out;
    EXPECT_FALSE(TryCodePageToUtf8("a\x81", CodePage::Cp932, out)); // a lone lead byte
    EXPECT_EQ(CodePageToUtf8("a\xA0z", CodePage::Cp932), "a\xEF\xBF\xBDz");
    bool lossy = false;
    EXPECT_EQ(Utf8ToCodePage("a한b", CodePage::Cp932, &lossy), "ab");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(Utf8ToCodePage("x\xFFy", CodePage::Cp932, &lossy), "xy"); // invalid UTF-8 dropped
    EXPECT_TRUE(lossy);
}

TEST(CodePage, GameCodePageFollowsTheSetting) {
    SetGameCodePage(CodePage::Cp1252);
    EXPECT_EQ(GameTextToUtf8("\xE9"), "é");
    SetGameCodePage(CodePage::Cp932);
    EXPECT_EQ(GameTextToUtf8("\x95\x5C"), "表");
}

} // namespace
} // namespace tarn
