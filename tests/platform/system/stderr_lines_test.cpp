// The stderr writer: bytes that could drive a terminal escaped, repeated lines folded into a count.
#include "platform/system/stderr_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

TEST(StderrLines, EscapesEveryByteThatCouldDriveATerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text: 100%", "plain text: 100%"},
        {"\x1b]0;title\x07\x1b[31mred", R"(\x1b]0;title\x07\x1b[31mred)"}, // a title change and a colour
        {"a\tb\rc\nd\x7f", R"(a\x09b\x0dc\x0ad\x7f)"},
        {std::string("nul\0here", 8), R"(nul\x00here)"},
        {"\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9 \xf0\x9f\x8e\xae", "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9 \xf0\x9f\x8e\xae"},
        {"\xc2\x9b[31m", R"(\xc2\x9b[31m)"},      // the C1 control sequence introducer in UTF-8
        {"\xc2\xa0", "\xc2\xa0"},                 // the first character past the C1 controls
        {"\x9b[31m", R"(\x9b[31m)"},              // the same as a lone byte (an 8-bit terminal takes it)
        {"\x83\x5c\x82\xa0", R"(\x83\\x82\xa0)"}, // Shift-JIS bytes left unconverted: the 0x5C is plain
        {"\xe6\x97", R"(\xe6\x97)"},              // a character cut short
        // An overlong form, a surrogate, a character past U+10FFFF.
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", R"(\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80)"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EscapeForTerminal(text), expected);
    }
}

TEST(StderrLines, LineBreaksBecomeSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"one line", "one line"},
        {"Unable to write to a\r\nPlease check.", "Unable to write to a / Please check."},
        {"a\n\n\r\nb\rc", "a / b / c"},
        {"\r\nlead and trail\n", "lead and trail"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(OnOneLine(text), expected);
    }
}

TEST(StderrLines, RepeatsInARowFoldIntoOneCountLine) {
    // "F" stands for a Flush (as at exit).
    struct Case {
        std::vector<std::string> writes;
        std::vector<std::string> out; // each call of the output
    };
    const std::string once = "(the line above repeated 1 more time)\n";
    const Case cases[] = {
        {{"a", "b", "a"}, {"a\n", "b\n", "a\n"}},
        {{"a", "a", "a", "b"}, {"a\n", "(the line above repeated 2 more times)\n", "b\n"}},
        {{"a", "a", "F"}, {"a\n", once}},
        {{"a", "a", "F", "a", "F"}, {"a\n", once, "a\n"}}, // the flush ends the run: the next one is written
        {{"a", "F", "F"}, {"a\n"}},                        // nothing to count, nothing written
        {{"\x1b[2J", "\x1b[2J", "b"}, {"\\x1b[2J\n", once, "b\n"}},
        {{"", "", "x"}, {"\n", once, "x\n"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        LineFolder folder([&](std::string_view text) { out.emplace_back(text); });
        for (const std::string& write : c.writes) {
            if (write == "F") {
                folder.Flush();
            } else {
                folder.Write(write);
            }
        }
        EXPECT_EQ(out, c.out) << ::testing::PrintToString(c.writes);
    }
}

} // namespace
} // namespace tarn
