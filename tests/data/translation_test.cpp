// Tests of the message table: its rows against the master table, Translate, and the keys the code uses.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/language.h"
#include "data/translation.h"
#include "data/translation_rows.h"
#include "platform/text/code_page.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARN_SOURCE_DIR;

std::string Cp932(std::string_view utf8) {
    bool lossy = false;
    std::string bytes = Utf8ToCodePage(utf8, CodePage::Cp932, &lossy);
    EXPECT_FALSE(lossy) << utf8;
    return bytes;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", c);
        out += buffer;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct MasterRow {
    int number;
    std::string name, source, english; // english empty: unchanged
};

std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        char c = field.at(++i);
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 's' ? ' ' : c;
    }
    return out;
}

// The master table read independently of the generator, converted to CP932 by the kit's iconv.
std::vector<MasterRow> ReadMasterTable() {
    std::vector<MasterRow> rows;
    std::istringstream lines(ReadFile(kSourceDir / "src/data/translation_table.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        EXPECT_EQ(fields.size(), 4u) << line;
        if (fields.size() != 4) continue;
        rows.push_back({std::stoi(fields[0]), fields[1], Cp932(Unescape(fields[2])),
                        fields[3].empty() ? "" : Cp932(Unescape(fields[3]))});
    }
    return rows;
}

// printf conversions in order ("%%" is none).
std::vector<std::string> Placeholders(std::string_view text) {
    auto in = [&](size_t j, std::string_view set) { return j < text.size() && set.find(text[j]) != set.npos; };
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        size_t j = i + 1;
        if (in(j, "%")) {
            i = j;
            continue;
        }
        while (in(j, "-+ #0"))
            ++j;
        while (in(j, "0123456789"))
            ++j;
        if (in(j, ".")) {
            ++j;
            while (in(j, "0123456789"))
                ++j;
        }
        if (text.substr(j, 3) == "I64") j += 3;
        while (in(j, "lh"))
            ++j;
        if (in(j, "diouxXeEfgGcsp")) {
            found.emplace_back(text.substr(i, j - i + 1));
            i = j;
        }
    }
    return found;
}

// English texts given to us that drop a placeholder at the end (extra arguments are ignored by
// printf) or join lines; every other English text keeps both.
constexpr size_t kGivenRows = 611;

const std::set<std::string_view> kFewerPlaceholders = {"CommonEventFileBrokenRestored"};
const std::set<std::string_view> kOtherLineBreaks = {"StartUpFailedAlreadyRunning", "FileDamagedRenamed",
                                                     "DatabaseFileBroken", "CommonEventFileBrokenRestored"};

TEST(TranslationTable, GeneratedRowsMatchTheMasterTableWithSharedPlaceholders) {
    std::vector<MasterRow> master = ReadMasterTable();
    auto rows = TranslationRows();
    // The first 611 rows are the given table; our own rows follow them.
    ASSERT_GE(master.size(), kGivenRows);
    ASSERT_EQ(rows.size(), master.size());

    std::set<std::string_view> keys, names;
    int unchanged = 0, english = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TranslationRow& row = rows[i];
        const MasterRow& want = master[i];
        SCOPED_TRACE("row " + std::to_string(want.number) + " " + want.name);
        EXPECT_EQ(want.number, static_cast<int>(i) + 1);
        EXPECT_EQ(row.name, want.name);
        EXPECT_EQ(Hex(row.source), Hex(want.source));
        EXPECT_EQ(row.unchanged, want.english.empty());
        EXPECT_EQ(Hex(row.english), Hex(row.unchanged ? want.source : want.english));
        keys.insert(row.source);
        names.insert(row.name);
        if (row.unchanged) {
            unchanged += i < kGivenRows;
        } else {
            english += i < kGivenRows;
            std::vector<std::string> shown = Placeholders(row.english), wanted = Placeholders(row.source);
            if (kFewerPlaceholders.count(row.name)) {
                ASSERT_LT(shown.size(), wanted.size());
                wanted.resize(shown.size());
            }
            EXPECT_EQ(shown, wanted);
            auto breaks = [](std::string_view t) { return std::count(t.begin(), t.end(), '\n'); };
            if (!kOtherLineBreaks.count(row.name)) {
                EXPECT_EQ(breaks(row.english), breaks(row.source));
            }
        }
    }
    EXPECT_EQ(keys.size(), rows.size());
    EXPECT_EQ(names.size(), rows.size());
    EXPECT_EQ(unchanged, 258);
    EXPECT_EQ(english, 353);
}

TEST(TranslationTable, ExactBytesOfTrickyRows) {
    // A text-code message: its backslash is a literal byte, and the long-vowel mark ends in 0x5B.
    EXPECT_EQ(Hex(kMsgCodeVariableBracketMissing),
              "83 47 83 89 81 5b 81 46 5c 76 5b 82 cc 81 75 5d 81 76 82 aa 8c a9 82 c2 82 a9 82 e8 82 dc 82 b9 82 f1");
    // An ideographic space (81 40) and a bare line feed.
    EXPECT_EQ(Hex(kMsgSecondInitStart), "91 e6 93 f1 8e 9f 8f 89 8a fa 89 bb 81 40 8a 4a 8e 6e 0a");
    // The full-width tilde exists only in CP932 (81 60).
    EXPECT_EQ(Hex(kMsgDescLiteralRange), "81 69 2d 39 39 39 39 39 39 81 60 39 39 39 39 39 39 81 6a");
    // In English the ideographic space becomes two spaces; the half-width katakana stay.
    EXPECT_EQ(Hex(TranslateFor(1, kMsgDescMapUnits)),
              "28 cf af cc df 8d c0 95 57 20 20 31 83 7d 83 58 82 f0 2b 31 82 c9 83 4a 83 45 83 93 83 67 29");
    // The 64-bit format stays as written; callers rewrite it for this platform.
    EXPECT_NE(std::string_view(TranslateFor(1, kMsgStatusFpsLine)).find("=%I64d.%I64dms<%s>"), std::string::npos);
    EXPECT_STREQ(TranslateFor(1, kMsgLabelProxyAddress), "Proxy \203A\203h\203\214\203X[\227\341:proxy.example.com]");
}

