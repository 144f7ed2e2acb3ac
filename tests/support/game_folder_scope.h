// Points the game folder's resolver at a test folder for one scope, and back afterwards.
#pragma once

#include <filesystem>

#include "platform/files/game_folder.h"

namespace tarn::test {

class GameFolderScope {
public:
    explicit GameFolderScope(const std::filesystem::path& folder) : saved_(GameFolderResolver().Base()) {
        GameFolderResolver().SetBase(folder);
    }
    ~GameFolderScope() { GameFolderResolver().SetBase(saved_); }
    GameFolderScope(const GameFolderScope&) = delete;
    GameFolderScope& operator=(const GameFolderScope&) = delete;

private:
    std::filesystem::path saved_;
};

} // namespace tarn::test
