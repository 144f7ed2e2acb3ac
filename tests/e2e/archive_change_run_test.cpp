// Whole runs of tarn-player whose archives another process cuts short, rewrites in place (its times set back or not) or
// only changes the metadata of while the game reads them, with a watch of their writes and without one, and a run sent
// SIGBUS by another process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr char kText[] = "ARCHIVE TEXT OK";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text, its end, then 2 MB of map-like bytes that the string command reads whole and drops.
std::vector<uint8_t> EntryBytes() {
    std::vector<uint8_t> bytes(kText, kText + sizeof kText);
    uint32_t state = 7;
    while (bytes.size() < (2u << 20)) {
        state = state * 214013u + 2531011u;
        bytes.push_back((state >> 16) % 8 == 0 ? static_cast<uint8_t>(state >> 8)
                                               : static_cast<uint8_t>(bytes.size() / 64 % 40));
    }
    return bytes;
}

// Rewrites the file in place piece by piece: as a shell's "cat NEW > FILE" does (emptied first), or over its bytes
// as they stand (its size never changes), a pause after each piece.
void RewriteInPlace(const fs::path& path, const std::vector<uint8_t>& bytes, bool emptiedFirst = true,
                    std::chrono::microseconds pause = {}) {
    const int fd = ::open(path.c_str(), O_WRONLY | (emptiedFirst ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + at, std::min<size_t>(128 << 10, bytes.size() - at));
        ASSERT_GT(wrote, 0);
        at += static_cast<size_t>(wrote);
        std::this_thread::sleep_for(pause);
    }
    ::close(fd);
}

// One read of `file` into string `variable` each frame, counted into `counters`: the text, "<NoFile>", anything else.
std::string ReadAndCount(const std::string& file, int variable, int counters) {
    auto add = [](int target, int indent) {
        return R"({"code": 121, "args": [)" + std::to_string(target) + R"(, 1, 0, 256], "indent": )" +
               std::to_string(indent) + "}";
    };
    const std::string v = std::to_string(variable);
    return R"({"code": 122, "args": [)" + v + R"(, 1280, 0], "strings": [")" + file + R"("]},
        {"code": 112, "args": [2, )" +
           v + ", " + v + R"(], "strings": [")" + kText + R"(", "<NoFile>"]},
        {"code": 401, "args": [1]}, )" +
           add(counters, 1) + R"(,
        {"code": 401, "args": [2]}, )" +
           add(counters + 1, 1) + R"(,
        {"code": 420, "args": [0]}, )" +
           add(counters + 2, 1) + R"(,
        {"code": 499, "args": []})";
}

// A game whose parallel common event reads a stored entry (Stored.tarn) and a compressed one (Packed.tarn) each frame,
// counting them into 2000020.. and 2000023.., then runs `more` commands.
class ArchiveChangeRun : public ::testing::Test {
protected:
    // `packData`: the data folder packed into "Data.tarn", so that the start and the maps are read from it too.
    void BuildReadingGame(const std::string& more = "", bool packData = false) {
        test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
        if (packData)
            spec.Set("archives", test::Json::Parse(R"([{"folder": "Data", "extension": "tarn", "compress": true}])"));
        spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Reads", "number": 0, "trigger": 34,
            "conditionVariable": 2000002, "conditionValue": 0, "commands": [)" +
                                                   ReadAndCount("Stored/text.txt", 3000000, 2000020) + ", " +
                                                   ReadAndCount("Packed/text.txt", 3000001, 2000023) + more + R"(,
            {"ints": [0]}]}])"));
        test::BuildGame(spec.Dump(), game_.path());
        test::WriteBinaryFile(stored_, storedBytes_);
        test::WriteBinaryFile(packed_, packedBytes_);
    }
    // The counts of `dump`: texts, "<NoFile>" and anything else, of the stored entry's reads then the compressed one's.
    static std::vector<int64_t> Counts(const std::string& dump) {
        const test::VariableDump values = test::ParseVariableDump(dump);
        std::vector<int64_t> counts;
        for (int32_t id = 2000020; id < 2000026; ++id)
            counts.push_back(values.ints.count(id) ? values.ints.at(id) : -1);
        return counts;
    }
    // A run of `frames` frames, as the user `user_` when one is set (the game folder opened to it).
    test::PlayerRun Run(int frames) {
        test::PlayerRun run = test::ScriptedRun(frames, "");
        if (user_) {
            fs::permissions(game_.path(), fs::perms::all);
            run.otherUser = true;
            run.otherUserId = *user_;
        }
        return run;
    }
    test::RunOutcome
    ReportedAndTheGameGoesOn(const std::function<void(const fs::path&, const std::vector<uint8_t>&)>& change);
    test::RunOutcome EveryReadGivesItsText(const std::function<void(const fs::path&, int)>& change,
                                           std::chrono::milliseconds pause, bool packData = false);
    std::optional<uid_t> user_;
    test::TempDir game_;
    const std::vector<uint8_t> entry_ = EntryBytes();
    const fs::path stored_ = game_.path() / "Stored.tarn", packed_ = game_.path() / "Packed.tarn";
    const std::vector<uint8_t> storedBytes_ = test::BuildArchive({{"text.txt", entry_, false}});
    const std::vector<uint8_t> packedBytes_ = test::BuildArchive({{"text.txt", entry_, true}});
};

