// FatalExit, the stop signals and the environment run controls.
#include "platform/system/process.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/system/stderr_lines.h"
#include "platform/text/code_page.h"

extern char** environ;

namespace tarn {

namespace {
ExitInterceptor& Interceptor() {
    static ExitInterceptor interceptor;
    return interceptor;
}

using KitEnd = void (*)();
KitEnd& KitEndStep() {
    static KitEnd step = nullptr;
    return step;
}

// Set once FatalExit hands over to the C runtime's exit: the game and the kit have ended, and what is left (the
// exit handlers, a sanitizer's report) is the process's own end.
std::atomic<bool> exitBegun{false};
} // namespace

void SetExitInterceptor(ExitInterceptor interceptor) {
    Interceptor() = std::move(interceptor);
}

void ThrowingExitInterceptor(int code) {
    throw ExitRequested{code};
}

void SetKitEndStep(void (*step)()) {
    KitEndStep() = step;
}

void FatalExit(int code) {
    if (Interceptor()) Interceptor()(code);
    // Taken out first: a step that itself ends in FatalExit does not run again.
    if (void (*step)() = std::exchange(KitEndStep(), nullptr)) step();
    std::fflush(nullptr);
    exitBegun.store(true);
    std::exit(code);
}

namespace {

// Few steps, registered from the main thread; a fixed table, since the fork handlers must not allocate.
struct ForkStep {
    void (*wait)() = nullptr;
    void (*resume)() = nullptr;
};
std::array<ForkStep, 8> forkSteps{};
std::atomic<size_t> forkStepCount{0};

void BeforeFork() {
    for (size_t i = forkStepCount.load(); i-- > 0;)
        forkSteps[i].wait();
}

void AfterFork() {
    for (size_t i = 0; i < forkStepCount.load(); ++i)
        if (forkSteps[i].resume) forkSteps[i].resume();
}

} // namespace

void WaitBeforeFork(void (*wait)(), void (*resume)()) {
    static std::once_flag installed;
    std::call_once(installed, [] { pthread_atfork(&BeforeFork, &AfterFork, &AfterFork); });
    const size_t count = forkStepCount.load();
    const auto end = forkSteps.begin() + static_cast<std::ptrdiff_t>(count);
    if (std::find_if(forkSteps.begin(), end, [&](const ForkStep& step) { return step.wait == wait; }) != end) return;
    if (count == forkSteps.size()) return; // every worker of the kit fits
    forkSteps[count] = {wait, resume};
    forkStepCount.store(count + 1);
}

namespace {

// Set by the handler, read by the game thread: an atomic that takes no lock, so the handler can never wait on it.
std::atomic<int> notedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop-signal flag is written from a signal handler");

// Posted by the handler (sem_post is safe in a handler) when the first stop signal is noted.
sem_t stopNoted;

// Set by the game thread once it has seen the noted signal: its ordinary shut-down is under way.
std::atomic<bool> stopHeeded{false};

// How long the game thread has to heed the noted signal; then how long its ordinary shut-down may take (it waits for
// the kit's workers, such as a SoundFont still loading), and the exit after it (the leak checker of a test build
// takes seconds).
constexpr timespec kStopGrace{1, 500'000'000};
constexpr timespec kShutDownGrace{10, 0};

void SleepFor(timespec left) {
    while (nanosleep(&left, &left) != 0) {
    }
}

// Ends the process as `signal` does by default, whatever thread calls it.
void EndBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

// The watchdog of the stop signals: the game thread may never look at the flag (held in a system call, or busy in a
// script that never ends its frame), so once a signal is noted the process ends after kStopGrace unless the game
// thread has heeded it by then; a shut-down that then hangs, or an exit, ends the same way after kShutDownGrace each.
// A thread that only waits: it holds no lock a fork could inherit, and allocates nothing.
void* WatchStopSignals(void*) {
    while (sem_wait(&stopNoted) != 0) {
    }
    SleepFor(kStopGrace);
    if (stopHeeded.load()) SleepFor(kShutDownGrace);
    if (exitBegun.load()) SleepFor(kShutDownGrace);
    EndBySignal(notedSignal.load());
    return nullptr;
}

void OnStopSignal(int signal) {
    // One step, so that two signals at once on two threads cannot both count as the first.
    int none = 0;
    if (notedSignal.compare_exchange_strong(none, signal)) {
        sem_post(&stopNoted);
        return;
    }
    // Asked twice: whatever holds the shut-down up, the process ends now.
    EndBySignal(signal);
}

} // namespace

void InstallStopSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sem_init(&stopNoted, 0, 0);
        // The watchdog runs with the stop signals blocked: their handler runs on the other threads.
        sigset_t stops, before;
        sigemptyset(&stops);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, signal);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t watchdog;
        pthread_create(&watchdog, &attributes, &WatchStopSignals, nullptr);
        pthread_attr_destroy(&attributes);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        struct sigaction action = {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, nullptr);
    });
}

int StopSignal() {
    return notedSignal.load();
}

void HeedStopSignal() {
    if (notedSignal.load() != 0) stopHeeded.store(true);
}

void IgnoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

bool SpawnProgram(pid_t& child, const char* program, char* const argv[], bool searchPath) {
    // An ignored signal stays ignored across exec; the programs we start keep the system's default.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int started = searchPath ? posix_spawnp(&child, program, nullptr, &attributes, argv, environ)
                                   : posix_spawn(&child, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return started == 0;
}

std::optional<std::string> GetRunSetting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool RunSettingIsOn(const char* name) {
    auto value = GetRunSetting(name);
    return value && !value->empty() && *value != "0";
}

bool IsHeadless() {
    return RunSettingIsOn("TARN_HEADLESS");
}

namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

} // namespace

std::optional<std::string> CheckOpenTarget(const std::string& text, PathResolver& resolver) {
    const std::string lowered = Lowered(text);
    if (lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0) {
        const bool control =
            std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
        if (control) return std::nullopt;
        return GameTextToUtf8(text);
    }
    // Held as a write would be: a document the desktop opens lies inside the game folder, whatever its links.
    const WritePlace place = resolver.PlaceForWriting(text);
    if (!place) return std::nullopt;
    struct stat info {};
    if (::fstatat(place.folder.Fd(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const std::string extension = Lowered(std::filesystem::path(place.name).extension().string());
    if (extension != ".txt" && extension != ".htm" && extension != ".html" && extension != ".pdf") return std::nullopt;
    return place.RealPath().string();
}

bool OpenWithDesktop(const std::string& target) {
    if (IsHeadless()) {
        WriteStderrLine("[system] open: " + target);
        return true;
    }
    std::string program = "xdg-open";
    std::string argument = target;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (!SpawnProgram(child, program.c_str(), argv.data(), true)) return false;
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

} // namespace tarn
