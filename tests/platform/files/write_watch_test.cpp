// Watches of open files for writes: a write or a cut is seen, a change of metadata alone is not, watches of one file
// each see what came after their own start, and a lost event counts as a write of every watched file.
#include "platform/files/write_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "support/data_file_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// An open file of `size` bytes under a fresh name in `folder`.
struct OpenFile {
    OpenFile(const fs::path& folder, const char* name, size_t size = 4096) : path(folder / name) {
        test::WriteBinaryFile(path, std::vector<uint8_t>(size, 7));
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~OpenFile() { ::close(fd); }
    fs::path path;
    int fd = -1;
};

void WriteAt(const fs::path& path, off_t at, const std::vector<uint8_t>& bytes, int flags = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(FileWriteWatch, AWriteOrACutIsSeenAndAChangeOfMetadataAloneIsNot) {
    test::TempDir dir;
    const auto times = [](const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return std::vector<timespec>{info.st_atim, info.st_mtim};
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool written;
    };
    const Case cases[] = {
        {"chmod", [](const fs::path& p) { ::chmod(p.c_str(), 0600); }, false},
        {"chown to its own owner", [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), ::getuid(), -1), 0); }, false},
        {"a link made and removed",
         [](const fs::path& p) {
             fs::create_hard_link(p, p.string() + ".link");
             fs::remove(p.string() + ".link");
         },
         false},
        {"touch", [](const fs::path& p) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }, false},
        {"its times set to what they were",
         [&](const fs::path& p) { ::utimensat(AT_FDCWD, p.c_str(), times(p).data(), 0); }, false},
        {"the same bytes written in place", [](const fs::path& p) { WriteAt(p, 100, std::vector<uint8_t>(10, 7)); },
         true},
        {"other bytes written in place, its times then set back",
         [&](const fs::path& p) {
             const auto old = times(p);
             WriteAt(p, 100, std::vector<uint8_t>(10, 8));
             ::utimensat(AT_FDCWD, p.c_str(), old.data(), 0);
         },
         true},
        {"cut short", [](const fs::path& p) { fs::resize_file(p, 100); }, true},
        {"emptied and written whole again",
         [](const fs::path& p) { WriteAt(p, 0, std::vector<uint8_t>(4096, 7), O_TRUNC); }, true},
        {"grown", [](const fs::path& p) { WriteAt(p, 4096, std::vector<uint8_t>(1, 7)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFile file(dir.path(), "file.bin");
        FileWriteWatch watch(file.fd);
        ASSERT_TRUE(watch.Watching());
        EXPECT_FALSE(watch.Written());
        c.change(file.path);
        EXPECT_EQ(watch.Written(), c.written);
        EXPECT_EQ(watch.Written(), c.written) << "asked again";
    }
}

TEST(FileWriteWatch, WatchesOfOneFileEachSeeTheWritesAfterTheirOwnStart) {
    test::TempDir dir;
    OpenFile file(dir.path(), "file.bin");
    const int second = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    auto early = std::make_unique<FileWriteWatch>(file.fd);
    auto alsoEarly = std::make_unique<FileWriteWatch>(second);
    WriteAt(file.path, 0, {1});
    FileWriteWatch late(file.fd);
    EXPECT_TRUE(early->Written());
    EXPECT_TRUE(alsoEarly->Written());
    EXPECT_FALSE(late.Written());
    // The system's one watch of the file stays while any of them does.
    early.reset();
    alsoEarly.reset();
    ::close(second);
    EXPECT_FALSE(late.Written());
    WriteAt(file.path, 0, {2});
    EXPECT_TRUE(late.Written());
}

TEST(FileWriteWatch, EventsLostByTheSystemCountAsAWriteOfEveryWatchedFile) {
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    if (!(limitFile >> limit) || limit <= 0 || limit > (1 << 20)) GTEST_SKIP() << "the queue's limit is unknown";
    test::TempDir dir;
    OpenFile a(dir.path(), "a.bin"), b(dir.path(), "b.bin"), still(dir.path(), "still.bin");
    FileWriteWatch watchA(a.fd), watchB(b.fd), watchStill(still.fd);
    // Writes of two files in turn: the system merges only an event equal to the one before it.
    const int writeA = ::open(a.path.c_str(), O_WRONLY), writeB = ::open(b.path.c_str(), O_WRONLY);
    const uint8_t byte = 7;
    for (long i = 0; i <= limit / 2 + 1; ++i) {
        ASSERT_EQ(::pwrite(writeA, &byte, 1, 0), 1);
        ASSERT_EQ(::pwrite(writeB, &byte, 1, 0), 1);
    }
    ::close(writeA);
    ::close(writeB);
    EXPECT_TRUE(watchStill.Written());
    EXPECT_TRUE(watchA.Written());
    // A watch begun after the loss sees only what comes after it.
    FileWriteWatch after(still.fd);
    EXPECT_FALSE(after.Written());
}

} // namespace
} // namespace tarn
