// Whole runs of tarn-player on the one path rule: names above the game folder read nothing (pictures, sounds and
// archives are reported as missing files) while names that stay inside read; links in the game folder are followed
// by every read, and a write never leaves the game folder through one (said once, with that reason); a write longer
// than the system takes is refused and the game goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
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
using test::DumpHex;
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

// The colour of the screenshot's pixel at (x + 16, 216): the middle of a picture shown at (x, 200).
uint32_t ColourAt(const RgbaImage& shot, int x) {
    const uint8_t* pixel = &shot.pixels[(static_cast<size_t>(216) * shot.width + static_cast<size_t>(x + 16)) * 4];
    return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 | 0xFF;
}

const std::string kLinkOut = "the path leads out of the game folder through a link";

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
    auto colourAt = [&](int x) { return ColourAt(shot, x); };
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

TEST(GamePathsRun, ASaveThatALinkLeadsOutOfTheGameFolderIsRefusedAndSaidOnce) {
    // The game saves to slot 1 in frames 2 and 3.
    const std::string save = R"({"code": 220, "args": [0, 1]})";
    const std::string events = "[" + test::EventAtFrame(0, 2, save) + ", " + test::EventAtFrame(1, 3, save) + "]";
    const std::string said =
        "[error report] [Save error] / Unable to write to Save/SaveData01.sav / Please check access "
        "permissions. / " +
        kLinkOut;
    for (const bool folderLink : {true, false}) {
        for (const char* words : {"", "Test_Of_Main"}) {
            SCOPED_TRACE(std::string(folderLink ? "Save" : "Save/SaveData01.sav") + " a link out; words: " + words);
            test::TempDir root;
            const fs::path game = root.path() / "game", outside = root.path() / "outside";
            test::BuildGame(test::DemoWithEvents(events), game);
            fs::create_directories(outside);
            if (folderLink) {
                fs::create_directory_symlink(outside, game / "Save");
            } else {
                std::ofstream(outside / "kept.sav", std::ios::binary) << "kept";
                fs::create_directories(game / "Save");
                fs::create_symlink("../../outside/kept.sav", game / "Save/SaveData01.sav");
            }
            test::PlayerRun run = test::ScriptedRun(5, "");
            run.words = words;
            const test::RunOutcome outcome = test::RunPlayer(game, run);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
            EXPECT_EQ(test::CountLines(outcome.log, said), 1u) << outcome.log;
            EXPECT_EQ(test::CountOf(outcome.log, "[Save"), 1u) << outcome.log;
            EXPECT_EQ(test::CountOf(outcome.errorLog, kLinkOut), 1u) << outcome.errorLog;
            EXPECT_NE(test::ParseVariableDump(outcome.dump).ints.at(9000025), 1) << "the game counts as saved";
            if (folderLink) {
                EXPECT_TRUE(fs::is_empty(outside));
            } else {
                EXPECT_EQ(test::ReadFileBytes(outside / "kept.sav"), "kept");
                EXPECT_TRUE(fs::is_symlink(game / "Save/SaveData01.sav"));
            }
        }
    }

    // A link that stays inside: the save lands at its target, and the link stays.
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    fs::create_directories(game.path() / "Slots");
    fs::create_directory_symlink("Slots", game.path() / "Save");
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(5, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.errorLog, "");
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(9000025), 1);
    EXPECT_TRUE(fs::is_symlink(game.path() / "Save"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game.path() / "Slots/SaveData01.sav")));
}

