// Finding the game folder, and the one resolver against it.
#include "platform/files/game_folder.h"

#include "platform/system/process.h"

#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

fs::path FindGameFolder() {
    if (auto folder = GetRunSetting("TARN_GAME_DIR"); folder && !folder->empty()) {
        std::error_code ec;
        fs::path absolute = fs::absolute(*folder, ec);
        return ec ? fs::path(*folder) : absolute;
    }
    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        PathResolver executableFolder(executable.parent_path());
        auto dataFolder = executableFolder.ResolveForReading("Data");
        if ((dataFolder && fs::is_directory(*dataFolder, ec)) || executableFolder.ResolveForReading("Data.tarn") ||
            executableFolder.ResolveForReading("Game.dat")) {
            return executableFolder.Base();
        }
    }
    fs::path current = fs::current_path(ec);
    return ec ? fs::path(".") : current;
}

PathResolver& GameFolderResolver() {
    static PathResolver resolver(FindGameFolder());
    return resolver;
}

} // namespace tarn