// While a parallel common event reads a stored and a compressed entry each frame, `change` changes the bytes of their
// archives (`change(path, bytes)`, the archive's whole bytes) round after round. Once the player has reported both,
// the archives are left whole and "restored.txt" says so; the game ends itself 10 frames after it reads that. The
// changes leave the entry's text as it was: every read gives it or counts as unreadable, and the reads after the
// changes give it again.
test::RunOutcome ArchiveChangeRun::ReportedAndTheGameGoesOn(
    const std::function<void(const fs::path&, const std::vector<uint8_t>&)>& change) {
    BuildReadingGame(R"(,
        {"code": 122, "args": [3000002, 1280, 0], "strings": ["restored.txt"]},
        {"code": 112, "args": [1, 3000002], "strings": ["yes"]},
        {"code": 401, "args": [1]},
        {"code": 121, "args": [2000026, 1, 0, 256], "indent": 1},
        {"code": 111, "args": [1, 2000026, 10, 17], "indent": 1},
        {"code": 401, "args": [1], "indent": 1},
        {"code": 175, "args": [], "indent": 2},
        {"code": 499, "args": [], "indent": 1},
        {"code": 499, "args": []})");
    std::atomic<bool> running{true};
    std::thread changer([&] {
        const fs::path log = game_.path() / "stderr.txt";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60); // only if all else fails
        auto reported = [&](const char* name) {
            return ReadFile(log).find(std::string(name) + ": changed while the game was reading it") !=
                   std::string::npos;
        };
        // Some rounds more once both are reported, so that reads meet the changes beyond the first.
        for (int more = 10; running && more > 0 && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& [path, bytes] : {std::pair{stored_, &storedBytes_}, std::pair{packed_, &packedBytes_}}) {
                change(path, *bytes);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (reported("Stored.tarn") && reported("Packed.tarn")) --more;
        }
        std::ofstream(game_.path() / "restored.txt") << "yes";
    });
    const test::RunOutcome outcome = test::RunPlayer(game_.path(), Run(5000));
    running = false;
    changer.join();

    EXPECT_EQ(outcome.exitCode, 0) << outcome.log; // 135: ended by SIGBUS
    EXPECT_NE(outcome.log.find("Stored.tarn: changed while the game was reading it"), std::string::npos) << outcome.log;
    EXPECT_NE(outcome.log.find("Packed.tarn: changed while the game was reading it"), std::string::npos) << outcome.log;
    const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
    auto number = [&](int32_t id) { return dump.ints.count(id) ? dump.ints.at(id) : -1; };
    // Every read gave the text or counted as unreadable, and the reads after the changes gave the text again.
    EXPECT_GE(number(2000020), 1);
    EXPECT_GE(number(2000021), 1);
    EXPECT_EQ(number(2000022), 0);
    EXPECT_GE(number(2000023), 1);
    EXPECT_GE(number(2000024), 1);
    EXPECT_EQ(number(2000025), 0);
    EXPECT_EQ(number(2000026), 10) << "the game ended itself 10 frames after the archives were whole again";
    std::string textHex;
    for (const char c : std::string(kText)) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        textHex += pair;
    }
    auto text = [&](int32_t id) { return dump.strings.count(id) ? dump.strings.at(id) : "none"; };
    EXPECT_EQ(text(3000000), textHex);
    EXPECT_EQ(text(3000001), textHex);
    return outcome;
}

