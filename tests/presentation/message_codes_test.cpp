// Tests of the message-code tokenizer, the expansion to exact bytes, and the strippers.
#include <gtest/gtest.h>

#include "data/character_set.h"
#include "events/store_fixture.h"
#include "presentation/message_codes.h"
#include "presentation/stored_byte_codes.h"

namespace tarn {
namespace {

using test::StoreFixture;

// Expected strings hold raw 0x01 and 0x00 bytes and values above 127, so each int is narrowed to
// one char. A literal passed as const char* would stop at the first 0, and 0xFF comes back as the
// byte 0xFF.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// The expected tokens and positions are compared as whole vectors, so a case fails on a missing,
// extra or reordered token as well as a wrong offset. Each position is the byte offset of the
// code's start in the text.
struct TokenCase {
    const char* name;
    std::string text;
    bool valuesOnly;
    std::vector<int32_t> tokens, positions;
};

TEST(MessageCodesTest, TokenizerFindsCodesInTryOrder) {
    const std::vector<TokenCase> cases = {
        {"double backslash", "a\\\\b", false, {1}, {1}},
        {"capital C is a lone backslash", "\\C[1]", false, {2}, {0}},
        {"small c and a digit is nothing", "\\c1", false, {}, {}},
        {"variable code at the end", "\\v[3]", false, {10}, {0}},
        {"variable opening at the end", "\\v[", false, {}, {}},
        {"spare set 5", "\\v5[1]", false, {15}, {0}},
        {"spare set 0", "\\v0[1]", false, {}, {}},
        {"angle codes", "<X><C>", false, {124}, {3}},
        {"values only", "\\c[1]\\v[2]", true, {10}, {5}},
        {"sequence passed over", Bytes({1, 2, 5}) + "\\E", false, {105}, {3}},
        {"Shift-JIS trail backslash", "\x95\\c[1]", false, {}, {}},
        {"carriage return", "a\rb", false, {100}, {1}},
        {"every letter form",
         "\\cself[1]\\cdb[1]\\sdb[1]\\sp[1]\\space[1]\\sysS[1]\\ay[1]\\A-",
         false,
         {31, 51, 52, 114, 122, 41, 136, 133},
         {0, 9, 16, 23, 29, 38, 46, 52}},
        {"lone backslash at the end", "a\\", false, {2}, {1}},
        {"font without bracket", "\\font", false, {}, {}},
        // Sequences of length 0, -1, -5 and one cut by the end: each scan moves on and ends.
        {"length 0", Bytes({1, 0}) + "\\E", false, {105}, {2}},
        {"length -1", Bytes({1, 0xFF}) + "\\E", false, {105}, {2}},
        {"length -5", Bytes({1, 0xFB, 'x', '\\', 'E'}), false, {105}, {3}},
        {"length beyond the end", Bytes({'\\', 'N', 1, 100}), false, {106}, {0}},
        {"0x01 at the end", Bytes({'\\', 'N', 1}), false, {106}, {0}},
    };
    // SCOPED_TRACE names the failing case. Fresh vectors are passed each time so no tokens carry
    // over from the case before.
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> tokens, positions;
        TokenizeMessageCodes(c.text, tokens, positions, c.valuesOnly);
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(positions, c.positions);
    }
}

class ExpandTest : public ::testing::Test {
protected:
    ExpandTest() {
        fixture.runtime.DisplayWidth = 640;
        fixture.store().WriteInt(2000005, -3);
        fixture.store().WriteInt(2000001, 41);
        fixture.store().WriteString(3000002, "\\v[1]");
        fixture.dataBase.WriteString(1, 2, 10, "\\v[1]");
        fixture.dataBase.definitions.resize(5);
        fixture.dataBase.definitions[2].dataNames.assign(10, "");
        fixture.dataBase.definitions[2].dataNames[3] = "Sword";
        fixture.dataBase.definitions[2].typeName = "Weapons";
        // A data name that names itself: expanded once more, then left as it stands.
        fixture.dataBase.definitions[2].dataNames[4] = "<\\udb[2:4]>";
        fixture.sysDataBase.WriteInt(1, 0, 4, 1234);
    }
    // Every case uses the same three leading arguments, so only the text and valuesOnly differ
    // between cases.
    std::string Expand(const std::string& text, bool valuesOnly = false) {
        return ExpandMessageCodes(text, 3, 1, 1, valuesOnly);
    }
    StoreFixture fixture;
};

TEST_F(ExpandTest, SourceGivesExactBytes) {
    struct Case {
        const char* source;
        std::string expanded;
        size_t reports;
    };
    const std::vector<Case> cases = {
        {"\\c[12000]", Bytes({1, 6, 2, 16, 42, 29, 1}), 1},
        {"\\c[5]x", Bytes({1, 6, 2, 14, 14, 19, 1}) + "x", 0},
        {"\\f[1]", Bytes({1, 5, 3, 14, 16, 1}), 0},
        {"\\f[5000]", Bytes({1, 5, 3, 14 + 15, 14 + 39, 1}), 0},
        {"\\sp[0]", Bytes({1, 6, 12, 29, 77, 77, 1}), 0},
        {"\\space[-1500]", Bytes({1, 4, 18, 14, 14}), 0},
        {"\\space[0]", Bytes({1, 4, 18, 14 + 15, 14 + 40}), 0},
        {"\\mx[-20]", Bytes({1, 5, 24, 91, 66, 1}), 0},
        {"\\mx[6000]", Bytes({1, 5, 24, 170, 30, 1}), 0},
        {"\\i[12]", Bytes({1, 5, 22, 14, 14, 26}), 0},
        {"\\-[-150]", Bytes({1, 3, 7, 20}), 0},
        {"\\\\", Bytes({1, 2, 1}), 0},
        {"\\Q", Bytes({1, 2, 1}) + "Q", 0},
        {"a\rb", "ab", 0},
        {"\\r[x,y]", Bytes({1, 2, 9}) + "x,y]", 0},
        {"\\img[a.png]", Bytes({1, 2, 23}) + "a.png]", 0},
        {"<R>\\E\\A+\\^", Bytes({1, 2, 21, 1, 2, 5, 1, 2, 26, 1, 2, 16}), 0},
        {"\\v[5]", "-3", 0},
        {"\\sdb[1:0:4]", "1234", 0},
        {"\\udb[2:3]", "Sword", 0},
        {"\\udb[2:3] a:b:c]", "Sword a:b:c]", 0},
        {"\\udb[2]", "Weapons", 0},
        // A string variable's codes stay; a database string's are expanded in the second pass.
        {"\\s[2]", "\\v[1]", 0},
        {"\\udb[1:2:10]", "41", 0},
        {"\\udb[2:4]", "<<\\udb[2:4]>>", 0},
        // Only the first two characters count without a bracket.
        {"\\f[12", Bytes({1, 5, 3, 14, 26, 1}) + "[12", 1},
        {"\\v[3", "0[3", 1},
        // A slot outside 0..3 is reported and clamped: the digit byte never becomes 0 or 0x01.
        {"\\font[-14]", Bytes({1, 4, 17, 14, 1}), 1},
        {"\\font[9]", Bytes({1, 4, 17, 17, 1}), 1},
        // Ids that leave 32 bits are reported as bad ids and read nothing.
        {"[\\sdb[900:0:0]]", "[]", 1},
        {"\\v[2147483647]", "", 1},
        // atoi saturates.
        {"\\c[99999999999999]", Bytes({1, 6, 2, 16, 42, 29, 1}), 1},
    };
    // The report list is cleared per case, so the count checks only the reports that this one
    // expansion raised.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        fixture.recorder.reports.clear();
        EXPECT_EQ(Expand(c.source), c.expanded);
        EXPECT_EQ(fixture.recorder.reports.size(), c.reports);
    }
}

