// FatalExit, the stop signals and the environment run controls.
#include "platform/system/process.h"

#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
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

void OnStopSignal(int signal) {
    // One step, so that two signals at once on two threads cannot both count as the first.
    int none = 0;
    if (notedSignal.compare_exchange_strong(none, signal)) return;
    // Asked twice: whatever holds the shut-down up, the process ends now.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int StopSignal() {
    return notedSignal.load();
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
