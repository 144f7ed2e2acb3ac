// Code-page conversion by character set.
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/text/utf8.h"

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

constexpr CodePage kAllCodePages[] = {CodePage::Cp932, CodePage::Cp949, CodePage::Cp950, CodePage::Cp936,
                                      CodePage::Cp1252};
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// `text` copied into a heap block of exactly its size, so that a read one byte past it is caught by ASan.
struct ExactBytes {
    explicit ExactBytes(std::string_view text) : block(new char[text.size()]), size(text.size()) {
        text.copy(block.get(), size);
    }
    std::string_view view() const { return {block.get(), size}; }
    std::unique_ptr<char[]> block;
    size_t size;
};

// How many characters `utf8` holds; -1 when it is not valid UTF-8.
int CharacterCount(std::string_view utf8) {
    int count = 0;
    for (size_t at = 0; at < utf8.size(); ++count) {
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8At(utf8, at, codePoint);
        if (length == 0) return -1;
        at += length;
    }
    return count;
}

TEST(CodePage, ABadSequenceTheConverterTakesWholeEndsTheText) {
    // CP949's converter takes the pair A2 E8 whole and answers that it is not valid, with nothing left after it:
    // the text ends there, not valid, and the display form marks the bad sequence once.
    struct Case {
        std::string_view bytes;
        std::string_view converted; // what TryCodePageToUtf8 gives before the bad sequence
    } const cases[] = {{"\xA2\xE8", ""}, {"a\xA2\xE8", "a"}, {"\xC7\xD1\xA2\xE8", "한"}};
    for (const Case& c : cases) {
        const ExactBytes bytes(c.bytes);
        std::string out = "stale";
        EXPECT_FALSE(TryCodePageToUtf8(bytes.view(), CodePage::Cp949, out)) << c.converted;
        EXPECT_EQ(out, c.converted);
        EXPECT_EQ(CodePageToUtf8(bytes.view(), CodePage::Cp949), std::string(c.converted) + kReplacement);
    }
}

TEST(CodePage, EveryTwoByteTextConvertsWithinItsBytes) {
    // Every pair of bytes in every code page, both ways, read from a block of exactly two bytes: nothing is read
    // past them, and two bytes never give more than two characters (or, the other way, two bytes).
    for (const CodePage page : kAllCodePages) {
        int notValid = 0;
        for (int pair = 0; pair < 0x10000; ++pair) {
            const char text[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
            const ExactBytes bytes(std::string_view(text, 2));
            std::string strict;
            const bool valid = TryCodePageToUtf8(bytes.view(), page, strict);
            const std::string shown = CodePageToUtf8(bytes.view(), page);
            const int strictCount = CharacterCount(strict), shownCount = CharacterCount(shown);
            if (strictCount < 0 || strictCount > 2 || shownCount < 1 || shownCount > 2 ||
                valid != (shown.find(kReplacement) == std::string::npos) || (valid && shown != strict)) {
                ADD_FAILURE() << CodePageName(page) << " " << std::hex << pair << ": " << valid << " '" << strict
                              << "' '" << shown << "'";
            }
            notValid += valid ? 0 : 1;

            bool lossy = false, replacedLossy = false;
            const std::string plain = Utf8ToCodePage(bytes.view(), page, &lossy);
            const std::string replaced = Utf8ToCodePage(bytes.view(), page, &replacedLossy, '?');
            if (plain.size() > 2 || replaced.size() > 2 || lossy != replacedLossy ||
                (lossy && replaced.find('?') == std::string::npos)) {
                ADD_FAILURE() << CodePageName(page) << " from UTF-8 " << std::hex << pair << ": " << lossy << " '"
                              << plain << "' '" << replaced << "'";
            }
        }
        EXPECT_GT(notValid, 0) << CodePageName(page);
    }
}

TEST(CodePage, AUtf8SequenceCutByTheEndIsOneDroppedCharacter) {
    // Towards a code page, a sequence the text's end cuts is one character that cannot be held: its bytes go, and
    // one replacement stands for them.
    const std::string_view cut[] = {"a\xC3", "a\xE3", "a\xE3\x81", "a\xF0\x9F", "a\xF0\x9F\x98"};
    for (const CodePage page : kAllCodePages) {
        for (const std::string_view text : cut) {
            const ExactBytes bytes(text);
            bool lossy = false;
            EXPECT_EQ(Utf8ToCodePage(bytes.view(), page, &lossy), "a") << CodePageName(page) << " " << text.size();
            EXPECT_TRUE(lossy);
            EXPECT_EQ(Utf8ToCodePage(bytes.view(), page, nullptr, '?'), "a?")
                << CodePageName(page) << " " << text.size();
        }
    }
}

TEST(CodePage, GameCodePageFollowsTheSetting) {
    SetGameCodePage(CodePage::Cp1252);
    EXPECT_EQ(GameTextToUtf8("\xE9"), "é");
    SetGameCodePage(CodePage::Cp932);
    EXPECT_EQ(GameTextToUtf8("\x95\x5C"), "表");
}

} // namespace
} // namespace tarn
