// The one exit path of the process, the signals that ask it to end, and the run controls read from the environment.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/files/path_resolver.h"

namespace tarn {

// Ends the process with `code` after running the step set by SetKitEndStep. Tests install an interceptor (which
// must not return normally, e.g. it throws) to observe the exit instead; the step then does not run. Main thread.
[[noreturn]] void FatalExit(int code);

// What FatalExit runs before the process exits, once: ending the kit, whose worker threads (the driver warm-up,
// the SoundFont loader, the download) would otherwise run on inside the libraries that the exit destroys. A
// later call replaces the step; nullptr clears it.
void SetKitEndStep(void (*step)());

// Has `wait` run before the process forks and `resume`, when given, after it (in the parent and in the child), each
// registered pair once per fork. The child of a fork has only the forking thread, and a lock that another thread held
// at that moment stays held in it for good (the sanitizers' allocator has no fork handlers): a worker of the kit that
// allocates (the SoundFont loader, which starts no thread of the synth library's, the fonts' start, the driver
// warm-up) is waited for, and the sound device's thread held still. The desktop's message box on X11 forks.
// Registering the same pair again changes nothing.
void WaitBeforeFork(void (*wait)(), void (*resume)() = nullptr);

// SIGINT, SIGTERM and SIGHUP ask the game to end: the first one is noted, and the window counts as closing from
// the next message pump on, so the game ends through its ordinary shut-down. When the game thread has not heeded it
// 1.5 s after the signal (held in a system call, or busy in a script), the process ends as that signal does by
// default; so does a heeded shut-down that hangs, after 10 s, and an exit after 10 s more. A second one while the
// first is noted ends the process at once, the same way. Installed once, with the thread that keeps that time;
// idempotent.
void InstallStopSignals();
// The signal that asked the game to end, 0 when none did.
int StopSignal();
// Called by the game thread when it acts on StopSignal(): its ordinary shut-down is under way.
void HeedStopSignal();

// A write past the file-size limit (ulimit -f) fails with EFBIG, as a full disk does, instead of ending the process
// with SIGXFSZ: the writers report it and keep the old file. Set once at process start.
void IgnoreFileSizeSignal();

// posix_spawn (posix_spawnp when `searchPath`) with the signals this process ignores for itself (SIGXFSZ) back at
// their defaults in the child. False when the program could not be started.
bool SpawnProgram(pid_t& child, const char* program, char* const argv[], bool searchPath);

using ExitInterceptor = std::function<void(int code)>;
void SetExitInterceptor(ExitInterceptor interceptor);

// Thrown by ThrowingExitInterceptor: lets a test catch an exit as an exception.
struct ExitRequested {
    int code;
};
void ThrowingExitInterceptor(int code);

// Environment values of our own run controls (TARN_*); empty optional when unset.
std::optional<std::string> GetRunSetting(const char* name);
bool RunSettingIsOn(const char* name); // set and not "0"/""
bool IsHeadless();                     // TARN_HEADLESS=1

// What the desktop opener may be given for a text a script names (game bytes), or nothing: an http://
// or https:// address (scheme in any case) without control bytes, as UTF-8; or a regular file inside
// the game folder (`resolver`'s confined check, links followed) with the extension .txt, .htm, .html or
// .pdf in any case, as its resolved full path. Anything else could start a program or reach outside.
std::optional<std::string> CheckOpenTarget(const std::string& text, PathResolver& resolver);

// `xdg-open` with `target` as its one argument, through posix_spawnp (an argument vector, no shell),
// the child reaped on a thread of its own so that the game never waits on it. A headless run only logs
// "[system] open: TARGET" on stderr. False when the opener could not be started.
bool OpenWithDesktop(const std::string& target);

} // namespace tarn
