// --help, --version and the game-folder word.
#include "shell/command_line.h"

#include <system_error>

#include "platform/files/game_folder.h"
#include "platform/text/code_page.h"

#ifndef TARN_VERSION
// A build that does not define TARN_VERSION answers --version with "tarn-player unknown".
#define TARN_VERSION "unknown"
#endif

namespace tarn {

namespace {

// A word that names an existing path (a dangling link too) or holds a path separator means a folder: a typo
// in it must not fall back to another folder and play that game.
bool NamesFolder(const std::string& word) {
    // An empty word never names a folder, so it goes to the game as a game word.
    if (word.empty()) return false;
    // A "/" alone makes the word the folder even when nothing is there, so a mistyped
    // "games/mygam" is not passed on to the game but left for the start to find missing.
    if (word.find('/') != std::string::npos) return true;
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link still exists; a failing query
    // gives a status that does not exist, and the word then goes to the game.
    return std::filesystem::exists(std::filesystem::symlink_status(word, ec));
}

} // namespace

ProgramInvocation ParseProgramArguments(const std::vector<std::string>& arguments) {
    ProgramInvocation invocation;
    // Help and version need the flag as the only word: with ["tarn-player", "--help", "x"] the
    // kind stays Play and "--help" becomes a game word, unless it names a path.
    if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h"))
        invocation.kind = ProgramInvocation::Kind::Help;
    if (arguments.size() == 2 && arguments[1] == "--version") invocation.kind = ProgramInvocation::Kind::Version;
    size_t first = 1;
    if (arguments.size() > 1 && NamesFolder(arguments[1])) {
        std::error_code ec;
        // When absolute fails, ec is set and the word is kept as typed for gameFolder, while
        // folderWord always holds it as typed.
        const std::filesystem::path absolute = std::filesystem::absolute(arguments[1], ec);
        invocation.folderWord = arguments[1];
        invocation.gameFolder = ec ? std::filesystem::path(arguments[1]) : absolute;
        first = 2;
    }
    // Every word after the folder word, or after argv[0] without one, goes to the game in order,
    // "-b FOLDER" and the flags included.
    for (size_t i = first; i < arguments.size(); ++i)
        invocation.gameWords.push_back(arguments[i]);
    return invocation;
}

std::optional<std::string> WhyNoGame(const std::filesystem::path& folder, std::string_view dataFolder) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    // A path the system cannot take (too long, a loop of links, a folder it may not enter) says the system's reason.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) return ec.message();
    if (!std::filesystem::exists(status)) return "there is no such folder";
    if (!std::filesystem::is_directory(status)) return "it is not a folder";
    // The game check runs only once the path is known to be an existing folder.
    if (HoldsGame(folder, dataFolder)) return std::nullopt;
    // The data folder name is turned into UTF-8 for the message; with "Data" it reads "it holds
    // none of Data/, Data.tarn and Game.dat".
    const std::string data = GameTextToUtf8(dataFolder);
    return "it holds none of " + data + "/, " + data + ".tarn and Game.dat";
}

// The raw string is printed as it stands, so its line breaks and indents are the output's own.
std::string UsageText() {
    return R"(Usage: tarn-player [GAME_DIR] [GAME_WORD...]
       tarn-player -h | --help | --version

Plays the game in GAME_DIR: a folder holding "Data/", "Data.tarn" or "Game.dat". A first word that names an
existing file or folder, or holds a "/", is GAME_DIR; when it holds no game, the start ends saying so. Without
it the game folder is TARN_GAME_DIR, else the player's own folder when it holds a game, else the current
folder. The other words go to the game: "Test_Of_Main" (test play), "-b FOLDER" (the data folder, inside
the game folder), "Use_Debug_Window", "-vinput ID VALUE" and "-sinput ID TEXT".

Keys: arrows or numpad walk; Z, Enter or Space confirm; X, Esc or Backspace cancel; Shift or C is the sub
button. F4 window size, F5 draw speed, F8 status line, F9 cursor lock, F11 full screen, F12 back to the
title, Print Screen a screenshot.

Run controls (environment; an empty value counts as unset, a bad one stops the start with exit code 2):
  TARN_HEADLESS=1                 no visible window, no sound device; message boxes go to stderr
  TARN_FRAMES=N                   quit after N frames
  TARN_VIRTUAL_CLOCK=1            a virtual clock: frames run unpaced and repeat exactly
  TARN_INPUT=FILE                 scripted input instead of keyboard, pads and mouse
  TARN_SCREENSHOT=FRAME:FILE,...  save the screen as PNG after these frames
  TARN_DUMP=FILE                  write the variables as JSON at shut-down
  TARN_DUMP_AT=FRAME:FILE,...     write the variables after these frames
  TARN_GRAPHICS=record|gl         the recording graphics back end (no window), or OpenGL (default)
  TARN_GAME_DIR=DIR               the game folder
  TARN_ARCHIVE_KEYS=K1,K2,K3      up to three archive keys
  TARN_SOUNDFONT=FILE             the SoundFont for MIDI
  TARN_AUDIO_DUMP=FILE            headless: write the mixed sound as WAV
  TARN_CALENDAR_TIME=SECONDS      a fixed calendar clock
  TARN_REPLAY_OUT=FILE            write the run's replay record at shut-down
  TARN_ERROR_POLICY=continue|wait|fail
                                  after an error report go on, wait for confirm, or exit 3 (default: wait
                                  with a window, continue headless)

Exit codes: 0 a normal end, 1 a start that failed or a game ended by a data error, 2 a bad run control,
3 an error report under TARN_ERROR_POLICY=fail, 128+N signal N ended the game. The README says more.
)";
}

std::string VersionText() {
    return std::string("tarn-player ") + TARN_VERSION + "\n";
}

} // namespace tarn
