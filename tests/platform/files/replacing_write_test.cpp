// The safe writer: what a failed or killed write leaves, what a replacement keeps of the file it replaces, and the
// leftovers of killed writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/files/replacing_write.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::EntriesIn;
using test::ReadFileBytes;

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each test runs the writer both ways: with unnamed temporary files, as on this machine's file systems, and with
// named ones, as where those are missing.
class ReplacingWriteBothWays : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetNamedTemporaryForTest(GetParam()); }
    void TearDown() override {
        SetNamedTemporaryForTest(false);
        SetUnnamedLinkRefusedForTest(false);
        SetLocksPerProcessForTest(false);
        SetBeforeRenameHookForTest({});
        SetBeforeLockHookForTest({});
    }
};

INSTANTIATE_TEST_SUITE_P(Temporary, ReplacingWriteBothWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(ReplacingWriteBothWays, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        FileFill fill;
        int error;
        FileWriteResult result;
    };
    const Case cases[] = {
        {"the fill fails", [](int) { return EIO; }, EIO, FileWriteResult::CannotCreate},
        {"the disk is full", [](int) { return ENOSPC; }, ENOSPC, FileWriteResult::DiskFull},
        {"past the file-size limit", [](int) { return EFBIG; }, EFBIG, FileWriteResult::DiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path target = folder.path() / "Game.ini";
        std::ofstream(target, std::ios::binary) << "old";
        int error = 0;
        EXPECT_EQ(WriteFileReplacing(target, c.fill, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReadFileBytes(target), "old");
        EXPECT_EQ(EntriesIn(folder.path()), 1u);
    }
}

TEST(ReplacingWrite, AReplacementKeepsTheModeAndARefusedTargetStaysAsItWas) {
    test::TempDir folder;
    const fs::path target = folder.path() / "Game.ini";
    std::ofstream(target, std::ios::binary) << "old";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(WriteFileReplacing(target, Bytes("new")), FileWriteResult::Written);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Made read-only by its owner: refused, as opening it for writing is (root may write anything).
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (::geteuid() == 0) GTEST_SKIP() << "root writes a read-only file";
    int error = 0;
    EXPECT_EQ(WriteFileReplacing(target, Bytes("newer"), &error), FileWriteResult::CannotCreate);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(ReplacingWrite, AWriteNeverMakesAFolderTheWritePlaceMakesThem) {
    test::TempDir folder;
    const fs::path target = folder.path() / "Save" / "SaveData01.sav";
    int error = 0;
    EXPECT_EQ(WriteFileReplacing(target, Bytes("x"), &error), FileWriteResult::CannotCreate);
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(fs::exists(folder.path() / "Save"));
    // The folders of a game path are made where the write rule places them, as the player makes them.
    PathResolver resolver(folder.path());
    const WritePlace place = resolver.PlaceForWriting("Save/SaveData01.sav", {.makeFolders = true});
    ASSERT_TRUE(place) << place.Reason();
    EXPECT_EQ(WriteFileReplacing(place, Bytes("x"), &error), FileWriteResult::Written);
    EXPECT_EQ(ReadFileBytes(target), "x");
}

TEST_P(ReplacingWriteBothWays, AWriteKilledAnywhereLeavesTheOldFileAndTheNextWriteRemovesWhatItLeft) {
    // Killed while it fills the file, or once the file is whole, before the rename: an unnamed file has no name
    // until that last moment.
    struct Case {
        const char* name;
        bool inTheFill;
        size_t leftoversUnnamed;
        size_t leftoversNamed;
    };
    const Case cases[] = {{"in the fill", true, 0, 1}, {"before the rename", false, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path target = folder.path() / "Game.ini";
        std::ofstream(target, std::ios::binary) << "old";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto die = [] { ::kill(::getpid(), SIGKILL); };
            if (!c.inTheFill) SetBeforeRenameHookForTest(die);
            WriteFileReplacing(target, [&](int fd) {
                WriteAllTo(fd, Bytes("half"));
                if (c.inTheFill) die();
                return 0;
            });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadFileBytes(target), "old");
        EXPECT_EQ(EntriesIn(folder.path()), 1 + (GetParam() ? c.leftoversNamed : c.leftoversUnnamed));
        ASSERT_EQ(WriteFileReplacing(target, Bytes("new")), FileWriteResult::Written);
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"Game.ini"});
        EXPECT_EQ(ReadFileBytes(target), "new");
    }
}

TEST_P(ReplacingWriteBothWays, LeftoversOfTheTargetGoUnlessAWriteHoldsThem) {
    test::TempDir folder;
    const fs::path target = folder.path() / "Game.ini";
    std::ofstream(target, std::ios::binary) << "old";
    // The older names (process id and attempt: a container's first process is 1) and the present form: none of
    // them can make the write fail, and all go.
    std::vector<std::string> leftovers;
    for (int attempt = 0; attempt < 8; ++attempt)
        leftovers.push_back(".Game.ini.tmp1-" + std::to_string(attempt));
    leftovers.push_back(".Game.ini.tmp-0123456789abcdef");
    // Names of another target, not of the writer's forms, and a folder of the writer's form stay.
    const std::set<std::string> others = {".Other.ini.tmp-0123456789abcdef", ".Game.ini.tmp-mine", ".Game.ini.tmp1-",
                                          "Game.ini.tmp-0123456789abcdef", ".Game.ini.tmp2-0"};
    for (const std::string& name : leftovers)
        std::ofstream(folder.path() / name) << "left";
    for (const std::string& name : others)
        std::ofstream(folder.path() / name) << "other";
    fs::remove(folder.path() / ".Game.ini.tmp2-0");
    fs::create_directory(folder.path() / ".Game.ini.tmp2-0");
    // One held by a write that runs (this test holds its lock) stays.
    const fs::path held = folder.path() / ".Game.ini.tmp-fedcba9876543210";
    const int heldFd = ::open(held.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);

    ASSERT_EQ(WriteFileReplacing(target, Bytes("new")), FileWriteResult::Written);
    std::set<std::string> expected = others;
    expected.insert({"Game.ini", held.filename().string()});
    EXPECT_EQ(NamesIn(folder.path()), expected);
    EXPECT_EQ(ReadFileBytes(target), "new");
    ::close(heldFd);
}

// Wherever a plain write of the file works, the safe writer works: in a folder that may be written and searched but
// not listed (nor flushed), for a name up to the system's limit (its temporary name shortened, and still known as its
// leftover), and where the system will not link an unnamed file into place (a named copy takes its place).
TEST_P(ReplacingWriteBothWays, WritesWhereAPlainWriteWorks) {
    {
        SCOPED_TRACE("a folder that may be written and searched, not listed");
        test::TempDir root;
        const fs::path folder = root.path() / "wx";
        fs::create_directories(folder);
        std::ofstream(folder / "kept.txt") << "kept";
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        if (::getuid() == 0) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
        const int status = test::AsNobody(folder, [&] {
            return WriteFileReplacing(folder / "Save01.sav", Bytes("saved")) == FileWriteResult::Written &&
                           WriteFileReplacing(folder / "Save01.sav", Bytes("again")) == FileWriteResult::Written
                       ? 0
                       : 1;
        });
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        if (status == test::kCannotBecomeNobody) {
            std::printf("root cannot act as nobody here: a folder that cannot be listed not tried\n");
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(ReadFileBytes(folder / "Save01.sav"), "again");
            EXPECT_EQ(EntriesIn(folder), 2u);
        }
    }
    for (const size_t length : {size_t{234}, size_t{240}, size_t{255}}) {
        SCOPED_TRACE("a name of " + std::to_string(length) + " bytes");
        test::TempDir folder;
        const std::string name(length, 'n');
        std::string temporary;
        SetBeforeRenameHookForTest([&] {
            for (const std::string& entry : NamesIn(folder.path()))
                if (entry != name) temporary = entry;
        });
        ASSERT_EQ(WriteFileReplacing(folder.path() / name, Bytes("long")), FileWriteResult::Written);
        SetBeforeRenameHookForTest({});
        EXPECT_EQ(ReadFileBytes(folder.path() / name), "long");
        ASSERT_FALSE(temporary.empty());
        EXPECT_LE(temporary.size(), size_t{NAME_MAX});
        // A leftover of that form, as a killed write leaves it, goes with the next write.
        const std::string leftover = temporary.substr(0, temporary.size() - 16) + "0123456789abcdef";
        std::ofstream(folder.path() / leftover) << "left";
        ASSERT_EQ(WriteFileReplacing(folder.path() / name, Bytes("again")), FileWriteResult::Written);
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{name});
    }
    {
        SCOPED_TRACE("an unnamed file the system will not link");
        test::TempDir folder;
        std::ofstream(folder.path() / "Game.ini") << "old";
        SetUnnamedLinkRefusedForTest(true);
        std::string big(300000, 'b');
        EXPECT_EQ(WriteFileReplacing(folder.path() / "Game.ini", Bytes(big)), FileWriteResult::Written);
        SetUnnamedLinkRefusedForTest(false);
        EXPECT_EQ(ReadFileBytes(folder.path() / "Game.ini"), big);
        EXPECT_EQ(EntriesIn(folder.path()), 1u);
    }
}

