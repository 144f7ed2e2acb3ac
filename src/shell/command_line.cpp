// --help, --version and the game-folder word.
#include "shell/command_line.h"

#include "platform/files/game_folder.h"

#ifndef TARN_VERSION
#define TARN_VERSION "unknown"
#endif

namespace tarn {

ProgramInvocation ParseProgramArguments(const std::vector<std::string>& arguments) {
    ProgramInvocation invocation;
    if (arguments.size() == 2 && arguments[1] == "--help") invocation.kind = ProgramInvocation::Kind::Help;
    if (arguments.size() == 2 && arguments[1] == "--version") invocation.kind = ProgramInvocation::Kind::Version;
    size_t first = 1;
    if (arguments.size() > 1 && !arguments[1].empty() && HoldsGame(arguments[1])) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(arguments[1], ec);
        invocation.gameFolder = ec ? std::filesystem::path(arguments[1]) : absolute;
        first = 2;
    }
    for (size_t i = first; i < arguments.size(); ++i)
        invocation.gameWords.push_back(arguments[i]);
    return invocation;
}

std::string UsageText() {
    return R"(Usage: tarn-player [GAME_DIR] [GAME_WORD...]
       tarn-player --help | --version

Plays the game in GAME_DIR: a folder holding "Data/", "Data.tarn" or "Game.dat". Without it the game folder
is TARN_GAME_DIR, else the player's own folder when it holds a game, else the current folder. The other
words go to the game: "Test_Of_Main" (test play), "-b FOLDER" (the data folder), "Use_Debug_Window",
"-vinput ID VALUE" and "-sinput ID TEXT".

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
                                  headless: after an error report go on, wait for confirm, or exit 3

Exit codes: 0 a normal end, 1 a start that failed, 2 a bad run control, 3 an error report under
TARN_ERROR_POLICY=fail. The README says more.
)";
}

std::string VersionText() {
    return std::string("tarn-player ") + TARN_VERSION + "\n";
}

} // namespace tarn
