// Preloaded into tarn-player by a whole run that puts a link at the error log's name once the start has removed the
// log: when a removal (unlinkat) of a name whose last part is "Game_ErrorLog.txt" succeeds, a symbolic link with the
// text of TARN_TEST_LOG_LINK is made at that name, the first time only, and said on stderr as "log link put: TEXT".
// Every later report of the run then meets the link.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int unlinkat(int folder, const char* path, int flags) noexcept {
    using Unlink = int (*)(int, const char*, int);
    static const auto next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlinkat"));
    static std::atomic<bool> put{false};
    const int result = next(folder, path, flags);
    const char* text = std::getenv("TARN_TEST_LOG_LINK");
    const char* last = std::strrchr(path, '/');
    last = last ? last + 1 : path;
    if (result == 0 && text && std::strcmp(last, "Game_ErrorLog.txt") == 0 && !put.exchange(true)) {
        const int saved = errno;
        if (symlinkat(text, folder, path) == 0) std::fprintf(stderr, "log link put: %s\n", text);
        errno = saved;
    }
    return result;
}
