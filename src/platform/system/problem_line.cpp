// Problem lines on stderr, each file and reason once.
#include "platform/system/problem_line.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/files/game_folder.h"
#include "platform/text/code_page.h"

namespace tarn {

bool PrintFileProblem(std::string_view file, std::string_view reason) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> named;
    std::lock_guard lock(mutex);
    if (!named.emplace(std::string(file), std::string(reason)).second) return false;
    // An absolute path is a real one already; a game path is code-page text under the game folder.
    const std::filesystem::path given(file);
    const std::filesystem::path shown =
        given.is_absolute() ? given : GameFolderResolver().Base() / GameTextToUtf8(std::string(file));
    std::fprintf(stderr, "tarn-player: %s: %.*s\n", shown.c_str(), static_cast<int>(reason.size()), reason.data());
    std::fflush(stderr);
    return true;
}

void PrintProblem(std::string_view text) {
    std::fprintf(stderr, "tarn-player: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

} // namespace tarn
