// Character-set stepping, byte classes, and the search and copy that respect characters and control codes.
#include "data/character_set.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

class CharacterSetTest : public ::testing::Test {
protected:
    void TearDown() override { SetCharacterSetIndex(1); }
};

TEST_F(CharacterSetTest, NextCharacterStepsByTheLeadByteRuleOfEachSet) {
    struct Case {
        const char* text;
        int set;
        bool whole;
        int step;
    } cases[] = {
        {"\x95\x5C", 1, true, 2}, {"\x95\x5C", 5, true, 1}, {"\x95\x5C", 1, false, 1}, // 表
        {"\x95\x5C", 0, true, 2}, {"\x95\x5C", 9, true, 2}, {"\xE0\x40", 1, true, 2},
        {"\xC7\xD1", 2, true, 2}, {"\xC7\xD1", 1, true, 1}, // Korean lead; half-width kana in Shift-JIS
        {"\xFD\x41", 3, true, 2}, {"\xFD\x41", 1, true, 1}, {"\xFF\x41", 4, true, 2},
        {"\x95", 1, true, 1}, // a lead byte before the terminator stops on it
        {"A", 1, true, 1},        {"", 1, true, 0},
    };
    for (const auto& c : cases) {
        SetCharacterSetIndex(c.set);
        EXPECT_EQ(NextCharacter(c.text, c.whole) - c.text, c.step) << c.text << " set " << c.set;
    }
}

TEST_F(CharacterSetTest, ClassifyByteScansFromTheStart) {
    struct Case {
        std::string text;
        int set;
        std::vector<int> classes; // for every index, then one past the end
    } cases[] = {
        {"\x95\x5C\x41", 1, {1, 2, 0, 0}},
        {"\x95\x5C\x41", 5, {0, 0, 0, 0}},
        {"\x95\x5C\x95\x5C", 1, {1, 2, 1, 2, 0}},
        {"\x95\x7F\x41", 1, {1, 0, 0, 0}}, // 0x7F cannot trail
        {"\x81\x81\x81", 3, {1, 2, 1, 0}},
        {std::string("\x95\0\x5C", 3), 1, {1, 0, 0, 0}}, // the zero byte ends the text
    };
    for (const auto& c : cases) {
        SetCharacterSetIndex(c.set);
        for (size_t i = 0; i < c.classes.size(); ++i)
            EXPECT_EQ(ClassifyByte(c.text, int(i)), c.classes[i]) << i;
        EXPECT_EQ(ClassifyByte(c.text, -1), 0);
    }
}

TEST_F(CharacterSetTest, FindInTextMatchesCharactersAndSkipsControlSequences) {
    struct Case {
        std::string text, pattern;
        int start, set, expected;
    } cases[] = {
        {"\x95\x5C", "\\", 0, 1, -1}, // 0x5C only as the trail byte of 表
        {"\x95\x5Cx\\", "\\", 0, 1, 3},
        {"\x95\x5C", "\\", 0, 5, 1},               // no lead bytes in the Western set
        {"\x95\x5C\x5C\x41", "\x5C\x41", 0, 1, 2}, // two bytes: not at the trail byte
        {"\x95\x5C\x41\x42", "\x5C\x41\x42", 0, 1, -1},
        {"\x95\x5C\x41\x42\x43", "\x5C\x41\x42\x43", 0, 1, 1}, // four bytes: a plain byte search
        {"\x01\x02\x01\x02", "\x02", 0, 1, 3},                 // the escaped backslash sequence is skipped
        {"\x01\x02\x01\x02", "\x01\x02\x01", 0, 1, 0},         // unless the pattern itself begins with 0x01
        {"\x01\x02\x41\x42", "\x42", 0, 1, 3},
        {"\x01\x02\x41\x42", "\x41", 0, 1, -1},
        {"\x95\x01\x02", "\x02", 0, 1, 2}, // 0x01 after a lead byte opens no sequence
        {"\x01\xFFx", "x", 0, 1, 2},       // a negative count still advances
        {"ab\x01\x7F", "b", 0, 1, 1},      // a count past the end is cut there
        {"abcabc", "b", 2, 1, 4},
        {"abcabc", "bc", 4, 1, 4},
        {"abc", "c", 3, 1, -1},
        {"abc", "c", 4, 1, -1},
        {"abc", "c", -1, 1, -1},
        {"abc", "", 0, 1, -1},
        {"ab", "abc", 0, 1, -1},
    };
    for (const auto& c : cases) {
        SetCharacterSetIndex(c.set);
        EXPECT_EQ(FindInText(c.text, c.pattern, c.start), c.expected)
            << ::testing::PrintToString(c.text) << " / " << ::testing::PrintToString(c.pattern);
    }
}

TEST_F(CharacterSetTest, CopyWithoutMessageCodesDropsWholeSequences) {
    EXPECT_EQ(CopyWithoutMessageCodes("A\x01\x02\x01"
                                      "B\x01\x03xyC"),
              "ABC");
    EXPECT_EQ(CopyWithoutMessageCodes("\x95\x01\x02"), "\x95\x01\x02"); // inside a double-byte character
    EXPECT_EQ(CopyWithoutMessageCodes("ab\x01\x7F"), "ab");
    SetCharacterSetIndex(5);
    EXPECT_EQ(CopyWithoutMessageCodes("\x95\x01\x02\x01z"), "\x95z");
}

} // namespace
} // namespace tarn
