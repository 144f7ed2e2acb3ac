// Preloaded into tarn-player by whole runs that stand for a file system refusing the flags of a rename, as NFS and 9p
// refuse them: renameat2 with any flag answers EINVAL, and says so on stderr each time, so that a test knows the
// refusal was met. A rename without flags goes on to the system.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
    if (flags != 0) {
        std::fputs("rename flags refused: renameat2 answers EINVAL\n", stderr);
        errno = EINVAL;
        return -1;
    }
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    return next(fromFolder, from, toFolder, to, flags);
}
