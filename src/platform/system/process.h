// The one exit path of the process, and the run controls read from the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarn {

// Ends the process with `code` after running the registered shut-down hooks. Tests install an
// interceptor (which must not return normally, e.g. it throws) to observe the exit instead.
[[noreturn]] void FatalExit(int code);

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

} // namespace tarn
