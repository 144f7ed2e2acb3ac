// Preloaded into a program that the cold-start benchmark runs: the first SDL_GL_SwapWindow that returns writes the
// monotonic time, in nanoseconds, to the file TARN_BENCH_PRESENT_FILE names, so the benchmark can time a start
// to its first presented frame and leave out what the program does after it (closing, writing its settings). The
// first SDL_GL_CreateContext that returns writes its time to TARN_BENCH_CONTEXT_FILE: what a start does after it
// is the program's own work, beside the libraries' and the driver's start before it.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

namespace {

// Writes the monotonic time now to the file the setting names, once per process.
void WriteNowOnce(bool& written, const char* setting) {
    if (written) return;
    written = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* path = std::getenv(setting)) {
        if (FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fclose(out);
        }
    }
}

} // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static bool written = false;
    if (real) real(window);
    WriteNowOnce(written, "TARN_BENCH_PRESENT_FILE");
}

extern "C" void* SDL_GL_CreateContext(SDL_Window* window) {
    using Create = void* (*)(SDL_Window*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "SDL_GL_CreateContext"));
    static bool written = false;
    void* context = real ? real(window) : nullptr;
    if (context) WriteNowOnce(written, "TARN_BENCH_CONTEXT_FILE");
    return context;
}
