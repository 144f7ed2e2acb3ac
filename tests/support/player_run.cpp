// Whole runs of tarn-player and their comparison with goldens.
#include "player_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "data_file_writer.h"
#include "golden_image.h"
#include "json.h"
#include "test_paths.h"

namespace tarn::test {

namespace fs = std::filesystem;

namespace {

#ifdef TARN_PLAYER_PATH
// Set at build time to the player's path; without it the shell looks the bare name up on PATH.
constexpr char kPlayerPath[] = TARN_PLAYER_PATH;
#else
constexpr char kPlayerPath[] = "tarn-player";
#endif

// Builds the comma-separated frame:path list the player's variables take; frames 3 and 10 with
// stem shot_ and suffix .png give 3:GAME/shot_3.png,10:GAME/shot_10.png.
std::string FrameList(const std::vector<int>& frames, const fs::path& game, const char* stem, const char* suffix) {
    std::string list;
    for (int frame : frames)
        list += (list.empty() ? "" : ",") + std::to_string(frame) + ":" +
                (game / (stem + std::to_string(frame) + suffix)).string();
    return list;
}

// Only the exact value 1 turns on rewriting goldens; any other value, or none, compares instead.
bool UpdatingGoldens() {
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    return update && std::strcmp(update, "1") == 0;
}

// A dump as golden text: one "ID VALUE" line per value, ints first, strings as "ID hex:HEX".
std::string GoldenDumpText(const VariableDump& dump) {
    std::string text;
    for (const auto& [id, value] : dump.ints)
        text += std::to_string(id) + " " + std::to_string(value) + "\n";
    for (const auto& [id, hex] : dump.strings)
        text += std::to_string(id) + " hex:" + hex + "\n";
    return text;
}

// Reads whitespace-separated id and value pairs until one fails to parse. A value starting with
// hex: holds a string's hex, and any other value is read as a 64-bit integer; a repeated id keeps
// its last value. An empty string is written as ID hex: and reads back as empty.
VariableDump ParseGoldenDumpText(const std::string& text) {
    VariableDump dump;
    std::istringstream lines(text);
    int32_t id = 0;
    std::string value;
    while (lines >> id >> value) {
        if (value.rfind("hex:", 0) == 0)
            dump.strings[id] = value.substr(4);
        else
            dump.ints[id] = std::stoll(value);
    }
    return dump;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Truncates, so a golden shrinks when the new text is shorter.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One dump against its golden text file (or the golden rewritten).
std::string CompareDump(const fs::path& golden, const std::string& dumpJson, const std::string& label) {
    // An empty dump is reported before any golden is read or written.
    if (dumpJson.empty()) return label + ": the run wrote no dump\n";
    const VariableDump actual = ParseVariableDump(dumpJson);
    // In update mode the golden is rewritten and no difference is reported, whatever it held
    // before.
    if (UpdatingGoldens()) {
        WriteText(golden, GoldenDumpText(actual));
        return {};
    }
    if (!fs::exists(golden)) return label + ": no golden " + golden.string() + "\n";
    const std::string differences = DumpDifferences(ParseGoldenDumpText(ReadFileBytes(golden)), actual);
    return differences.empty() ? std::string() : label + " differs from " + golden.string() + ":\n" + differences;
}

} // namespace

// Wraps text in single quotes and writes each quote inside as '\'', so it's becomes 'it'\''s', a
// single shell word whatever the text holds.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Copies the library into scratch and gives the folder and the copy read and execute rights for
// every user, so a player run as another user can load it. Returns shell assignments: LD_PRELOAD
// of the copy, and ASAN_OPTIONS with verify_asan_link_order=0 appended after a colon, so
// detect_leaks=1 becomes detect_leaks=1:verify_asan_link_order=0.
std::string PreloadWords(const std::filesystem::path& library, const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    const fs::path copy = scratch / library.filename();
    fs::copy_file(library, copy, fs::copy_options::overwrite_existing);
    fs::permissions(scratch, readable);
    fs::permissions(copy, readable);
    const char* options = std::getenv("ASAN_OPTIONS");
    return "LD_PRELOAD=" + ShellQuoted(copy.string()) + " ASAN_OPTIONS=" +
           ShellQuoted((options && *options ? std::string(options) + ":" : "") + "verify_asan_link_order=0");
}

// Fills only frames, input, dumps and shots; every other field keeps PlayerRun's defaults.
PlayerRun ScriptedRun(int frames, std::string input, std::vector<int> dumps, std::vector<int> shots) {
    PlayerRun run;
    run.frames = frames;
    run.input = std::move(input);
    run.dumps = std::move(dumps);
    run.shots = std::move(shots);
    return run;
}

// Without root no user switch is made, so the answer is yes. With root, setpriv must exist and
// user 65534 must be able to enter the temp folder; the answer is worked out once and kept.
bool OtherUserAvailable() {
    if (::geteuid() != 0) return true;
    static const bool available = std::system("command -v setpriv >/dev/null 2>&1") == 0 &&
                                  std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x " +
                                               ShellQuoted(fs::temp_directory_path().string()) + " 2>/dev/null")
                                                  .c_str()) == 0;
    return available;
}

