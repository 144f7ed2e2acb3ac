// Whole runs of tarn-player with a text entry that does not allow cancelling: Escape ends it for old game data,
// as "Game.dat" says at start and again after an F12 reset has read it anew.
#include <gtest/gtest.h>

#include <fstream>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// The demo with one autorun: "Spare.dat" is copied over "Game.dat" (the running game read its own already), then
// a text entry that cannot be cancelled starts; V1 takes the entry's state once it has ended.
std::string EntryGame(int behaviourVersion, int dataVersion) {
    const std::string events = R"([{"name": "Entry", "number": 0, "trigger": 33, "conditionVariable": 2000009,
        "conditionValue": 0, "commands": [
        {"code": 10001, "args": [18], "strings": ["Spare.dat>>Data/BasicData/Game.dat"]},
        {"code": 121, "args": [2000009, 1, 0]}, {"code": 122, "args": [3000000, 3, 10]},
        {"code": 121, "args": [2000001, 9000039, 0]}, {"ints": [0]}]}])";
    return test::DemoWithEvents(events, "{}",
                                R"({"BehaviourVersion": )" + std::to_string(behaviourVersion) + R"(, "DataVersion": )" +
                                    std::to_string(dataVersion) + "}");
}

TEST(TextEntryRun, EscapeEndsAnEntryForOldGameDataAsTheLastReadGameDatSays) {
    // Escape in frame 3, F12 in frame 6, Escape again in the reset game's third frame.
    const test::PlayerRun run = test::ScriptedRun(
        14, "3 press ESCAPE\n4 release ESCAPE\n6 press F12\n7 release F12\n10 press ESCAPE\n11 release ESCAPE\n", {5});
    struct Version {
        int behaviour, data;
        bool escapeEnds; // the entry's state reads -1 (cancelled), else 1 (still typing)
    };
    const Version old{202, 203, true}, recent{203, 202, false};
    const struct {
        Version first, second; // "Game.dat" at the start, and the one copied over it before the reset
    } cases[] = {{old, recent}, {recent, old}};
    for (const auto& c : cases) {
        SCOPED_TRACE("BehaviourVersion " + std::to_string(c.first.behaviour) + " then " +
                     std::to_string(c.second.behaviour));
        test::TempDir game;
        test::BuildGame(EntryGame(c.first.behaviour, c.first.data), game.path());
        const test::GameFiles spare =
            test::BuildGameFiles(test::Json::Parse(EntryGame(c.second.behaviour, c.second.data)));
        const std::vector<uint8_t>& bytes = spare.at("Data/BasicData/Game.dat");
        std::ofstream(game.path() / "Spare.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        const test::VariableDump before = test::ParseVariableDump(outcome.frameDumps.at(5));
        const test::VariableDump after = test::ParseVariableDump(outcome.dump);
        ASSERT_EQ(after.ints.at(9000120), 1) << "the F12 reset";
        for (const auto& [dump, version] : {std::pair{&before, c.first}, std::pair{&after, c.second}}) {
            EXPECT_EQ(dump->ints.at(9000039), version.escapeEnds ? -1 : 1);
            EXPECT_EQ(dump->ints.at(2000001), version.escapeEnds ? -1 : 0) << "the script went on after the entry";
        }
    }
}

} // namespace
} // namespace tarn
