// Shared helpers of the tests: a temporary folder removed at the end of a test, a whole file read, a command's output.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tarn::test {

// The leak checker's settings for a player or test program that a test starts in a shell command: the
// suppressions of tests/lsan.supp, no table of the suppressed leaks on stderr (that is the checker's output,
// not the program's), and no guessing at thread-local blocks (test_paths.cpp says why; the test programs have
// it built in). ctest hands the tests only the first entry of their environment list.
inline constexpr const char kChildLsanOptions[] =
    "LSAN_OPTIONS='suppressions=" TARN_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0'";

// For a program that a test starts on a private X server: a session bus address that cannot connect. Without an
// address, the D-Bus library under SDL's X11 start launches a bus by forking, and the child mallocs before it runs
// the launcher; under the address sanitizer, a fork while another thread held its allocator's lock left that child
// (and the run with it) waiting forever. With this, SDL goes on without the bus at once.
inline constexpr const char kNoSessionBus[] = "DBUS_SESSION_BUS_ADDRESS='unix:path=/dev/null/no-bus'";

// The start of a shell command that runs the rest of it with DISPLAY on a virtual X server of its own, made with
// `serverArgs` (e.g. "-screen 0 1024x768x24"); empty when the machine has no Xvfb.
std::string OnXvfb(const std::string& serverArgs);

// The whole contents of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Makes a character device of the null device's numbers at `at` (never the real one), one that can be opened for
// writing (a file system mounted "nodev" refuses that): empty when made, else why not (mknod needs root).
std::string MakeNullDevice(const std::filesystem::path& at);
// The same for a character device of the numbers `major`:`minor`.
std::string MakeCharacterDevice(const std::filesystem::path& at, unsigned major, unsigned minor);

// Makes every missing folder of `folder`, one component at a time from the one before, so that a chain deeper than
// the system takes as one path (past PATH_MAX) can be made. False when one cannot be made.
bool MakeFolderChain(const std::filesystem::path& folder);

// How many entries a folder holds ("." and ".." aside).
size_t EntriesIn(const std::filesystem::path& folder);

// The exit status of AsNobody's child where it cannot act as nobody.
inline constexpr int kCannotBecomeNobody = 125;
// Runs `act` in a child process as the user nobody (and its group, no other) when this one is root, whom permissions
// do not stop, else as this user. Answers the child's exit status: `act`'s answer (0 to 124), kCannotBecomeNobody where
// root may not act as nobody here or nobody cannot write and search `folder` (the temporary folder lies below one only
// root may enter), -1 where the child did not exit.
int AsNobody(const std::filesystem::path& folder, const std::function<int()>& act);

// What a shell command writes on stdout, and its exit code in `exitCode` (-1 when it did not exit).
std::string CommandOutput(const std::string& command, int* exitCode);

// For a benchmark on a game just written at `root`: dates `root` and every folder under it long ago, as an
// installed game's folders are, then waits until the folder that holds `root` (changed when `root` was made)
// has settled. The path resolver trusts a miss in its cached listing of a folder that changed long ago, but
// lists a folder changed in the last seconds again at each miss (archive lookups miss in every folder on the
// way to a file), and the benchmark would time those listings.
void SettleGameFolder(const std::filesystem::path& root);

// A fresh, empty folder under the system's temporary folder; removed when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace tarn::test
