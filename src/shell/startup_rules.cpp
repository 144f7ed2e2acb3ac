// The start-up's pure decisions.
#include "shell/startup_rules.h"

#include "platform/text/code_page.h"

#include <clocale>
#include <cstdlib>
#include <utility>

namespace tarn {

namespace {

// Holds the start-up's decisions as small functions. The command line goes through three steps:
// GameCommandLine converts each non-blank run to game text, SplitCommandLine cuts the result into
// a fixed list of words, and the scanners read that list up to its first empty word. The language
// choice maps a game's character set and the system locale to names and compares them.
// DeriveScreen and DecideSoftMode turn stored game settings into the values the start-up sets.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// Reads like atoi: leading blanks, one optional sign, then digits up to the first non-digit. "
// -12x" gives -12, and text with no digits gives 0.
int32_t DecimalTextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negating in unsigned arithmetic avoids signed overflow, and the 32-bit pattern is then read
    // as int32: "4294967297" gives 1 and "2147483648" gives -2147483648.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

std::string GameCommandLine(std::string_view systemLine) {
    std::string line;
    // The line is walked in alternating runs of blanks and non-blanks. Blanks pass through
    // untouched and each other run is converted on its own, so a run that cannot be converted
    // keeps its original bytes without affecting its neighbours.
    for (size_t i = 0; i < systemLine.size();) {
        size_t end = i;
        const bool blank = IsBlank(systemLine[i]);
        while (end < systemLine.size() && IsBlank(systemLine[end]) == blank)
            ++end;
        const std::string_view run = systemLine.substr(i, end - i);
        bool lossy = false;
        const std::string converted = blank ? std::string() : Utf8ToGameText(run, &lossy);
        line += blank || lossy ? std::string(run) : converted;
        i = end;
    }
    return line;
}

CommandLineWordList SplitCommandLine(std::string_view line) {
    CommandLineWordList words;
    size_t count = 0, i = 0;
    // Stops when the fixed list is full, and later words are dropped. Unused slots stay empty,
    // which the scanners take as the end of the line.
    while (count < words.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        // A word is held in 255 bytes; the rest of a longer one is dropped.
        words[count++] = std::string(line.substr(start, std::min(i - start, kCommandLineWordBytes)));
    }
    return words;
}

CommandLineScan ScanCommandLine(const CommandLineWordList& words) {
    CommandLineScan scan;
    // Only the first kCommandLineScanWords words are looked at, and the first empty word ends the
    // scan.
    for (size_t i = 0; i < kCommandLineScanWords && !words[i].empty(); ++i) {
        if (words[i] == "Test_Of_Main") {
            scan.TestPlayFlag = 1;
        } else if (words[i] == "-b") {
            // The word after "-b" may lie beyond the scanned words; it is still one of the fifty.
            scan.DataFolder = (i + 1 < words.size() ? words[i + 1] : std::string()) + "/";
            // ++i keeps the folder word from being read as an option. A "-b" in the last slot
            // gives "/" alone, and a later "-b" overrides an earlier one.
            ++i;
        }
    }
    return scan;
}

bool CommandLineAsksDebugWindow(const CommandLineWordList& words) {
    for (size_t i = 0; i < kCommandLineScanWords && !words[i].empty(); ++i)
        if (words[i] == "Use_Debug_Window") return true;
    return false;
}

std::vector<CommandLineVariable> ScanCommandLineVariables(const CommandLineWordList& words) {
    // Words past the fiftieth do not exist: they read as empty.
    const auto word = [&words](size_t k) { return k < words.size() ? std::string_view(words[k]) : std::string_view(); };
    std::vector<CommandLineVariable> found;
    // Unlike the other scans this one may reach every word of the list. "-vinput 5 10" gives
    // integer variable 5 with value 10, and "-sinput 3 hi" gives string variable 3 with text "hi".
    for (size_t i = 0; i < words.size() && !words[i].empty(); ++i) {
        const bool isInt = words[i] == "-vinput", isString = words[i] == "-sinput";
        if (!isInt && !isString) continue;
        CommandLineVariable variable;
        variable.isString = isString;
        variable.id = DecimalTextToInt(word(i + 1));
        if (isString)
            variable.text = std::string(word(i + 2));
        else
            variable.value = DecimalTextToInt(word(i + 2));
        found.push_back(std::move(variable));
        // Together with the loop's ++i this skips the option and both of its words. A missing id
        // or value reads as empty text, which gives 0.
        i += 2;
    }
    return found;
}

// Character sets other than 2, 3 and 4 name no language, which turns the mismatch warning off in
// DecideLanguage.
std::string GameLanguageName(int32_t characterSet) {
    switch (characterSet) {
    case 2:
        return "Korean";
    case 3:
        return "Chinese (Traditional)";
    case 4:
        return "Chinese (Simplified)";
    default:
        return {};
    }
}

std::string LanguageNameOfLocale(std::string_view locale) {
    // The language code ends at the first '_', '.' or '@': "ja_JP.UTF-8" gives "ja" and then
    // "Japanese".
    const size_t cut = locale.find_first_of("_.@");
    const std::string_view code = locale.substr(0, cut);
    if (code.empty()) return {};
    // The C and POSIX locales (C.UTF-8 is common on servers and in containers) give their messages in English.
    if (code == "C" || code == "POSIX") return "English";
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"ja", "Japanese"},   {"en", "English"},   {"ko", "Korean"},     {"de", "German"},  {"fr", "French"},
        {"es", "Spanish"},    {"it", "Italian"},   {"pt", "Portuguese"}, {"ru", "Russian"}, {"nl", "Dutch"},
        {"pl", "Polish"},     {"sv", "Swedish"},   {"fi", "Finnish"},    {"da", "Danish"},  {"nb", "Norwegian"},
        {"cs", "Czech"},      {"hu", "Hungarian"}, {"tr", "Turkish"},    {"th", "Thai"},    {"vi", "Vietnamese"},
        {"id", "Indonesian"}, {"uk", "Ukrainian"}, {"el", "Greek"},      {"he", "Hebrew"},  {"ar", "Arabic"},
    };
    if (code == "zh") {
        // Chinese is named by its script, as the Windows names are: Taiwan and Hong Kong write Traditional.
        const std::string_view region =
            cut != std::string_view::npos && locale[cut] == '_' ? locale.substr(cut + 1, 2) : std::string_view();
        return region == "TW" || region == "HK" || region == "MO" ? "Chinese (Traditional)" : "Chinese (Simplified)";
    }
    for (const auto& [prefix, name] : kNames)
        if (code == prefix) return std::string(name);
    return {};
}

