// Finding the game folder, and the one resolver against it.
#include "platform/files/game_folder.h"

#include "platform/system/process.h"

#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

// A folder holds the game when the data folder resolves to a folder, or when data + ".tarn" or
// "Game.dat" resolves to anything.
bool HoldsGame(const fs::path& folder, std::string_view dataFolder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    PathResolver resolver(folder);
    const std::string data(dataFolder);
    const auto dataPath = resolver.ResolveForReading(data);
    return (dataPath && fs::is_directory(*dataPath, ec)) || resolver.ResolveForReading(data + ".tarn") ||
           resolver.ResolveForReading("Game.dat");
}

// A single trailing '/' is stripped, the path is confined to the resolver's base, and it comes
// back ending in a separator. nullopt when ConfineToBase gives nothing.
std::optional<std::string> DataFolderInside(PathResolver& resolver, std::string_view dataFolder) {
    if (!dataFolder.empty() && dataFolder.back() == '/') dataFolder.remove_suffix(1); // the one the start adds
    std::optional<GamePathParts> parts = resolver.ConfineToBase(dataFolder);
    if (!parts) return std::nullopt;
    parts->endsWithSeparator = true;
    return JoinGamePath(*parts);
}

fs::path FindGameFolder() {
    // The TARN_GAME_DIR run setting comes first. It is made absolute, and if that fails it is used
    // as given.
    if (auto folder = GetRunSetting("TARN_GAME_DIR"); folder && !folder->empty()) {
        std::error_code ec;
        fs::path absolute = fs::absolute(*folder, ec);
        return ec ? fs::path(*folder) : absolute;
    }
    std::error_code ec;
    // Next comes the executable's own folder if it holds the game, then the current directory,
    // then ".".
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && HoldsGame(executable.parent_path())) return PathResolver(executable.parent_path()).Base();
    fs::path current = fs::current_path(ec);
    return ec ? fs::path(".") : current;
}

PathResolver& GameFolderResolver() {
    // Built once, on the first call, and shared by every later caller.
    static PathResolver resolver(FindGameFolder());
    return resolver;
}

} // namespace tarn