// Where a file system's locks are per process (NFS), a lock tells nothing between two threads of one process: the
// clean-up of one write still passes by a temporary file another write of this process holds.
TEST_P(ReplacingWriteBothWays, TheCleanUpNeverTakesATemporaryFileThisProcessIsWriting) {
    test::TempDir folder;
    const fs::path target = folder.path() / "Game.ini";
    std::ofstream(target) << "old";
    SetLocksPerProcessForTest(true);
    FileWriteResult inner = FileWriteResult::CannotCreate;
    bool once = false;
    SetBeforeRenameHookForTest([&] {
        if (std::exchange(once, true)) return;
        inner = WriteFileReplacing(target, Bytes("inner"));
    });
    EXPECT_EQ(WriteFileReplacing(target, Bytes("outer")), FileWriteResult::Written);
    SetBeforeRenameHookForTest({});
    EXPECT_EQ(inner, FileWriteResult::Written);
    EXPECT_EQ(ReadFileBytes(target), "outer");
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

// A target that is there but is no plain file (a FIFO, a socket) is never replaced: the write fails and says so.
TEST(ReplacingWrite, ATargetThatIsNoPlainFileIsNeverReplaced) {
    test::TempDir folder;
    const fs::path target = folder.path() / "out.txt";
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    int error = 0;
    EXPECT_EQ(WriteFileReplacing(target, Bytes("x"), &error), FileWriteResult::CannotCreate);
    EXPECT_EQ(error, kNotPlainFileError);
    EXPECT_EQ(FileFailureReason(error), "not a plain file");
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(ReplacingWrite, ANamedTemporaryFileThatLosesItsNameBeforeItsLockIsNotUsed) {
    // Another write's clean-up may take a named file for a leftover in the moment before its lock: it is removed,
    // or another file stands there by then. The writer takes another name and writes the target.
    struct Case {
        const char* name;
        bool replaced;
    };
    for (const Case& c : {Case{"removed", false}, Case{"replaced by another file", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const fs::path target = folder.path() / "Game.ini";
        std::ofstream(target, std::ios::binary) << "old";
        SetNamedTemporaryForTest(true);
        int created = 0;
        fs::path stranger;
        SetBeforeLockHookForTest([&](const std::string& name) {
            const fs::path temporary = folder.path() / name;
            if (created++ > 0) return;
            fs::remove(temporary);
            if (!c.replaced) return;
            stranger = temporary;
            std::ofstream(stranger) << "stranger";
        });
        const FileWriteResult result = WriteFileReplacing(target, Bytes("new"));
        SetBeforeLockHookForTest({});
        SetNamedTemporaryForTest(false);
        ASSERT_EQ(result, FileWriteResult::Written);
        EXPECT_EQ(created, 2);
        EXPECT_EQ(ReadFileBytes(target), "new");
        EXPECT_EQ(EntriesIn(folder.path()), c.replaced ? 2u : 1u);
        if (c.replaced) {
            EXPECT_EQ(ReadFileBytes(stranger), "stranger");
        }
    }
}

TEST(ReplacingWrite, ALinkOfTheTargetsNameIsReplacedNotFollowed) {
    // Following a name's links is the caller's (the write rule of the game folder, "Game.ini"): the writer replaces
    // what the name is.
    test::TempDir root;
    std::ofstream(root.path() / "my.ini", std::ios::binary) << "old";
    fs::create_symlink("my.ini", root.path() / "Game.ini");
    ASSERT_EQ(WriteFileReplacing(root.path() / "Game.ini", Bytes("new")), FileWriteResult::Written);
    EXPECT_FALSE(fs::is_symlink(root.path() / "Game.ini"));
    EXPECT_EQ(ReadFileBytes(root.path() / "my.ini"), "old");
}

} // namespace
} // namespace tarn
