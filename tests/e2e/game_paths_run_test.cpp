// Whole runs of tarn-player on names that lead through "..": pictures, sounds and archives above the game folder are
// not read, and reported as missing files, while the same through a ".." that stays inside are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::Json;

// A flat 32 x 32 test image at `path` in the colour 0xRRGGBBAA.
Json Image(const std::string& path, uint32_t rgba) {
    return Json::Parse(R"({"path": ")" + path + R"(", "width": 32, "height": 32, "color": )" + std::to_string(rgba) +
                       "}");
}

// One second of a constant level on one side.
Json Sound(const std::string& path, const char* side) {
    return Json::Parse(R"({"path": ")" + path + R"(", "signal": "constant", "level": 0.5, "frames": 44100, "side": ")" +
                       side + R"("})");
}

Json Archive(const std::string& folder) {
    return Json::Parse(R"({"folder": ")" + folder + R"(", "extension": "tarn"})");
}

// Picture `number` shows the file `name` (relative to the data folder) at (x, 200).
std::string ShowPicture(int number, const std::string& name, int x) {
    return R"({"code": 150, "args": [0, )" + std::to_string(number) + R"(, 0, 1, 1, 1, 255, )" + std::to_string(x) +
           R"(, 200, 100, 0, 0], "strings": [")" + name + R"("]})";
}

// Plays the file `name` (relative to the data folder) as a sound effect.
std::string PlaySoundEffect(const std::string& name) {
    return R"({"code": 140, "args": [33554464, 0, 0, 0, 0, 0, 0], "strings": [")" + name + R"("]})";
}

// The sum of the magnitudes of each channel of a 16-bit stereo WAV.
std::pair<int64_t, int64_t> ChannelSums(const std::string& wav) {
    std::pair<int64_t, int64_t> sums{0, 0};
    for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
        int16_t left = 0, right = 0;
        std::memcpy(&left, wav.data() + at, 2);
        std::memcpy(&right, wav.data() + at + 2, 2);
        sums.first += std::abs(left);
        sums.second += std::abs(right);
    }
    return sums;
}

constexpr uint32_t kRed = 0xFF0000FF, kMagenta = 0xFF00FFFF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

TEST(GamePathsRun, NamesAboveTheGameFolderReadNothingAndNamesThatStayInsideRead) {
    // Beside the game folder: a picture, a sound and an archive holding a picture. Inside it, above its data
    // folder: the same three kinds.
    test::TempDir root;
    const fs::path game = root.path() / "game";
    Json outside = Json::Parse(R"({"writeGameDat": false})");
    Json outsideImages = Json::Array();
    outsideImages.Push(Image("outside.png", kRed));
    outsideImages.Push(Image("escape/x.png", kMagenta));
    outside.Set("images", outsideImages);
    Json outsideSounds = Json::Array();
    outsideSounds.Push(Sound("outside.wav", "left"));
    outside.Set("sounds", outsideSounds);
    Json outsideArchives = Json::Array();
    outsideArchives.Push(Archive("escape"));
    outside.Set("archives", outsideArchives);
    test::WriteGameFiles(test::BuildGameFiles(outside), root.path());

    const std::vector<std::pair<std::string, int>> escaping = {
        {"../../outside.png", 0}, {"Picture/../../../outside.png", 64}, {"../../escape/x.png", 128}};
    const std::vector<std::pair<std::string, int>> staying = {
        {"../inside.png", 256}, {"Picture/../../inside.png", 320}, {"../inarc/x.png", 384}};
    std::string commands;
    int number = 1;
    for (const auto& list : {escaping, staying})
        for (const auto& [name, x] : list)
            commands += ShowPicture(number++, name, x) + ", ";
    commands += PlaySoundEffect("../../outside.wav") + ", " + PlaySoundEffect("../inside.wav");
    Json spec = Json::Parse(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, commands) + "]"));
    Json images = *spec.Get("images");
    images.Push(Image("inside.png", kGreen));
    images.Push(Image("inarc/x.png", kBlue));
    spec.Set("images", images);
    Json sounds = *spec.Get("sounds");
    sounds.Push(Sound("inside.wav", "right"));
    spec.Set("sounds", sounds);
    Json archives = Json::Array();
    archives.Push(Archive("inarc"));
    spec.Set("archives", archives);
    test::BuildGame(spec.Dump(), game);
    ASSERT_TRUE(fs::is_regular_file(root.path() / "escape.tarn"));
    ASSERT_TRUE(fs::is_regular_file(game / "inarc.tarn"));

    test::PlayerRun run = test::ScriptedRun(20, "", {}, {4});
    const fs::path audio = root.path() / "audio.wav";
    run.env = "TARN_AUDIO_DUMP='" + audio.string() + "'";
    const test::RunOutcome outcome = test::RunPlayer(game, run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;

    // Each name that leads out is reported as a missing file is, and nothing else is.
    for (const auto& [name, x] : escaping) {
        const std::string missing = "Data/" + name + " was not found";
        EXPECT_NE(outcome.errorLog.find(missing), std::string::npos) << name << "\n" << outcome.errorLog;
    }
    EXPECT_NE(outcome.errorLog.find("the file \"Data/../../outside.wav\" was not found"), std::string::npos)
        << outcome.errorLog;
    for (const char* inside : {"inside.png", "inarc", "inside.wav"})
        EXPECT_EQ(outcome.errorLog.find(inside), std::string::npos) << inside << "\n" << outcome.errorLog;

    // On the screen: none of the pictures from above the game folder, all of those from inside it.
    ASSERT_EQ(outcome.shots.count(4), 1u) << outcome.log;
    const RgbaImage& shot = outcome.shots.at(4);
    auto colourAt = [&](int x) {
        const uint8_t* pixel = &shot.pixels[(static_cast<size_t>(216) * shot.width + static_cast<size_t>(x + 16)) * 4];
        return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | 0xFF;
    };
    for (const auto& [name, x] : escaping) {
        EXPECT_NE(colourAt(x), kRed) << name;
        EXPECT_NE(colourAt(x), kMagenta) << name;
    }
    EXPECT_EQ(colourAt(256), kGreen);
    EXPECT_EQ(colourAt(320), kGreen);
    EXPECT_EQ(colourAt(384), kBlue);

    // In the mixed sound: the sound from inside (the right channel) and not the one from outside (the left).
    const auto [left, right] = ChannelSums(test::ReadFileBytes(audio));
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
}

} // namespace
} // namespace tarn
