// A game folder that benchmarks build once and run many times: the demo game (or a variant of its description)
// built by the game builder, with the files it was built with remembered, so that what a run leaves ("Game.ini",
// saves, logs) can be cleared before the next run and every run starts alike.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_builder.h"
#include "support/test_paths.h"

namespace bench {

// The demo game's description, as the game builder reads it.
inline std::string DemoGameSpec() {
    std::ifstream in(TARN_SOURCE_DIR "/examples/demo/game.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct BuiltGame {
    explicit BuiltGame(const std::string& spec) {
        tarn::test::BuildGame(spec, folder.path());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
            if (entry.is_regular_file()) built.insert(entry.path());
    }
    // Removes every file a run added.
    void Restore() const {
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
            if (entry.is_regular_file() && !built.count(entry.path())) left.push_back(entry.path());
        for (const std::filesystem::path& path : left)
            std::filesystem::remove(path);
    }
    tarn::test::TempDir folder;
    std::set<std::filesystem::path> built;
};

} // namespace bench
