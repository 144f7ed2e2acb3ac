// OpenPlainFile: a plain file opens; a FIFO, a socket, a folder or a device under the name is refused at once.
#include "platform/files/plain_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

struct Opened {
    int fd = -1;
    int error = -1;
};

// Opens in the background, so that an open that waits fails the test instead of holding it: after 10 s (far more
// than any open takes) a FIFO at `path` is opened for both ends, which lets a waiting open go on.
Opened OpenWithin(const std::function<int(int*)>& open, const fs::path& path) {
    auto result = std::async(std::launch::async, [&] {
        Opened opened;
        opened.fd = open(&opened.error);
        return opened;
    });
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ADD_FAILURE() << "the open of " << path << " waited";
        Opened opened = result.get();
        if (opened.fd >= 0) ::close(opened.fd);
        if (release >= 0) ::close(release);
        return {-1, -2};
    }
    return result.get();
}

TEST(OpenPlainFile, OpensAPlainFileThatThenReadsAndWritesAsUsual) {
    test::TempDir folder;
    const fs::path file = folder.path() / "Game.dat";
    std::ofstream(file, std::ios::binary) << "0123";
    int error = -1;
    const int fd = OpenPlainFile(file, O_RDONLY, &error);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[8] = {};
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    ::close(fd);

    // Made and appended to, by name in a folder too.
    const int folderFd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderFd, 0);
    for (int round = 0; round < 2; ++round) {
        const int log = OpenPlainFileAt(folderFd, "log.txt", O_WRONLY | O_APPEND | O_CREAT, &error);
        ASSERT_GE(log, 0) << FileFailureReason(error);
        EXPECT_EQ(::write(log, "ab", 2), 2);
        ::close(log);
    }
    ::close(folderFd);
    EXPECT_EQ(test::ReadFileBytes(folder.path() / "log.txt"), "abab");
}

TEST(OpenPlainFile, RefusesWhatIsNotAPlainFileWithoutWaiting) {
    test::TempDir folder;
    const fs::path fifo = folder.path() / "fifo", socketPath = folder.path() / "socket";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(folder.path() / "folder");

    struct Case {
        const char* what;
        fs::path path;
        int flags;
        int error; // 0: opens
    };
    const Case cases[] = {
        {"a FIFO read with no writer", fifo, O_RDONLY, kNotPlainFileError},
        {"a FIFO written with no reader", fifo, O_WRONLY | O_APPEND | O_CREAT, kNotPlainFileError},
        {"a socket", socketPath, O_RDONLY, kNotPlainFileError},
        {"a folder", folder.path() / "folder", O_RDONLY, kNotPlainFileError},
        {"a character device", "/dev/null", O_RDONLY, kNotPlainFileError},
        {"nothing", folder.path() / "missing", O_RDONLY, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = OpenWithin([&](int* error) { return OpenPlainFile(c.path, c.flags, error); }, c.path);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.fd >= 0, c.error == 0);
        if (opened.fd >= 0) ::close(opened.fd);
    }

    // A FIFO with a reader waiting at its other end is refused for writing too, and nothing reaches the reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Opened written =
        OpenWithin([&](int* error) { return OpenPlainFile(fifo, O_WRONLY | O_APPEND, error); }, fifo);
    EXPECT_EQ(written.error, kNotPlainFileError);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    ::close(listener);

    EXPECT_EQ(FileFailureReason(kNotPlainFileError), "not a plain file");
    EXPECT_EQ(FileFailureReason(ENOENT), std::strerror(ENOENT));
}

} // namespace
} // namespace tarn
