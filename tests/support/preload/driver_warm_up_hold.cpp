// Preloaded into tarn-player by an exit test: holds the GL driver's warm-up back, and says on stderr whether the
// warm-up still runs when the process starts to exit.
//
// The warm-up is the one worker that makes the GL context current away from the main thread, and it calls
// SDL_TLSCleanup when it ends; both calls pass through here on their way to SDL. Held back, the warm-up is
// sure to run while a start that fails early reaches its exit.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<int> running{0}; // warm-ups begun and not ended

bool OffMainThread() {
    return gettid() != getpid();
}

template <class Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int SDL_GL_MakeCurrent(void* window, void* context) {
    static const auto next = Next<int (*)(void*, void*)>("SDL_GL_MakeCurrent");
    if (OffMainThread() && context) {
        running.fetch_add(1);
        std::fputs("warm-up hold: the driver warm-up is held back\n", stderr);
        const timespec pause = {0, 500'000'000};
        nanosleep(&pause, nullptr);
    }
    return next(window, context);
}

extern "C" void SDL_TLSCleanup() {
    static const auto next = Next<void (*)()>("SDL_TLSCleanup");
    next();
    if (OffMainThread()) running.fetch_sub(1);
}

extern "C" void exit(int code) noexcept {
    static const auto next = Next<void (*)(int)>("exit");
    if (running.load() > 0) std::fputs("warm-up hold: the driver warm-up still runs as the process exits\n", stderr);
    next(code);
    __builtin_unreachable();
}
