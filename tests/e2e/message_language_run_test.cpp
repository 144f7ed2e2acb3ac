// Whole runs of tarn-player on the language of its reports: the system's language, and the English texts.
#include <gtest/gtest.h>

#include "data/translation_keys.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// The first line of an error log.
std::string FirstLine(const std::string& log) {
    return log.substr(0, log.find("\r\n"));
}

TEST(MessageLanguageRun, TheDamagedGameDatReportFollowsTheSystemsLanguage) {
    // A Japanese game whose "Game.dat" fails its end check; the player reports it again when the reset point reads
    // it, after the kit has started (and deleted the last run's log).
    test::Json spec = test::Json::Parse(test::DemoWithEvents("[]", R"({"Language": 0})"));
    test::Json gameDat = *spec.Get("gameDat");
    gameDat.Set("endCheck", false);
    spec.Set("gameDat", gameDat);
    test::TempDir game;
    test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
    const std::string english = "Basic info data Game.dat is corrupted.";
    const struct {
        const char* locale;
        std::string report;
    } cases[] = {
        {"LANG=C", english},
        {"LANG=C.UTF-8", english},
        {"LANG=en_US.UTF-8", english},
        {"LANG=ja_JP.UTF-8", kMsgGameDatBroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        test::PlayerRun run;
        run.frames = 2;
        run.env = c.locale;
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(FirstLine(outcome.errorLog), c.report);
    }
}

TEST(MessageLanguageRun, AReadOfAMissingDataNamesTheTypeAndTheDataInEnglish) {
    // System database type 12 holds 6 data: data 10 of it does not exist.
    const std::string events =
        "[" + test::EventAtFrame(0, 2, R"({"code": 121, "args": [2000001, 1312001000, 0]})") + "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    test::PlayerRun run;
    run.frames = 3;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(FirstLine(outcome.errorLog), "[System DB] Error: type 12 has no data number 10 to read");
}

} // namespace
} // namespace tarn
