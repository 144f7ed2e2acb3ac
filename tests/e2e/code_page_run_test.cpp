// Whole runs of a Korean (CP949) game whose names and texts end in a byte pair the system's converter rejects whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::Json;

// CP949's converter takes A2 E8 as one sequence and answers that it is not valid, with nothing after it. Names are
// converted a component at a time, so the pair ends a component where it ends a folder's or a file's name.
constexpr char kPair[] = "\xA2\xE8";
constexpr char kPairHex[] = "a2e8";

constexpr uint32_t kGreen = 0x00FF00FF;

// A command's JSON with `hex` (the bytes in hex) as its one string.
std::string WithRawText(const std::string& command, const std::string& hex) {
    return R"({"code": )" + command + R"(, "strings": [{"hex": ")" + hex + R"("}]})";
}

TEST(CodePageRun, AKoreanGameGoesOnPastNamesAndTextsThatEndInAPairItsConverterRejects) {
    // Each case runs its commands in frame 2 and then sets V5 = 1; a message waits for the Z of frame 10. The game
    // has the picture "<pair>/p.png" in its data folder (flat green) and the text file "<pair>" holding "<pair>z".
    struct Case {
        const char* label;
        std::string commands;
        bool namesFiles;
    } const cases[] = {
        {"a picture in a folder and a text file named by the pair",
         WithRawText(R"(150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0])",
                     std::string(kPairHex) + "2f702e706e67") +
             ", " + WithRawText(R"(122, "args": [3000001, 1280, 0])", kPairHex),
         true},
        {"a string picture ending in the pair",
         WithRawText(R"(150, "args": [32, 2, 0, 1, 1, 1, 255, 0, 200, 100, 0, 0])", std::string("41") + kPairHex),
         false},
        {"a message ending in the pair", WithRawText("101", std::string("41") + kPairHex), false},
    };
    constexpr int kShown = 4, kLast = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string events = "[" + test::EventAtFrame(0, 2, c.commands + ", " + test::SetLine(2000005, 1)) + "]";
        Json spec = Json::Parse(test::DemoWithEvents(events, R"({"CharacterSet": 2})"));
        Json images = *spec.Get("images");
        images.Push(Json::Parse(R"({"path": "Data/pair.png", "width": 32, "height": 32, "color": )" +
                                std::to_string(kGreen) + "}"));
        spec.Set("images", images);
        test::TempDir game;
        test::BuildGame(spec.Dump(), game.path());
        fs::create_directory(game.path() / "Data" / kPair);
        fs::rename(game.path() / "Data/pair.png", game.path() / "Data" / kPair / "p.png");
        std::ofstream(game.path() / kPair, std::ios::binary) << kPair << "z";

        const test::RunOutcome outcome =
            test::RunPlayer(game.path(), test::ScriptedRun(kLast, "10 press Z\n11 release Z\n", {}, {kShown}));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
        if (outcome.exitCode != 0) continue;
        EXPECT_EQ(outcome.log.find("Sanitizer"), std::string::npos) << outcome.log;
        EXPECT_EQ(outcome.errorLog, "");
        const test::VariableDump last = test::ParseVariableDump(outcome.dump);
        EXPECT_EQ(last.ints.at(2000005), 1) << "the script went on past its text";
        if (!c.namesFiles) continue;
        // Names not valid in the code page are taken as the bytes they are: both files were found.
        EXPECT_EQ(last.strings.at(3000001), std::string(kPairHex) + "7a");
        ASSERT_EQ(outcome.shots.count(kShown), 1u) << outcome.log;
        const RgbaImage& shot = outcome.shots.at(kShown);
        const uint8_t* middle = &shot.pixels[(static_cast<size_t>(16) * shot.width + 16) * 4];
        EXPECT_EQ(uint32_t(middle[0]) << 24 | uint32_t(middle[1]) << 16 | uint32_t(middle[2]) << 8 | 0xFF, kGreen);
    }
}

} // namespace
} // namespace tarn