TEST_F(ArchiveChangeRun, ArchivesCutAndRewrittenUnderTheGameAreReportedAndTheGameGoesOn) {
    ReportedAndTheGameGoesOn([](const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::resize_file(path, bytes.size() / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RewriteInPlace(path, bytes);
    });
}

TEST_F(ArchiveChangeRun, ArchivesRewrittenInPlaceWithTheirTimesSetBackAreReportedAndTheGameGoesOn) {
    // Their size never changes, and after each rewrite their times are what they were: only the write tells.
    ReportedAndTheGameGoesOn([](const fs::path& path, const std::vector<uint8_t>& bytes) {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        RewriteInPlace(path, bytes, false, std::chrono::milliseconds(1));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    });
}

// While the game reads both entries each frame for 600 frames, another thread changes the archives' metadata by
// `change(path, round)` for as long as the run lasts, pausing `pause` after each round. Their bytes never change, so
// every read gives the text, and nothing is reported.
test::RunOutcome ArchiveChangeRun::EveryReadGivesItsText(const std::function<void(const fs::path&, int)>& change,
                                                         std::chrono::milliseconds pause, bool packData) {
    BuildReadingGame("", packData);
    std::vector<fs::path> archives = {stored_, packed_};
    if (packData) archives.push_back(game_.path() / "Data.tarn");
    std::atomic<bool> running{true};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        for (int round = 0; running; ++round) {
            for (const fs::path& path : archives) {
                change(path, round);
                ++changes;
            }
            std::this_thread::sleep_for(pause);
        }
    });
    const test::RunOutcome outcome = test::RunPlayer(game_.path(), Run(600));
    running = false;
    changer.join();

    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("changed while the game was reading it"), std::string::npos) << outcome.log;
    const std::vector<int64_t> counts = Counts(outcome.dump);
    // Every read of the 600 frames gave the text: none gave "<NoFile>" or anything else.
    EXPECT_EQ(counts, (std::vector<int64_t>{counts[0], 0, 0, counts[0], 0, 0})) << changes << " changes";
    EXPECT_GE(counts[0], 590);
    return outcome;
}

TEST_F(ArchiveChangeRun, ArchivesWhoseMetadataAloneChangesUnderTheGameGiveEveryReadItsText) {
    // Their mode between 0444 and 0644, their times (touch), a second name linked and removed, in turn.
    EveryReadGivesItsText(
        [](const fs::path& path, int round) {
            switch (round % 4) {
            case 0:
                ::chmod(path.c_str(), 0444);
                break;
            case 1:
                ::chmod(path.c_str(), 0644);
                break;
            case 2:
                ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
                break;
            case 3: {
                const fs::path link = path.string() + ".link";
                ::link(path.c_str(), link.c_str());
                ::unlink(link.c_str());
                break;
            }
            }
        },
        std::chrono::milliseconds(60));
}

TEST_F(ArchiveChangeRun, ArchivesTouchedWithoutPauseForTheWholeRunGiveEveryReadItsText) {
    // The data folder too is an archive: the start, the databases and the map are read from it meanwhile.
    EveryReadGivesItsText([](const fs::path& path, int) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); },
                          std::chrono::milliseconds(0), true);
}