TEST(GamePathsRun, ReadsFollowALinkInTheGameFolderAndWritesStayInside) {
    // Beside the game folder, reached through the link "Linked" in it: a text, a CSV file and a picture.
    test::TempDir root;
    const fs::path game = root.path() / "game", beside = root.path() / "beside";
    Json besideSpec = Json::Parse(R"({"writeGameDat": false})");
    Json besideImages = Json::Array();
    besideImages.Push(Image("beside/pic.png", kGreen));
    besideSpec.Set("images", besideImages);
    test::WriteGameFiles(test::BuildGameFiles(besideSpec), root.path());
    std::ofstream(beside / "note.txt", std::ios::binary) << "hello";
    std::ofstream(beside / "in.csv", std::ios::binary) << "\"item0\",\"item1\",\r\n42,\"Torch\",\r\n";
    const std::set<std::string> besideBefore = {"in.csv", "note.txt", "pic.png"};

    // Frame 2 reads through the link (a copy's source too), writes through it (a text, a CSV file and a copy's
    // destination), writes to names with a ".." that
    // stays inside and to a rooted path inside, and has the string command refuse its own ".."; frame 3 writes
    // through the link again.
    const std::string rooted = game.string() + "/rooted.txt";
    const std::string linkWrites = test::WriteTextFile(3000001, "Linked/out.txt") + ", " +
                                   test::CsvWrite("Linked/out.csv", 1) + ", " +
                                   test::CopyFileCommand("Linked/note.txt", "Linked/copy.txt");
    const std::string frame2 =
        test::ReadTextFile(3000000, "Linked/note.txt") + ", " + test::CsvRead("Linked/in.csv", 1) + ", " +
        test::CopyFileCommand("Linked/note.txt", "copied.txt") +
        R"(, {"code": 121, "args": [2000001, 1000000000, 0]}, )" + ShowPicture(1, "../Linked/pic.png", 0) + ", " +
        test::AssignText(3000001, "written") + ", " + linkWrites + ", " + test::CsvWrite("Sub/../staying.csv", 1) +
        ", " + test::WriteTextFile(3000001, rooted) + ", " + test::WriteTextFile(3000001, "Sub/../refused.txt");
    const std::string events =
        "[" + test::EventAtFrame(0, 2, frame2) + ", " + test::EventAtFrame(1, 3, linkWrites) + "]";
    test::BuildGame(test::DemoWithEvents(events), game);
    fs::create_directory_symlink("../beside", game / "Linked");

    test::PlayerRun run = test::ScriptedRun(6, "", {}, {4});
    run.words = "Test_Of_Main";
    const test::RunOutcome outcome = test::RunPlayer(game, run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;

    // Read: the text, the CSV line and the picture.
    const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
    EXPECT_EQ(dump.strings.at(3000000), DumpHex("hello"));
    EXPECT_EQ(dump.ints.at(2000001), 42);
    ASSERT_EQ(outcome.shots.count(4), 1u) << outcome.log;
    EXPECT_EQ(ColourAt(outcome.shots.at(4), 0), kGreen);

    // Not written: each write through the link said once, with the reason.
    std::set<std::string> besideAfter;
    for (const auto& entry : fs::directory_iterator(beside))
        besideAfter.insert(entry.path().filename().string());
    EXPECT_EQ(besideAfter, besideBefore);
    const std::string permissions = " / Please check access permissions. / " + kLinkOut;
    EXPECT_EQ(test::CountLines(outcome.log, "[error report] [Text output] Cannot output file. / Unable to write to "
                                            "Linked/out.txt" +
                                                permissions),
              1u)
        << outcome.log;
    for (const char* name : {"Linked/out.csv", "Linked/copy.txt"})
        EXPECT_EQ(test::CountLines(outcome.log, "[error report] Writing Error / Unable to write to " +
                                                    std::string(name) + permissions),
                  1u)
            << name << "\n"
            << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.errorLog, kLinkOut), 3u) << outcome.errorLog;
    EXPECT_EQ(test::ReadFileBytes(game / "copied.txt"), "hello"); // the copy's source read through the link

    // Written inside: the ".." that stays inside and the rooted path; the string command's own ".." refused.
    EXPECT_EQ(test::ReadFileBytes(game / "staying.csv"), "\"item0\",\"item1\",\r\n42,\"Torch\",\r\n"); // as read
    EXPECT_EQ(test::ReadFileBytes(game / "rooted.txt"), "written");
    EXPECT_FALSE(fs::exists(game / "refused.txt"));
    EXPECT_FALSE(fs::exists(game / "Sub"));
    EXPECT_EQ(test::CountOf(outcome.log, "[String manipulation]"), 1u) << outcome.log;
}

TEST(GamePathsRun, AWriteLongerThanTheSystemTakesIsRefusedAndTheGameGoesOn) {
    std::string far, deep;
    for (int i = 0; i < 10000; ++i)
        far += "a/";
    for (int i = 0; i < 1000; ++i)
        deep += "a/";
    const std::string events =
        "[" +
        test::EventAtFrame(0, 2,
                           test::AssignText(3000001, "deep") + ", " + test::WriteTextFile(3000001, far + "x.txt") +
                               ", " + test::SetLine(2000002, 1)) +
        ", " +
        test::EventAtFrame(1, 3, test::WriteTextFile(3000001, deep + "f.txt") + ", " + test::SetLine(2000003, 1)) + "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(6, "", {6}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log.substr(0, 2000);
    ASSERT_EQ(outcome.frameDumps.count(6), 1u) << "the last frame";
    const test::VariableDump last = test::ParseVariableDump(outcome.frameDumps.at(6));
    EXPECT_EQ(last.ints.at(2000002), 1);
    EXPECT_EQ(last.ints.at(2000003), 1);
    EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 1u) << outcome.log.substr(0, 2000);
    EXPECT_EQ(test::CountLines(outcome.log, "[error report] [Text output] Cannot output file. / Unable to write to " +
                                                far + "x.txt / Please check access permissions. / File name too long"),
              1u);
    EXPECT_EQ(test::ReadFileBytes(game.path() / (deep + "f.txt")), "deep");
    EXPECT_FALSE(fs::exists(game.path() / "a" / "a" / "x.txt"));
}

} // namespace
} // namespace tarn
