// Whole runs on a file system that refuses the flags of a rename, as NFS and 9p refuse them (a preloaded library
// stands for it): a damaged save is moved aside with one name, or stays with its one name and is said to stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// What the preloaded library says at each refusal.
constexpr char kRefusalSaid[] = "rename flags refused: renameat2 answers EINVAL";

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(RenameFlagsRefusedRun, ADamagedSaveLoadedTwiceEndsWithOneNameMovedAsideOrSaidToStay) {
    // Frames 2 and 3 each load the damaged slot 1, and the event goes on after each. The player runs as the user
    // nobody (as root; else as this user). Its own save in its own "Save" is moved to ".broken" at the first load,
    // and the second finds no save. Another user's save, writable by all, in that user's sticky "Save" (mode 1777)
    // may not lose its name to the player: at each load it stays, with no second name beside it, and the report says
    // so with the reason.
    const std::string renamed = "The save data is damaged; it has been replaced by a .broken file";
    const std::string stays = "The save data is damaged; it could not be moved to a .broken file and stays where it "
                              "is\r\nSave/SaveData01.sav\r\nOperation not permitted\r\n--------------------\r\n";
    test::Json spec = test::Json::Parse(test::DemoWithEvents(
        "[" + test::EventAtFrame(0, 2, std::string(test::kLoadSlotOne) + ", " + test::SetLine(2000006, 1)) + ", " +
        test::EventAtFrame(1, 3, std::string(test::kLoadSlotOne) + ", " + test::SetLine(2000007, 1)) + "]"));
    spec.Set("saves", test::Json::Parse(R"([{"path": "Save/SaveData01.sav", "scrambled": true,
        "ints": {"2000006": 77, "2000007": 77}}])"));
    struct Case {
        const char* what;
        bool anotherUsersSave;
    };
    const Case cases[] = {{"the player's own save in its own folder", false},
                          {"another user's save in that user's sticky folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
        if (c.anotherUsersSave && ::geteuid() != 0) GTEST_SKIP() << "only root can give the save to another user";
        test::TempDir game, scratch;
        test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
        const fs::path folder = game.path() / "Save", save = folder / "SaveData01.sav";
        std::string bytes = test::ReadFileBytes(save);
        ASSERT_GT(bytes.size(), 100u);
        bytes[60] = static_cast<char>(bytes[60] ^ 0x40);
        std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;
        fs::permissions(game.path(), fs::perms::all);
        if (c.anotherUsersSave) {
            fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
            fs::permissions(save, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        } else if (::geteuid() == 0) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chown(save.c_str(), 65534, 65534), 0);
        }
        test::PlayerRun run = test::ScriptedRun(4, "");
        run.env = "LC_ALL=C " + test::PreloadWords(TARN_RENAME_FLAGS_REFUSED_PATH, scratch.path());
        run.otherUser = true;
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_NE(outcome.log.find(kRefusalSaid), std::string::npos) << "no rename flag was refused: " << outcome.log;
        const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
        EXPECT_EQ(dump.ints.at(2000006), 1) << "the event did not go on after the first load";
        EXPECT_EQ(dump.ints.at(2000007), 1) << "the event did not go on after the second load";
        const std::string kept = c.anotherUsersSave ? "SaveData01.sav" : "SaveData01.sav.broken";
        EXPECT_EQ(NamesIn(folder), std::set<std::string>{kept});
        EXPECT_EQ(test::ReadFileBytes(folder / kept), bytes);
        struct stat info {};
        ASSERT_EQ(::stat((folder / kept).c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << "the save has another name";
        if (c.anotherUsersSave) {
            EXPECT_EQ(outcome.errorLog, stays + stays);
        } else {
            EXPECT_EQ(test::CountOf(outcome.errorLog, renamed), 1u) << outcome.errorLog;
            EXPECT_EQ(test::CountOf(outcome.errorLog, "stays where it is"), 0u) << outcome.errorLog;
        }
    }
}

} // namespace
} // namespace tarn