constexpr char kNoWatchLine[] =
    "tarn-player: archive changes are judged by their times because the system gave no watch";

// Every inotify instance of a user whom nothing else on the machine runs as, held by a process of that user for as
// long as this lives: a player run as that user gets no watch of its archives' writes, as on a desktop whose instances
// another program holds. The limit is the user's, so that the tests running beside this one keep their own; each
// takes a user of its own (64999 down, by a lock file for each), since one test's end would give the instances back
// to the player of another. As root only.
class InotifyInstancesUsedUp {
public:
    explicit InotifyInstancesUsedUp(long limit) {
        for (uid_t user = 64999; user > 64989 && lock_ < 0; --user) {
            const fs::path path = fs::temp_directory_path() / ("tarn-inotify-user-" + std::to_string(user) + ".lock");
            const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
                lock_ = lock;
                user_ = user;
            } else if (lock >= 0) {
                ::close(lock);
            }
        }
        int ready[2], release[2];
        if (lock_ < 0 || ::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // System calls only: the test's process may have had threads.
            ::close(ready[0]);
            ::close(release[1]);
            // Room for every instance the user may have, so that the user's limit is what stops the loop.
            const rlimit files{static_cast<rlim_t>(limit + 64), static_cast<rlim_t>(limit + 64)};
            ::setrlimit(RLIMIT_NOFILE, &files);
            int held = 0;
            if (::setgroups(0, nullptr) == 0 && ::setresgid(user_, user_, user_) == 0 &&
                ::setresuid(user_, user_, user_) == 0) {
                while (held <= limit && ::inotify_init1(IN_CLOEXEC) >= 0)
                    ++held;
                if (errno != EMFILE) held = -held; // stopped by something else than the limit
            } else {
                held = kCannotBecomeUser;
            }
            if (::write(ready[1], &held, sizeof held) != sizeof held) _exit(1);
            // Until the test closes its end.
            char byte;
            ssize_t got = 0;
            do
                got = ::read(release[0], &byte, 1);
            while (got < 0 && errno == EINTR);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        if (pid_ > 0 && ::read(ready[0], &held_, sizeof held_) != sizeof held_) held_ = 0;
        ::close(ready[0]);
    }
    ~InotifyInstancesUsedUp() {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (lock_ >= 0) ::close(lock_);
    }
    InotifyInstancesUsedUp(const InotifyInstancesUsedUp&) = delete;
    InotifyInstancesUsedUp& operator=(const InotifyInstancesUsedUp&) = delete;
    uid_t User() const { return user_; }
    // How many it holds, the limit reached; 0 when no user was free, negative when something else stopped it first,
    // kCannotBecomeUser when this process may not act as another user (root without the right in its namespace).
    int Held() const { return held_; }
    static constexpr int kCannotBecomeUser = std::numeric_limits<int>::min();

private:
    uid_t user_ = 0;
    int lock_ = -1;
    pid_t pid_ = -1;
    int release_ = -1;
    int held_ = 0;
};

// The same runs, the player's user having no inotify instance left.
class ArchiveChangeRunWithoutAWatch : public ArchiveChangeRun {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "using up this user's inotify instances would take them from the tests running beside "
                            "this one; as root, a user of its own has them used up";
        if (!test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as another user here";
        long limit = 0;
        std::ifstream("/proc/sys/fs/inotify/max_user_instances") >> limit;
        if (limit <= 0 || limit > 65536) GTEST_SKIP() << "the limit of inotify instances is unknown or too high";
        instances_.emplace(limit);
        if (instances_->Held() == InotifyInstancesUsedUp::kCannotBecomeUser)
            GTEST_SKIP() << "root cannot act as another user here";
        ASSERT_GT(instances_->Held(), 0) << "the instances of user " << instances_->User() << " were not used up";
        user_ = instances_->User();
    }
    // The run said once, in a line of its own, that it judges archive changes by their times.
    static void SaidOnce(const test::RunOutcome& outcome) {
        const std::string& log = outcome.log;
        size_t lines = 0;
        for (size_t at = log.find(kNoWatchLine); at != std::string::npos; at = log.find(kNoWatchLine, at + 1))
            if ((at == 0 || log[at - 1] == '\n') && log.compare(at + sizeof kNoWatchLine - 1, 1, "\n") == 0) ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_EQ(log.find(std::string(kNoWatchLine) + "\n(the line above repeated"), std::string::npos) << log;
    }
    std::optional<InotifyInstancesUsedUp> instances_;
};

