// The program's life: start-up, the reset point, the outer loop, shut-down and restart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class MapScene;
struct Runtime;

// `WinMain`: remembers the argument vector (for a restart), runs InitializeAndRun and then Shutdown,
// which ends the process: code 0 after a normal run, 1 after a failed start.
[[noreturn]] void ProgramMain(int argc, char** argv);

// The services a run of the player needs besides its Runtime (the main interpreter, the message codes, the
// transition screen, the download job), connected to `runtime`: ProgramMain's, and that of a whole run
// inside another program (benchmarks).
void ConnectPlayerServices(Runtime& runtime);

// The start-up, the reset point and the outer loop. 0 when the outer loop ended; 1 when "Game.dat"
// could not be read or the kit did not start.
int InitializeAndRun(const std::string& commandLine);

// The reset point: the game state rebuilt from the files, then `sceneMode` 1. `firstPass` is the
// start-up's mark, cleared here.
void RunResetPoint(MapScene& scene, bool& firstPass);

// Runs the scene until a quit or the end of the game, passing through the reset point on every reset.
void RunOuterLoop(MapScene& scene, bool& firstPass);

// `MoveNetDownloadData`: the contents of "_NetDownloadData" of the data folder move into it.
void MoveNetDownloadData(const std::string& gameDataFolder);

// `Shutdown`: tools, kit, "Game.ini" and private fonts in order, the state dump of a headless run, then
// the exit with `exitCode`.
[[noreturn]] void Shutdown(int exitCode = 0);

// `RestartProgram`: most of the shut-down, then the same executable started anew with the original
// argument vector (no shell), then exit 0.
[[noreturn]] void RestartProgram();

// The argument vector the program was started with (argv[0] first).
void SetProgramArguments(std::vector<std::string> arguments);
// Joins the game's words with blanks: the command line the game sees.
std::string CommandLineFromArguments(const std::vector<std::string>& words);

} // namespace tarn
