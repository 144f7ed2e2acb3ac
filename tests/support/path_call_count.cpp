// The calls that reach files by path, taken over in the test program: counted, then handed to the system as made.
// The 64-bit forms are the same calls where offsets are 64 bits wide; the names are kept as the C library's.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#include "support/path_call_count.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>

namespace tarn::test {

namespace {

// Constant-initialized: the loader and the sanitizer's own start open files before any constructor has run.
std::atomic<uint64_t> opens{0};
std::atomic<uint64_t> listings{0};
std::atomic<uint64_t> components{0};

// Kept out of line: the C library declares its paths never null, and a null one is handed on for the system to
// refuse.
__attribute__((noipa)) void CountPath(const char* path) {
    if (path == nullptr || *path == '\0') return;
    uint64_t count = 0;
    for (const char* c = path; *c; ++c)
        count += *c != '/' && (c == path || c[-1] == '/') ? 1 : 0;
    components.fetch_add(count == 0 ? 1 : count, std::memory_order_relaxed); // "/" is one
}

// The system's own open, as the C library makes it on a 64-bit system; `extra` is O_LARGEFILE for the 64-bit forms.
int Open(int at, const char* path, int flags, mode_t mode, int extra) {
    opens.fetch_add(1, std::memory_order_relaxed);
    CountPath(path);
    return static_cast<int>(::syscall(SYS_openat, at, path, flags | extra, mode));
}

bool NeedsMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The next definition of a call after this program's (the sanitizer's, or the C library's).
template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The names of the calls handed on to their next definition.
constexpr char kOpendir[] = "opendir";
constexpr char kFdopendir[] = "fdopendir";
constexpr char kStat[] = "stat";
constexpr char kStat64[] = "stat64";
constexpr char kLstat[] = "lstat";
constexpr char kLstat64[] = "lstat64";
constexpr char kFstatat[] = "fstatat";
constexpr char kFstatat64[] = "fstatat64";
constexpr char kStatx[] = "statx";

// Counts `path` (none for a call that takes none) and gives the definition of `kName` to hand the call on to.
template <const char* kName, typename Function> Function Counted(const char* path) {
    static const Function next = Next<Function>(kName);
    CountPath(path);
    return next;
}

} // namespace

PathCalls PathCallsSoFar() {
    return {opens.load(), listings.load(), components.load()};
}

} // namespace tarn::test

using tarn::test::Counted;
using tarn::test::NeedsMode;
using tarn::test::Open;

// The mode follows the flags only where they make a file.
#define TARN_MODE_ARGUMENT(flags, mode)                                                                                \
    mode_t mode = 0;                                                                                                   \
    if (NeedsMode(flags)) {                                                                                            \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = va_arg(arguments, mode_t);                                                                              \
        va_end(arguments);                                                                                             \
    }

extern "C" {

int open(const char* path, int flags, ...) {
    TARN_MODE_ARGUMENT(flags, mode)
    return Open(AT_FDCWD, path, flags, mode, 0);
}

int open64(const char* path, int flags, ...) {
    TARN_MODE_ARGUMENT(flags, mode)
    return Open(AT_FDCWD, path, flags, mode, O_LARGEFILE);
}

int openat(int at, const char* path, int flags, ...) {
    TARN_MODE_ARGUMENT(flags, mode)
    return Open(at, path, flags, mode, 0);
}

int openat64(int at, const char* path, int flags, ...) {
    TARN_MODE_ARGUMENT(flags, mode)
    return Open(at, path, flags, mode, O_LARGEFILE);
}

// The forms a checked build calls where the flags are not known when it is compiled (they make no file).
int __open_2(const char* path, int flags) {
    return Open(AT_FDCWD, path, flags, 0, 0);
}

int __open64_2(const char* path, int flags) {
    return Open(AT_FDCWD, path, flags, 0, O_LARGEFILE);
}

int __openat_2(int at, const char* path, int flags) {
    return Open(at, path, flags, 0, 0);
}

int __openat64_2(int at, const char* path, int flags) {
    return Open(at, path, flags, 0, O_LARGEFILE);
}

DIR* opendir(const char* path) {
    tarn::test::opens.fetch_add(1, std::memory_order_relaxed);
    tarn::test::listings.fetch_add(1, std::memory_order_relaxed);
    return Counted<tarn::test::kOpendir, decltype(&opendir)>(path)(path);
}

DIR* fdopendir(int fd) {
    tarn::test::listings.fetch_add(1, std::memory_order_relaxed);
    return Counted<tarn::test::kFdopendir, decltype(&fdopendir)>(nullptr)(fd);
}

int stat(const char* path, struct stat* info) noexcept {
    return Counted<tarn::test::kStat, decltype(&stat)>(path)(path, info);
}

int stat64(const char* path, struct stat64* info) noexcept {
    return Counted<tarn::test::kStat64, decltype(&stat64)>(path)(path, info);
}

int lstat(const char* path, struct stat* info) noexcept {
    return Counted<tarn::test::kLstat, decltype(&lstat)>(path)(path, info);
}

int lstat64(const char* path, struct stat64* info) noexcept {
    return Counted<tarn::test::kLstat64, decltype(&lstat64)>(path)(path, info);
}

int fstatat(int at, const char* path, struct stat* info, int flags) noexcept {
    return Counted<tarn::test::kFstatat, decltype(&fstatat)>(path)(at, path, info, flags);
}

int fstatat64(int at, const char* path, struct stat64* info, int flags) noexcept {
    return Counted<tarn::test::kFstatat64, decltype(&fstatat64)>(path)(at, path, info, flags);
}

int statx(int at, const char* path, int flags, unsigned int mask, struct statx* info) noexcept {
    return Counted<tarn::test::kStatx, decltype(&statx)>(path)(at, path, flags, mask, info);
}

} // extern "C"