std::string SystemLanguageName() {
    // The first non-empty variable decides, in POSIX order. An unrecognised value there gives ""
    // without trying the next variable.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LanguageNameOfLocale(value);
    }
    return {};
}

LanguageDecision DecideLanguage(int32_t characterSet, const std::string& systemLanguage) {
    LanguageDecision decision;
    // The game's name must occur inside the system's name, or a warning is shown: a game in
    // "Chinese (Traditional)" on a "Chinese (Simplified)" system warns.
    decision.gameLanguage = GameLanguageName(characterSet);
    // A failed query (empty name) shows no warning.
    decision.warn = !decision.gameLanguage.empty() && !systemLanguage.empty() &&
                    systemLanguage.find(decision.gameLanguage) == std::string::npos;
    // Any known system language but Japanese forces English, whether or not a warning is shown: a
    // Korean game on "English" does both.
    decision.forceEnglish = !systemLanguage.empty() && systemLanguage != "Japanese";
    return decision;
}

ScreenDerivation DeriveScreen(int32_t gameWidth, int32_t gameHeight, int32_t tileSize, int32_t frameRate,
                              int32_t previousTileSize) {
    ScreenDerivation screen;
    // Only a 320x240 game is doubled, to a 640x480 display; every other size keeps scale 1.
    screen.ScreenScale = gameWidth == 320 && gameHeight == 240 ? 2 : 1;
    // A tile size other than 16, 32 or 40 keeps the previous one.
    screen.DrawTileSize = tileSize == 16 || tileSize == 32 || tileSize == 40 ? tileSize : previousTileSize;
    screen.DisplayWidth = gameWidth * screen.ScreenScale;
    screen.DisplayHeight = gameHeight * screen.ScreenScale;
    // Rates outside 1..60 count as 60, and the division truncates: 30 gives 2, 60 gives 1 and 45
    // gives 1.
    screen.FrameStepFactor = 60 / (frameRate >= 1 && frameRate <= 60 ? frameRate : 60);
    return screen;
}

bool DecideSoftMode(int32_t previousStart, int32_t softModeFlag) {
    // Soft mode follows when either value is exactly 1; other non-zero values do not count.
    return previousStart == 1 || softModeFlag == 1;
}

} // namespace tarn