// In values-only mode, variables are replaced while display codes such as "\c[2]" and "\E" stay as
// source text. This matches the tokenizer case that finds only the "\v" code.
TEST_F(ExpandTest, ValuesOnlyKeepsDisplayCodes) {
    EXPECT_EQ(Expand("\\c[2]\\v[5]\\E", true), "\\c[2]-3\\E");
}

// With the wrap set, a leading "@number" line is removed from the text and its number is written
// to integer 9000000. The rest is wrapped in the "<" and ">" strings. A number too large for the
// face, like 1234567890, is reported and leaves the value 0.
TEST_F(ExpandTest, FacePrefixAndWrap) {
    struct Case {
        std::string text;
        std::string expanded;
        int32_t face;
        size_t reports;
    };
    const std::vector<Case> cases = {
        {"@12\nHello", "<Hello>", 12, 0},
        {"@12", "<>", 0, 0},
        {"@1234567890\nX", "<X>", 0, 1},
        {"Hi", "<Hi>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fixture.recorder.reports.clear();
        // The face value is reset to 0 before each case. Without this, a case that writes nothing
        // would still see the face from the case before.
        fixture.store().WriteInt(9000000, 0);
        MessageWrap wrap{true, "<", ">", true};
        EXPECT_EQ(ExpandMessageCodes(c.text, -1, -1, 1, false, wrap), c.expanded);
        EXPECT_EQ(fixture.store().ReadInt(9000000), c.face);
        EXPECT_EQ(fixture.recorder.reports.size(), c.reports);
    }
}

// The round trip shows what stripping keeps. Codes with a source spelling come back as that text,
// and a doubled backslash comes back as one. Size, icon, move and font codes disappear, and a
// colour code keeps its expanded bytes.
TEST_F(ExpandTest, ExpandThenStripRestoresSourceCodes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\E\\N\\r[\\<\\.\\!\\^<L><C><R>\\img[\\A+\\A-\\>", "\\E\\N\\r[\\<\\.\\!\\^<L><C><R>\\img[\\A+\\A-\\>"},
        {"pic\\\\a.png", "pic\\a.png"},
        {"a\\i[3]\\m[20]\\f[9]\\mx[1]\\my[2]\\ax[3]\\ay[4]b", "ab"},
        {"\\c[1]x", Bytes({1, 6, 2, 14, 14, 15, 1}) + "x"},
    };
    for (const auto& [source, stripped] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(StripMessageCodes(Expand(source)), stripped);
    }
    // Through the link, as the commands call it.
    MessageCodeService service;
    // The checks go through the link::MessageCodes reference, so they use the same interface that
    // the commands call.
    link::MessageCodes& codes = service;
    EXPECT_EQ(codes.Strip(Expand("a\\\\b")), "a\\b");
    EXPECT_EQ(codes.StripToLine(Expand("a\\E\nb")), "a\\E\\nb");
    // The interpreter reaches expansion only through the runtime's link, so the link must point at
    // the service before ExpandText is called.
    fixture.runtime.links.messageCodes = &service;
    Interpreter interpreter;
    interpreter.Init(0, false);
    EXPECT_EQ(interpreter.ExpandText("\\v[5]"), "-3");
    const std::string prefix = "[";
    // Here the prefix string stands in for the wrap's opening, and a null closing adds nothing
    // after "x". The "@7" line still sets the face value to 7.
    EXPECT_EQ(codes.Expand("@7\nx", -1, -1, 1, false, true, &prefix, nullptr, true), "[x");
    EXPECT_EQ(fixture.store().ReadInt(9000000), 7);
}

// These cases run on raw stored bytes without a fixture. A truncated sequence such as 01 02 at the
// end is kept as it stands, and a newline is not touched by StripMessageCodes.
TEST(StoredByteCodesTest, StripStopsAndEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // An op outside the table stays and the search goes on after it.
        {Bytes({1, 2, 99, 1, 2, 5}), Bytes({1, 2, 99}) + "\\E"},
        // A 01 05 sequence with another op stops the stripping, also for a removable one after it.
        {Bytes({1, 5, 2, 14, 14, 1, 1, 5, 3, 14, 14, 1}), Bytes({1, 5, 2, 14, 14, 1, 1, 5, 3, 14, 14, 1})},
        {Bytes({'a', 1, 2}), Bytes({'a', 1, 2})},
        {Bytes({1, 5, 22, 14}), ""},
        {"a\nb", "a\nb"},
    };
    for (const auto& [text, stripped] : cases)
        EXPECT_EQ(StripMessageCodes(text), stripped);
    // The to-line variant writes each newline as the two characters backslash and n, so the result
    // fits on one line.
    EXPECT_EQ(StripMessageCodesToLine("a\nb\n"), "a\\nb\\n");
}

// Widening inserts the length byte after 0x01 (01 02 … becomes 01 06 02 …, and 01 05 becomes 01 02
// 05). Plain text and a lone trailing 0x01 pass through unchanged.
TEST(StoredByteCodesTest, WidenAndUnescape) {
    EXPECT_EQ(WidenMessageCodes("plain"), "plain");
    EXPECT_EQ(WidenMessageCodes(Bytes({1, 2, 14, 14, 20, 1, 'x'})), Bytes({1, 6, 2, 14, 14, 20, 1, 'x'}));
    EXPECT_EQ(WidenMessageCodes(Bytes({1, 0x1F})), Bytes({1, 2, 1}));
    EXPECT_EQ(WidenMessageCodes(Bytes({1, 0x08, 'a', 1, 5})), Bytes({1, 0x08, 'a', 1, 2, 5}));
    EXPECT_EQ(WidenMessageCodes(Bytes({'a', 1})), Bytes({'a', 1}));
    // Each 01 02 01 sequence becomes a single backslash, and the bytes between sequences are
    // copied as they are.
    EXPECT_EQ(UnescapeBackslashCode(Bytes({1, 2, 1, 'a', 1, 2, 1})), "\\a\\");
}

} // namespace
} // namespace tarn
