// The start-up's pure decisions: the command-line scan, the language rule, the screen derivation, the
// software-drawing decision and the command-line variables of the reset point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

inline constexpr size_t kCommandLineWordCount = 50;
inline constexpr size_t kCommandLineScanWords = 40;
inline constexpr size_t kCommandLineWordBytes = 255;

// `CommandLineWords`: up to 50 words; the words the line does not supply are empty.
using CommandLineWordList = std::array<std::string, kCommandLineWordCount>;

// Splits at white space into at most 50 words; a longer word is cut to 255 bytes and further words
// are dropped.
CommandLineWordList SplitCommandLine(std::string_view line);

// The system's command line (UTF-8) as the game's words: each word converted to the game's code page;
// a word the code page cannot hold keeps the system's bytes (the file layer finds a name by them too).
std::string GameCommandLine(std::string_view systemLine);

struct CommandLineScan {
    int32_t TestPlayFlag = 0;
    std::string DataFolder = "Data/";
};
// The first 40 words up to the first empty one: "Test_Of_Main" and "-b FOLDER".
CommandLineScan ScanCommandLine(const CommandLineWordList& words);
// Whether "Use_Debug_Window" stands among the first 40 words before the first empty one.
bool CommandLineAsksDebugWindow(const CommandLineWordList& words);

// One "-vinput ID VALUE" or "-sinput ID TEXT" of the whole line, in order.
struct CommandLineVariable {
    bool isString = false;
    int32_t id = 0;
    int32_t value = 0;
    std::string text;
};
std::vector<CommandLineVariable> ScanCommandLineVariables(const CommandLineWordList& words);

// The English name of the language of `CharacterSet` (2 Korean, 3 and 4 Chinese), or empty.
std::string GameLanguageName(int32_t characterSet);
// The English name of a POSIX locale ("ja_JP.UTF-8" gives "Japanese"; C and POSIX give "English"); empty for an
// empty locale or one we cannot name, which the rule treats as a failed query.
std::string LanguageNameOfLocale(std::string_view locale);
// The system's default locale name in English (LC_ALL, LC_MESSAGES, LANG), or empty.
std::string SystemLanguageName();

struct LanguageDecision {
    bool warn = false;         // show the locale hint for the game's language
    std::string gameLanguage;  // the name filled into the hint
    bool forceEnglish = false; // LanguageIndex = 1
};
LanguageDecision DecideLanguage(int32_t characterSet, const std::string& systemLanguage);

struct ScreenDerivation {
    int32_t ScreenScale = 1;
    int32_t DrawTileSize = 32;
    int32_t DisplayWidth = 640;
    int32_t DisplayHeight = 480;
    int32_t FrameStepFactor = 1;
};
// From the game's size, its `TileSize` byte (16, 32 or 40 pixels), its frame rate and
// the previous tile size (kept for any other option value). A frame rate of 0 or outside 1..60 counts
// as 60, so the factor is never 0.
ScreenDerivation DeriveScreen(int32_t gameWidth, int32_t gameHeight, int32_t tileSize, int32_t frameRate,
                              int32_t previousTileSize = 32);

// Software drawing when the previous run never got past the kit's start ("Start=1") or the file asks.
bool DecideSoftMode(int32_t previousStart, int32_t softModeFlag);

// Decimal text to integer as the C library's atoi reads it (sign and leading digits; else 0).
int32_t DecimalTextToInt(std::string_view text);

} // namespace tarn