// Without root the run keeps this process's user and gets no prefix. With root it runs through
// setpriv as id, from copies of the player and the leak suppressions placed in scratch, which
// every user can reach.
OtherUser PrepareOtherUser(const fs::path& scratch, uid_t id) {
    OtherUser user;
    user.player = kPlayerPath;
    user.lsanOptions = kChildLsanOptions;
    if (::geteuid() != 0) return user;
    user.prefix = "setpriv --reuid=" + std::to_string(id) + " --regid=" + std::to_string(id) + " --clear-groups ";
    fs::permissions(scratch, fs::perms::all);
    const fs::path player = scratch / "tarn-player", suppressions = scratch / "lsan.supp";
    fs::copy_file(kPlayerPath, player, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TARN_SOURCE_DIR) / "tests/lsan.supp", suppressions, fs::copy_options::overwrite_existing);
    fs::permissions(player, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(suppressions,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    user.player = player.string();
    const std::string checkout = TARN_SOURCE_DIR "/tests/lsan.supp";
    // Points the leak options at the copied suppressions; kChildLsanOptions must hold the checkout
    // path, or find gives npos and replace throws std::out_of_range.
    user.lsanOptions.replace(user.lsanOptions.find(checkout), checkout.size(), suppressions.string());
    return user;
}

namespace {

// Removes what an earlier run left in `game` and writes the run's input: the shell command that plays it.
std::string PrepareRun(const fs::path& game, const PlayerRun& run, const OtherUser& user) {
    const fs::path stderrPath = game / "stderr.txt", dumpPath = game / "dump.json", replayPath = game / "replay.bin";
    const fs::path errorLogPath = game / "Game_ErrorLog.txt";
    // Files of an earlier run in the same folder must not pass for this run's. Only a plain file named like the error
    // log is an earlier run's: a FIFO, a socket, a device, a link or a folder there is the test's.
    for (const fs::path& stale : {dumpPath, replayPath})
        fs::remove(stale);
    // With keepErrorLog set, a log already in the folder is left there for the run.
    if (!run.keepErrorLog && fs::is_regular_file(fs::symlink_status(errorLogPath))) fs::remove(errorLogPath);
    for (int frame : run.shots)
        fs::remove(game / ("shot_" + std::to_string(frame) + ".png"));
    for (int frame : run.dumps)
        fs::remove(game / ("dump_" + std::to_string(frame) + ".json"));
    // The leak suppressions of system libraries (the player's font set-up reads fontconfig's caches).
    std::string command = user.lsanOptions +
                          " TARN_HEADLESS=1 TARN_VIRTUAL_CLOCK=1 TARN_FRAMES=" + std::to_string(run.frames) +
                          // The system's language picks the message language (C and POSIX are English): with no
                          // locale named the game's own choice holds, whatever the machine running the tests has.
                          " LC_ALL= LC_MESSAGES= LANG= TARN_GAME_DIR=" + ShellQuoted(game.string()) +
                          " TARN_DUMP=" + ShellQuoted(dumpPath.string());
    // TZ is set only alongside a fixed calendar time.
    if (run.calendarTime) command += " TZ=UTC TARN_CALENDAR_TIME=" + std::to_string(*run.calendarTime);
    // input.txt is written only when there is input; empty input passes no TARN_INPUT at all.
    if (!run.input.empty()) {
        WriteText(game / "input.txt", run.input);
        command += " TARN_INPUT=" + ShellQuoted((game / "input.txt").string());
    }
    if (!run.shots.empty()) command += " TARN_SCREENSHOT=" + ShellQuoted(FrameList(run.shots, game, "shot_", ".png"));
    if (!run.dumps.empty()) command += " TARN_DUMP_AT=" + ShellQuoted(FrameList(run.dumps, game, "dump_", ".json"));
    if (run.recordReplay) command += " TARN_REPLAY_OUT=" + ShellQuoted(replayPath.string());
    // run.env comes after the fixed assignments, so a name it repeats wins. The launcher and the
    // other-user prefix go before the player, and stderr goes to stderr.txt.
    command += " " + run.env + " " + run.launcher + " " + user.prefix + ShellQuoted(user.player) + " " + run.words +
               " 2>" + ShellQuoted(stderrPath.string());
    return command;
}

// What the run left, `status` as waitpid gives it.
RunOutcome CollectRun(const fs::path& game, const PlayerRun& run, int status) {
    const fs::path stderrPath = game / "stderr.txt", dumpPath = game / "dump.json", replayPath = game / "replay.bin";
    const fs::path errorLogPath = game / "Game_ErrorLog.txt";
    RunOutcome outcome;
    // A run ended by a signal gets exit code -1 and that signal; a normal exit gets signal 0.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.log = ReadFileBytes(stderrPath);
    outcome.dump = ReadFileBytes(dumpPath);
    for (int frame : run.dumps)
        outcome.frameDumps[frame] = ReadFileBytes(game / ("dump_" + std::to_string(frame) + ".json"));
    for (int frame : run.shots) {
        const std::vector<uint8_t> png = ReadBinaryFile(game / ("shot_" + std::to_string(frame) + ".png"));
        RgbaImage image;
        // A screenshot that does not decode is left out of shots, which the count check in
        // RunDifferences then notices.
        if (DecodeImage(png.data(), png.size(), image)) outcome.shots[frame] = std::move(image);
    }
    // Read only as a plain file: the read of a FIFO a test left there would wait for a writer.
    if (fs::is_regular_file(fs::symlink_status(errorLogPath))) outcome.errorLog = ReadFileBytes(errorLogPath);
    if (run.recordReplay) outcome.replay = ReadBinaryFile(replayPath);
    return outcome;
}

// The user a run plays as: this process's, or another in `scratch`, made for it when the run asks.
OtherUser UserOf(const PlayerRun& run, std::optional<TempDir>& scratch) {
    // scratch lives in the caller's optional, so the copies made there last as long as the caller
    // keeps it: for the call in RunPlayer, or for the whole PlayerProcess.
    return run.otherUser ? PrepareOtherUser(scratch.emplace().path(), run.otherUserId)
                         : OtherUser{"", kPlayerPath, kChildLsanOptions};
}

} // namespace

RunOutcome RunPlayer(const fs::path& game, const PlayerRun& run) {
    std::optional<TempDir> scratch;
    const OtherUser user = UserOf(run, scratch);
    // std::system blocks until the player ends and returns a status in waitpid's form.
    return CollectRun(game, run, std::system(PrepareRun(game, run, user).c_str()));
}

PlayerProcess::PlayerProcess(fs::path game, PlayerRun run) : game_(std::move(game)), run_(std::move(run)) {
    // exec: the shell gives its process to the player, so that a signal sent to it reaches the player.
    std::string command = "exec env " + PrepareRun(game_, run_, UserOf(run_, scratch_));
    char shell[] = "sh", dashC[] = "-c";
    char* argv[] = {shell, dashC, command.data(), nullptr};
    // The child gets this process's environment; a failed spawn leaves pid_ at -1, so Wait returns
    // nothing and the destructor does nothing.
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
}

PlayerProcess::~PlayerProcess() {
    // A process that Wait has not reaped is killed and reaped here, so it does not outlive the
    // object.
    if (pid_ <= 0 || ended_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// Polls every 10 ms until the player ends or limit passes. A timeout returns nothing and leaves
// the player running, so Wait can be called again; once an outcome has been collected, later calls
// return nothing.
std::optional<RunOutcome> PlayerProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || ended_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    return CollectRun(game_, run_, status);
}

// Two lowercase hex digits per byte, high nibble first: the bytes 0x41 0x01 give 4101.
std::string DumpHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The ints and strings members must both be present; kit and links are read only when the dump has
// them. Ids are JSON member names turned into numbers.
VariableDump ParseVariableDump(const std::string& json) {
    VariableDump dump;
    const Json parsed = Json::Parse(json);
    for (const auto& [id, value] : parsed.Get("ints")->Members())
        dump.ints[std::stoi(id)] = value.AsInt();
    for (const auto& [id, value] : parsed.Get("strings")->Members())
        dump.strings[std::stoi(id)] = value.StringOr("hex", "");
    for (const auto& [part, names] : {std::pair{"kit", &dump.kit}, std::pair{"links", &dump.links}})
        if (const Json* members = parsed.Get(part))
            for (const auto& [name, value] : members->Members())
                (*names)[name] = value.AsString();
    return dump;
}

// Lists each id whose value differs, ints first and then strings, as "  ID: EXPECTED -> ACTUAL",
// with none for the side that lacks it; ids that skip accepts are left out. Expected {1: 5}
// against actual {1: 6, 2: 0} gives "  1: 5 -> 6" and "  2: none -> 0".
std::string DumpDifferences(const VariableDump& expected, const VariableDump& actual, bool (*skip)(int32_t id)) {
    std::string lines;
    auto compare = [&](const auto& left, const auto& right, auto show) {
        auto line = [&](int32_t id, const std::string& from, const std::string& to) {
            if (!skip || !skip(id)) lines += "  " + std::to_string(id) + ": " + from + " -> " + to + "\n";
        };
        for (const auto& [id, value] : left) {
            const auto other = right.find(id);
            if (other == right.end())
                line(id, show(value), "none");
            else if (other->second != value)
                line(id, show(value), show(other->second));
        }
        // Ids found only in actual come after the pass over expected.
        for (const auto& [id, value] : right)
            if (!left.count(id)) line(id, "none", show(value));
    };
    compare(expected.ints, actual.ints, [](int64_t value) { return std::to_string(value); });
    compare(expected.strings, actual.strings, [](const std::string& hex) { return "hex:" + hex; });
    return lines;
}

// Takes every step-th pixel in both directions inside the area; a width or height of 0 or less
// runs to the image edge, and a step below 1 counts as 1. For a 320x240 image, x 10, width 100,
// height 0 and step 3 sample x 10, 13, ..., 109 on every third row, giving 34 by 80.
RgbaImage CropImage(const RgbaImage& image, const GoldenArea& area) {
    const int step = std::max(area.step, 1);
    // The start corner is clamped into the image, so an area that starts past an edge gives an
    // empty image.
    const int x0 = std::clamp(area.x, 0, image.width), y0 = std::clamp(area.y, 0, image.height);
    const int x1 = area.width > 0 ? std::min(image.width, x0 + area.width) : image.width;
    const int y1 = area.height > 0 ? std::min(image.height, y0 + area.height) : image.height;
    RgbaImage part;
    part.width = (x1 - x0 + step - 1) / step;
    part.height = (y1 - y0 + step - 1) / step;
    part.pixels.reserve(static_cast<size_t>(part.width) * static_cast<size_t>(part.height) * 4);
    for (int y = y0; y < y1; y += step)
        for (int x = x0; x < x1; x += step) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
            part.pixels.insert(part.pixels.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                               image.pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
        }
    return part;
}

std::string CompareFrameDumpWithGolden(const std::string& folder, int frame, const std::string& dumpJson) {
    return CompareDump(fs::path(TARN_TEST_DATA_DIR) / folder / ("dump_" + std::to_string(frame) + ".txt"), dumpJson,
                       "the dump after frame " + std::to_string(frame));
}

// Compares each frame dump, the shut-down dump, each screenshot cropped to area, and the error
// log, joining every difference into one text; an empty result means the run matched.
std::string CompareRunWithGoldens(const std::string& folder, const RunOutcome& outcome, const GoldenArea& area) {
    const fs::path goldens = fs::path(TARN_TEST_DATA_DIR) / folder;
    std::string differences;
    for (const auto& [frame, dump] : outcome.frameDumps)
        differences += CompareFrameDumpWithGolden(folder, frame, dump);
    differences += CompareDump(goldens / "dump_end.txt", outcome.dump, "the dump at shut-down");
    for (const auto& [frame, image] : outcome.shots) {
        const std::string name = folder + "/frame_" + std::to_string(frame);
        const RgbaImage part = CropImage(image, area);
        const std::string shot = CompareWithGolden(name, part.pixels, part.width, part.height);
        if (!shot.empty()) differences += shot + "\n";
    }
    const fs::path errorLog = goldens / "error_log.txt";
    if (UpdatingGoldens()) {
        // In update mode an empty log removes its golden rather than writing an empty file.
        if (outcome.errorLog.empty())
            fs::remove(errorLog);
        else
            WriteText(errorLog, outcome.errorLog);
    } else if (ReadFileBytes(errorLog) != outcome.errorLog) {
        differences += "the error log differs from " + errorLog.string() + ":\n" + outcome.errorLog + "\n";
    }
    return differences;
}

// Compares two runs without goldens: exit codes, shut-down dumps, the frame dumps and screenshots
// found in first, the number of screenshots, and the error logs. Signals and replays are not
// compared.
std::string RunDifferences(const RunOutcome& first, const RunOutcome& second) {
    std::string differences;
    if (first.exitCode != second.exitCode)
        differences +=
            "exit codes " + std::to_string(first.exitCode) + " and " + std::to_string(second.exitCode) + "\n";
    if (first.dump != second.dump)
        differences += "the shut-down dumps differ:\n" +
                       (first.dump.empty() || second.dump.empty()
                            ? std::string("  one run wrote none\n")
                            : DumpDifferences(ParseVariableDump(first.dump), ParseVariableDump(second.dump)));
    for (const auto& [frame, dump] : first.frameDumps) {
        const auto other = second.frameDumps.find(frame);
        // Frame dumps are compared as raw text, so the result names only which frame differs.
        if (other == second.frameDumps.end() || other->second != dump)
            differences += "the dumps after frame " + std::to_string(frame) + " differ\n";
    }
    if (first.shots.size() != second.shots.size()) differences += "the runs saved different screenshots\n";
    for (const auto& [frame, image] : first.shots) {
        const auto other = second.shots.find(frame);
        if (other == second.shots.end() || other->second.width != image.width || other->second.height != image.height ||
            other->second.pixels != image.pixels)
            differences += "the screens after frame " + std::to_string(frame) + " differ\n";
    }
    if (first.errorLog != second.errorLog) differences += "the error logs differ\n";
    return differences;
}

// Counts lines that equal line as a whole; getline drops each newline, so "a\nb\na" holds 2 lines
// equal to "a".
size_t CountLines(const std::string& text, const std::string& line) {
    size_t count = 0;
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);)
        count += each == line ? 1 : 0;
    return count;
}

// Counts occurrences that do not overlap, resuming after each match: "aa" occurs twice in "aaaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace tarn::test
