// FatalExit and the environment run controls.
#include "platform/system/process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tarn {

namespace {
ExitInterceptor& Interceptor() {
    static ExitInterceptor interceptor;
    return interceptor;
}
} // namespace

void SetExitInterceptor(ExitInterceptor interceptor) { Interceptor() = std::move(interceptor); }

void ThrowingExitInterceptor(int code) { throw ExitRequested{code}; }

void FatalExit(int code) {
    if (Interceptor()) Interceptor()(code);
    std::fflush(nullptr);
    std::exit(code);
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

bool IsHeadless() { return RunSettingIsOn("TARN_HEADLESS"); }

} // namespace tarn
