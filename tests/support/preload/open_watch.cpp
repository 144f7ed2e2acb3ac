// Preloaded into tarn-player by whole runs that must show what the player opens: every open that succeeds without
// O_PATH (which opens nothing for reading or writing) of a device, or of a name whose last part is "Game.ini", is said
// on stderr as "open watch: name=NAME kind=KIND rdev=MAJOR:MINOR id=DEVICE:INODE", so that a test can tell whether a
// device it made was ever opened, and see that the watch works on a plain "Game.ini".
#undef _FORTIFY_SOURCE // the open calls are defined here, not wrapped
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool TakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

const char* KindOf(mode_t mode) {
    return S_ISCHR(mode) ? "chr" : S_ISBLK(mode) ? "blk" : S_ISREG(mode) ? "reg" : S_ISFIFO(mode) ? "fifo" : "other";
}

// Says the open of `path` as `fd` when it is one of those watched; the caller's errno is kept.
int Watched(const char* path, int flags, int fd) {
    if (fd < 0 || (flags & O_PATH) != 0 || path == nullptr) return fd;
    const int saved = errno;
    struct stat info {};
    const char* last = std::strrchr(path, '/');
    last = last ? last + 1 : path;
    if (fstat(fd, &info) == 0 &&
        (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || std::strcmp(last, "Game.ini") == 0)) {
        char line[512];
        std::snprintf(line, sizeof line, "open watch: name=%s kind=%s rdev=%u:%u id=%ju:%ju\n", last,
                      KindOf(info.st_mode), major(info.st_rdev), minor(info.st_rdev), std::uintmax_t(info.st_dev),
                      std::uintmax_t(info.st_ino));
        std::fputs(line, stderr);
    }
    errno = saved;
    return fd;
}

} // namespace

// Declares `mode`: the mode argument that follows `flags` in a variadic open call, or 0 when the call has none.
#define TARN_MODE_AFTER(flags)                                                                                         \
    mode_t mode = 0;                                                                                                   \
    if (TakesMode(flags)) {                                                                                            \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = va_arg(arguments, mode_t);                                                                              \
        va_end(arguments);                                                                                             \
    }
#define TARN_WATCH_OPEN(name)                                                                                          \
    extern "C" int name(const char* path, int flags, ...) {                                                            \
        static const auto next = Next<int (*)(const char*, int, ...)>(#name);                                          \
        TARN_MODE_AFTER(flags)                                                                                         \
        return Watched(path, flags, next(path, flags, mode));                                                          \
    }
#define TARN_WATCH_OPENAT(name)                                                                                        \
    extern "C" int name(int folder, const char* path, int flags, ...) {                                                \
        static const auto next = Next<int (*)(int, const char*, int, ...)>(#name);                                     \
        TARN_MODE_AFTER(flags)                                                                                         \
        return Watched(path, flags, next(folder, path, flags, mode));                                                  \
    }

TARN_WATCH_OPEN(open)
TARN_WATCH_OPEN(open64)
TARN_WATCH_OPENAT(openat)
TARN_WATCH_OPENAT(openat64)

// The forms a fortified build calls; they take no mode.
extern "C" int __open_2(const char* path, int flags) {
    static const auto next = Next<int (*)(const char*, int)>("__open_2");
    return Watched(path, flags, next(path, flags));
}
extern "C" int __open64_2(const char* path, int flags) {
    static const auto next = Next<int (*)(const char*, int)>("__open64_2");
    return Watched(path, flags, next(path, flags));
}
extern "C" int __openat_2(int folder, const char* path, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("__openat_2");
    return Watched(path, flags, next(folder, path, flags));
}
extern "C" int __openat64_2(int folder, const char* path, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("__openat64_2");
    return Watched(path, flags, next(folder, path, flags));
}
