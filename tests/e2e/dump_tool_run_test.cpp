// tarn-dump run as a game maker runs it from inside a game's folders: a file named below the current folder, above it
// or from the root loads through the player's own loaders.
#include <gtest/gtest.h>

#include <string>

#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The tool's stdout for `arguments`, run in `folder`, and its exit code.
std::string RunDumpTool(const fs::path& folder, const std::string& arguments, int* exitCode) {
    return test::CommandOutput("cd " + test::ShellQuoted(folder.string()) + " && exec " +
                                   test::ShellQuoted(TARN_DUMP_TOOL_PATH) + " " + arguments + " 2>/dev/null",
                               exitCode);
}

TEST(DumpToolRun, AFileBelowAboveOrFromTheRootOfTheCurrentFolderLoads) {
    test::TempDir game;
    test::BuildGame(test::ReadFileBytes(TARN_SOURCE_DIR "/examples/demo/game.json"), game.path());
    const fs::path maps = game.path() / "Data/MapData";
    const std::string arguments[] = {
        "map Map000.mps",
        "gamedat ../BasicData/Game.dat",
        "tileset ../../Data/BasicData/TileSetData.dat",
        "gamedat " + test::ShellQuoted((game.path() / "Data/BasicData/Game.dat").string()),
    };
    for (const std::string& words : arguments) {
        SCOPED_TRACE(words);
        int exitCode = -1;
        const std::string out = RunDumpTool(maps, words, &exitCode);
        EXPECT_EQ(exitCode, 0);
        const test::Json dump = test::Json::Parse(out);
        ASSERT_NE(dump.Get("loaded"), nullptr) << out;
        EXPECT_TRUE(dump.Get("loaded")->AsBool());
    }
}

} // namespace
} // namespace tarn
