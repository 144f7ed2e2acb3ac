// Whole runs of tarn-player for the tests: a game folder played headless on the virtual clock with scripted
// keys and a fixed calendar clock, the variables and the screen taken after chosen frames, and their
// comparison with golden files under tests/data, or with a second run of the same script.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/image_codec.h"
#include "test_paths.h"

namespace tarn::test {

// The calendar clock of whole runs (2023-11-14 22:13:20 UTC): dates, save seeds and screenshot names repeat.
inline constexpr int64_t kRunCalendarTime = 1700000000;

struct PlayerRun {
    int frames = 5;         // TARN_FRAMES
    std::string words;      // the game's command-line words, as a shell reads them
    std::string input;      // the TARN_INPUT script ("FRAME ACTION ..." lines); empty: no scripted input
    std::vector<int> shots; // frames (from 1) after whose present the screen is saved
    std::vector<int> dumps; // frames after which the variables are dumped; the shut-down dump is always taken
    std::optional<int64_t> calendarTime = kRunCalendarTime; // none: the real calendar clock
    bool recordReplay = false; // TARN_REPLAY_OUT: the run's replay record is written at shut-down
    std::string env;           // more VAR=VALUE words for the shell, quoted as it wants them
    std::string launcher;      // a command that starts the player (e.g. test::OnXvfb(...)); empty: none
    bool otherUser = false;    // as root, whom permissions do not stop: the player runs as the user otherUserId
    uid_t otherUserId = 65534; // that user, and the group of the same number: nobody unless a test wants its own
    bool keepErrorLog = false; // a plain file at the error log's name is the test's, not an earlier run's log
};

// What a run as another user needs, for tests of what permissions stop. As root, `prefix` starts a command as the
// user `user` (nobody by default) in the group of the same number, and `player` and `lsanOptions` name copies in
// `scratch` of the player and the leak suppressions, since the checkout may lie in a folder only root may enter;
// `scratch` is opened to everyone. Otherwise `prefix` is empty and the others name the checkout's own.
struct OtherUser {
    std::string prefix;
    std::string player;
    std::string lsanOptions;
};
OtherUser PrepareOtherUser(const std::filesystem::path& scratch, uid_t user = 65534);
// False when this process is root and cannot start a program as nobody (no setpriv), or nobody cannot reach the
// temporary folder (one below a home folder only root may enter) where the tests make their games.
bool OtherUserAvailable();

// `text` in single quotes for the shell (for a PlayerRun's `env` or `words`).
std::string ShellQuoted(const std::string& text);

// The words of a run's environment that preload `library` into the player: the library copied into `scratch`, where
// the user of a run as another user may read it, and the sanitizer told to let a library come before its own.
std::string PreloadWords(const std::filesystem::path& library, const std::filesystem::path& scratch);

// A run of `frames` frames on the TARN_INPUT script `input`, the variables dumped after the frames of `dumps`
// and the screen saved after those of `shots`.
PlayerRun ScriptedRun(int frames, std::string input, std::vector<int> dumps = {}, std::vector<int> shots = {});

struct RunOutcome {
    int exitCode = -1; // -1: the player did not exit on its own
    int signal = 0;    // the signal that ended a PlayerProcess (RunPlayer's shell makes that exit code 128 + N)
    std::string log;   // its stderr
    std::string dump;  // the shut-down dump (TARN_DUMP) as written
    std::map<int, std::string> frameDumps; // by frame (TARN_DUMP_AT)
    std::map<int, RgbaImage> shots;        // by frame; a frame whose PNG is missing or damaged is left out
    std::string errorLog;                  // "Game_ErrorLog.txt" after the run; empty when nothing was reported
    std::vector<uint8_t> replay;           // the TARN_REPLAY_OUT file
};

// Plays the game in `game`. The run's files stay in that folder: input.txt, stderr.txt, dump.json,
// dump_F.json, shot_F.png and replay.bin; those of an earlier run there, and its error log, are removed
// first, so that everything in the outcome is this run's (only a plain file in the error log's place is taken for an
// earlier run's log: anything else there is the test's, and stays, and is not read).
RunOutcome RunPlayer(const std::filesystem::path& game, const PlayerRun& run);

// The same run started in the background, for a test that acts on the player while it plays (sends it a signal):
// the process is the player's own. One still running when this is destroyed is killed (SIGKILL) and reaped.
class PlayerProcess {
public:
    PlayerProcess(std::filesystem::path game, PlayerRun run);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;
    pid_t Pid() const { return pid_; } // -1 when it could not be started
    // The outcome once the player has ended, waiting up to `limit`; none while it runs (or after it was collected).
    std::optional<RunOutcome> Wait(std::chrono::milliseconds limit);

private:
    std::filesystem::path game_;
    PlayerRun run_;
    std::optional<TempDir> scratch_; // for a run as another user
    pid_t pid_ = -1;
    bool ended_ = false;
};

// A TARN_DUMP file's values: the ints by id, the strings by id as the hex of their bytes; and what the running
// program wrote of the kit's cursor and of the class behind each link, by name (shell/run_probe.h).
struct VariableDump {
    std::map<int32_t, int64_t> ints;
    std::map<int32_t, std::string> strings;
    std::map<std::string, std::string> kit;
    std::map<std::string, std::string> links;
};
VariableDump ParseVariableDump(const std::string& json);
// Bytes as a dump holds a string: lower-case hex, two digits a byte.
std::string DumpHex(const std::string& bytes);

// The values that differ between two dumps, one "ID: expected -> actual" line each (a value missing on one
// side shows as "none"), skipping the ids for which `skip` answers true; empty when they agree.
std::string DumpDifferences(const VariableDump& expected, const VariableDump& actual,
                            bool (*skip)(int32_t id) = nullptr);

// The part of a screenshot kept as a golden: a rectangle (a width or height of 0 reaches the image's edge), of
// which every `step`-th pixel across and down is taken (2 halves it), so that golden PNGs stay small.
struct GoldenArea {
    int x = 0, y = 0, width = 0, height = 0;
    int step = 1;
};
RgbaImage CropImage(const RgbaImage& image, const GoldenArea& area);

// Compares a run with its goldens in tests/data/FOLDER: "dump_F.txt" for the dump after frame F and
// "dump_end.txt" for the shut-down dump (one "ID VALUE" line per value, strings as hex), "frame_F.png" for
// the screen after frame F (its `area`) at the graphics kit's tolerance, and "error_log.txt" for the error log (no
// file: nothing may be reported). With TARN_UPDATE_GOLDEN=1 the goldens are written from the run instead (an error-log
// golden the run no longer earns is removed). Answers what differs; empty when everything agrees.
std::string CompareRunWithGoldens(const std::string& folder, const RunOutcome& outcome, const GoldenArea& area = {});

// The dump after frame `frame` against its golden "dump_F.txt" alone (as CompareRunWithGoldens compares it), for
// a shorter run of a script whose goldens a longer run keeps. Empty when they agree.
std::string CompareFrameDumpWithGolden(const std::string& folder, int frame, const std::string& dumpJson);

// What differs between two runs of one script: determinism wants byte-identical dumps, identical pixels
// and the same error log. Empty when they agree.
std::string RunDifferences(const RunOutcome& first, const RunOutcome& second);

// How many lines of `text` (a run's log) are `line`; how many times `part` stands in it.
size_t CountLines(const std::string& text, const std::string& line);
size_t CountOf(const std::string& text, const std::string& part);

} // namespace tarn::test