struct TranslateCase {
    int32_t language;
    std::string utf8Source;
    const char* expectedUtf8; // nullptr: the source itself
};

TEST(Translate, LooksUpByLanguage) {
    const TranslateCase cases[] = {
        {0, "読み込みエラー", nullptr},
        {1, "読み込みエラー", "Read Error"},
        {0, "ＭＳ ゴシック", nullptr},
        {1, "ＭＳ ゴシック", "MS UI Gothic"},
        {1, "；", ";"},
        {1, "：", ":"},
        {1, "，", ","},
        {1, ";", nullptr},
        {1, "←", nullptr},
        {1, "↑", nullptr},
        {1, "→", nullptr},
        {1, "↓", nullptr},
        {0, "↓", nullptr},
        // An English display text that is itself a source text is not looked up again.
        {1, "起動中です、初期化処理を行っています", "Starting up, initializing system"},
        {1, "Starting up, initializing system", "System Start-up. This process could take a few moments."},
        {0, "no such text", "<ERROR STRING>"},
        {1, "no such text", "<ERROR STRING>"},
        {1, "読み込みエラー ", "<ERROR STRING>"},
        {0, "読み込みエラー\n", "<ERROR STRING>"},
        {1, "", "<ERROR STRING>"},
        {2, "読み込みエラー", "<ERROR STRING>"},
        {-1, "←", "<ERROR STRING>"},
    };
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.utf8Source);
        std::string source = Cp932(c.utf8Source);
        std::string expected = c.expectedUtf8 ? Cp932(c.expectedUtf8) : source;
        EXPECT_EQ(Hex(TranslateFor(c.language, source)), Hex(expected));
    }
}

TEST(Translate, FollowsLanguageIndexAndKeepsItsPointers) {
    int32_t saved = LanguageIndex;
    LanguageIndex = 1;
    const char* english = Translate(kMsgReadError);
    EXPECT_STREQ(english, "Read Error");
    LanguageIndex = 0;
    EXPECT_STREQ(Translate(kMsgReadError), kMsgReadError);
    LanguageIndex = 1;
    EXPECT_EQ(Translate(std::string(kMsgReadError)), english); // same storage after switching back
    LanguageIndex = 7;
    EXPECT_STREQ(Translate(kMsgReadError), "<ERROR STRING>");
    EXPECT_STREQ(english, "Read Error");
    LanguageIndex = saved;
}

// The download worker translates while the main thread changes the language: every answer is one
// of the two display texts, never a torn or freed one.
TEST(Translate, WorkerLooksUpWhileTheLanguageChanges) {
    int32_t saved = LanguageIndex;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread worker([&] {
        while (!stop) {
            std::string_view text = Translate(kMsgReadError);
            if (text != "Read Error" && text != kMsgReadError) ++bad;
        }
    });
    for (int i = 0; i < 20000; ++i)
        LanguageIndex = i % 2;
    stop = true;
    worker.join();
    EXPECT_EQ(bad, 0);
    LanguageIndex = saved;
}

// Every Translate call in the source tree with a literal or a key constant must name a row, so a
// message typed in by hand cannot silently show "<ERROR STRING>". Stand-ins awaiting Translate count too.
TEST(Translate, EveryKeyUsedInTheCodeIsInTheTable) {
    std::set<std::string_view> names;
    for (const TranslationRow& row : TranslationRows())
        names.insert(row.name);

    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::string text = ReadFile(entry.path());
        ++files;
        for (size_t at = 0; (at = text.find("Translate", at)) != std::string::npos; at += 9) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
            size_t i = at + 9;
            if (text.compare(i, 4, "For(") == 0) {
                i = text.find(',', i);
                if (i == std::string::npos) break;
                ++i;
            } else if (text.compare(i, 1, "(") == 0 || text.compare(i, 8, "Pending(") == 0) {
                i = text.find('(', i) + 1;
            } else {
                continue;
            }
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            std::string argument;
            if (text.compare(i, 4, "kMsg") == 0) {
                size_t end = i;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                argument = text.substr(i, end - i);
            } else if (text.compare(i, 1, "\"") == 0) {
                size_t end = i + 1;
                while (end < text.size() && text[end] != '"')
                    end += text[end] == '\\' ? 2 : 1;
                argument = text.substr(i, end + 1 - i);
            } else {
                continue; // a computed text: nothing to check here
            }
            SCOPED_TRACE(entry.path().string() + ": " + argument);
            if (argument[0] == 'k') {
                EXPECT_TRUE(names.count(std::string_view(argument).substr(4))) << "unknown key constant";
                continue;
            }
            std::string literal = Unescape(argument.substr(1, argument.size() - 2));
            EXPECT_STRNE(TranslateFor(0, Cp932(literal)), kMissingTranslation) << "text not in the table";
        }
    }
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace tarn
