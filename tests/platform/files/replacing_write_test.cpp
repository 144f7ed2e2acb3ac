// The safe writer: what a failed write leaves, and what a replacement keeps of the file it replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/files/replacing_write.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplacingWrite, AFailureLeavesTheOldFileAndNoTemporaryFile) {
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
        EXPECT_EQ(WriteFileReplacing(target, c.fill, {}, &error), c.result);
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
    EXPECT_EQ(WriteFileReplacing(target, Bytes("newer"), {}, &error), FileWriteResult::CannotCreate);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

TEST(ReplacingWrite, FoldersAreMadeOnlyWhenAsked) {
    test::TempDir folder;
    const fs::path target = folder.path() / "Save" / "SaveData01.sav";
    int error = 0;
    EXPECT_EQ(WriteFileReplacing(target, Bytes("x"), {}, &error), FileWriteResult::CannotCreate);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(WriteFileReplacing(target, Bytes("x"), {.createFolders = true}, &error), FileWriteResult::Written);
    EXPECT_EQ(ReadFileBytes(target), "x");
}

} // namespace
} // namespace tarn
