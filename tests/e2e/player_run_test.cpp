// Whole runs of tarn-player, headless with the virtual clock, on games built by the game builder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/download_server.h"
#include "support/game_builder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the player on `game` with the given words; answers its exit code. Its stderr goes to
// game/stderr.txt.
int RunPlayer(const fs::path& game, const std::string& words, int frames = 5, const std::string& env = "") {
    const std::string command = env + " TARN_HEADLESS=1 TARN_VIRTUAL_CLOCK=1 TARN_FRAMES=" + std::to_string(frames) +
                                " TARN_GAME_DIR='" + game.string() + "' TARN_DUMP='" + (game / "dump.json").string() +
                                "' '" TARN_PLAYER_PATH "' " + words + " 2>'" + (game / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override { test::BuildGame(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"), game_.path()); }
    test::TempDir game_;
};

TEST_F(PlayerRun, ANormalRunEndsWithCodeZeroAndLeavesItsSettings) {
    std::ofstream(game_.path() / "Game_ErrorLog.txt") << "old report";
    std::ofstream(game_.path() / "Game.ini", std::ios::binary) << "Start=0\r\nFrameSkip=1\r\n";
    ASSERT_EQ(RunPlayer(game_.path(), "-vinput 2000003 42"), 0) << ReadFile(game_.path() / "stderr.txt");
    EXPECT_FALSE(fs::exists(game_.path() / "Game_ErrorLog.txt"));
    const std::string ini = ReadFile(game_.path() / "Game.ini");
    EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n", 0), 0u) << ini;
    EXPECT_NE(ini.find("FrameSkip=1\r\n"), std::string::npos) << ini; // the draw speed goes back at exit
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000003\": 42"), std::string::npos);
    EXPECT_NE(dump.find("\"9000028\": 5"), std::string::npos) << "five frames counted";
}

TEST_F(PlayerRun, TheAutorunAndParallelCommonEventsRunEveryFrame) {
    ASSERT_EQ(RunPlayer(game_.path(), "", 6), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000000\": 5"), std::string::npos); // the autorun event's value
    EXPECT_NE(dump.find("\"2000001\": 6"), std::string::npos); // the parallel event, once a frame
}

TEST_F(PlayerRun, CommandLineVariablesComeBackAfterAScriptedReset) {
    // In the third frame the script overwrites the command-line value and returns to the title; the
    // reset restarts the frame count, so the script does not run again.
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Reset", "number": 0, "trigger": 33,
        "conditionVariable": 9000028, "conditionValue": 3,
        "commands": [{"code": 121, "args": [2000003, 7, 0]}, {"code": 174, "args": []}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "-vinput 2000003 42", 5), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000003\": 42"), std::string::npos);
    EXPECT_NE(dump.find("\"9000028\": 2"), std::string::npos);
}

TEST_F(PlayerRun, CommonEventsRunCompiled) {
    // Only the compiled form of a variable operation wraps at 32 bits; the plain one clamps.
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    // The autorun event runs once: it ends its own start condition (V9 = 0).
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Wrap", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0,
        "commands": [{"code": 121, "args": [2000005, 999999, 0]}, {"code": 121, "args": [2000005, 3000, 0, 768]},
                     {"code": 121, "args": [2000009, 1, 0]}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "", 4), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000005\": -1294970296"), std::string::npos) << dump.substr(0, 400);
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    auto word = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<uint8_t>(png[at + i]);
        return value;
    };
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    return {word(16), word(20)};
}

TEST_F(PlayerRun, ScreenshotsAreSavedAfterTheirFrames) {
    const fs::path second = game_.path() / "second.png";
    const fs::path fourth = game_.path() / "fourth.png";
    const std::string env = "TARN_SCREENSHOT='2:" + second.string() + ",junk,0:x.png,4:" + fourth.string() + "'";
    ASSERT_EQ(RunPlayer(game_.path(), "", 5, env), 0) << ReadFile(game_.path() / "stderr.txt");
    for (const fs::path& shot : {second, fourth})
        EXPECT_EQ(PngSize(ReadFile(shot)), std::make_pair(640u, 480u)) << shot;
    EXPECT_FALSE(fs::exists(game_.path() / "x.png"));
}

TEST_F(PlayerRun, AStartLeftHalfwayMeansSoftwareDrawing) {
    std::ofstream(game_.path() / "Game.ini", std::ios::binary) << "Start=1\r\n";
    ASSERT_EQ(RunPlayer(game_.path(), ""), 0);
    EXPECT_EQ(ReadFile(game_.path() / "Game.ini").rfind("Start=0\r\nSoftModeFlag=1\r\n", 0), 0u);
}

TEST_F(PlayerRun, AMissingGameDatEndsWithCodeOneAndSaysSo) {
    fs::remove(game_.path() / "Data/BasicData/Game.dat");
    EXPECT_EQ(RunPlayer(game_.path(), ""), 1);
    const std::string log = ReadFile(game_.path() / "stderr.txt");
    EXPECT_NE(log.find("[dialog]"), std::string::npos) << log;
    EXPECT_NE(log.find("Game.dat"), std::string::npos) << log;
}

TEST_F(PlayerRun, AShutDownStopsAStalledDownloadAndExitsZero) {
    test::TempDir served;
    test::DownloadServer server(served.path());
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Fetch", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0,
        "commands": [{"code": 121, "args": [2000009, 1, 0]},
                     {"code": 260, "args": [0, 0], "strings": [")" +
                                               server.Url("/stall") + R"(", "Got/stall.bin"]}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "", 30), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"9000043\": 10"), std::string::npos) << "the first bytes had come";
    EXPECT_NE(dump.find("\"9000048\": -1"), std::string::npos) << "stopped";
    for (const auto& entry : fs::recursive_directory_iterator(game_.path()))
        EXPECT_EQ(entry.path().filename().string().find("_tmp"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(game_.path() / "Got" / "stall.bin"));
}

} // namespace
} // namespace tarn
