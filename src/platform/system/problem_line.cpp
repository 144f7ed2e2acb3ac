// Problem lines on stderr, each file and reason once.
#include "platform/system/problem_line.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/files/game_folder.h"
#include "platform/system/stderr_lines.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {

// Writes "tarn-player:" lines to stderr and names each pair of file key and reason once per
// process. A set guarded by a mutex records pairs already written, so a repeat returns false and
// writes nothing.
bool PrintProblemOnce(std::string_view file, const std::filesystem::path& shown, std::string_view reason) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> named;
    std::lock_guard lock(mutex);
    if (!named.emplace(std::string(file), std::string(reason)).second) return false;
    WriteStderrLine("tarn-player: " + shown.string() + ": " + std::string(reason));
    return true;
}

} // namespace

// Keyed by the game path as given while the line shows the resolved path, so two spellings of one
// file are keyed apart.
bool PrintFileProblem(std::string_view file, std::string_view reason) {
    return PrintProblemOnce(file, GameFolderResolver().ShownPath(file), reason);
}

bool PrintRealFileProblem(const std::filesystem::path& file, std::string_view reason) {
    return PrintProblemOnce(file.native(), file, reason);
}

// Not deduplicated, so each call writes, though the stderr line folder still folds identical
// consecutive lines.
void PrintProblem(std::string_view text) {
    WriteStderrLine("tarn-player: " + std::string(text));
}

} // namespace tarn