TEST_F(ArchiveChangeRunWithoutAWatch, ArchivesWhoseModeOwnerLinksOrAccessTimeChangeGiveEveryReadItsText) {
    // Without pause, in turn: their mode between 0444 and 0644, their owner between the player's user and root, their
    // access time, a second name linked and removed. None moves their modification time.
    SaidOnce(EveryReadGivesItsText(
        [user = *user_](const fs::path& path, int round) {
            switch (round % 6) {
            case 0:
                ::chmod(path.c_str(), 0444);
                break;
            case 1:
                ::chmod(path.c_str(), 0644);
                break;
            case 2:
                ASSERT_EQ(::chown(path.c_str(), user, user), 0);
                break;
            case 3:
                ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
                break;
            case 4: {
                const timespec accessed[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
                ::utimensat(AT_FDCWD, path.c_str(), accessed, 0);
                break;
            }
            case 5: {
                const fs::path link = path.string() + ".link";
                ::link(path.c_str(), link.c_str());
                ::unlink(link.c_str());
                break;
            }
            }
        },
        std::chrono::milliseconds(0)));
}

TEST_F(ArchiveChangeRunWithoutAWatch, ArchivesRewrittenInPlaceAreStillReportedAndTheGameGoesOn) {
    // Their size never changes: only their modification time, which each write moves, tells.
    SaidOnce(ReportedAndTheGameGoesOn([](const fs::path& path, const std::vector<uint8_t>& bytes) {
        RewriteInPlace(path, bytes, false, std::chrono::milliseconds(1));
    }));
}

TEST_F(ArchiveChangeRun, ASigbusSentToARunThatReadsArchivesEndsItBySigbus) {
    // The run's reads out of the archives' mappings are guarded against SIGBUS; one sent by another process is no
    // fault of theirs, and meets what the process had before the guard: the default, which ends it by SIGBUS.
    BuildReadingGame();
    test::PlayerRun run = test::ScriptedRun(1000000, "", {3, 4});
    // The sanitizer's SIGBUS handler would be that disposition; the run keeps the tests' other options.
    const char* options = std::getenv("ASAN_OPTIONS");
    run.env = "ASAN_OPTIONS=" +
              test::ShellQuoted((options && *options ? std::string(options) + ":" : "") + "handle_sigbus=0");
    run.launcher = "sh -c 'ulimit -c 0 && exec \"$0\" \"$@\"'"; // no core file
    test::PlayerProcess player(game_.path(), run);
    ASSERT_GT(player.Pid(), 0);
    // Frame 4 dumped: the game has read both entries (from its first frame on), and the dump of frame 3 is whole.
    std::optional<test::RunOutcome> early;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(game_.path() / "dump_4.json") && std::chrono::steady_clock::now() < deadline && !early)
        early = player.Wait(std::chrono::milliseconds(20));
    ASSERT_FALSE(early) << "the run ended before the signal: " << early->log;
    ASSERT_TRUE(fs::exists(game_.path() / "dump_4.json"));
    ASSERT_EQ(::kill(player.Pid(), SIGBUS), 0);
    const std::optional<test::RunOutcome> outcome = player.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(outcome) << "the run went on after SIGBUS";
    EXPECT_EQ(outcome->signal, SIGBUS) << "exit code " << outcome->exitCode << ": " << outcome->log;
    const std::vector<int64_t> counts = Counts(outcome->frameDumps.at(3));
    EXPECT_GE(counts[0], 1);
    EXPECT_GE(counts[3], 1);
}

} // namespace
} // namespace tarn
