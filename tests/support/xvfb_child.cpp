// The child-process runner of the tests that need a real X window.
#include "support/xvfb_child.h"

#include "support/test_paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarn::test {

// Only the presence of the variable counts, not its value; RunInXvfbChild sets it to 1 in the
// child's environment.
bool InXvfbChild(const char* childVariable) {
    return std::getenv(childVariable) != nullptr;
}

// Each way of failing to reach a usable X server returns with `skip` set and `status` left at -1;
// otherwise the child's whole output is collected and its pclose status kept for the caller to
// judge.
XvfbChildRun RunInXvfbChild(const char* childVariable, const std::string& filter, const char* skipMarker,
                            const std::string& envOptions) {
    XvfbChildRun run;
    const std::string onXvfb = OnXvfb("-screen 0 1600x1200x24");
    if (onXvfb.empty()) {
        run.skip = "Xvfb is not installed";
        return run;
    }
    char self[4096] = {};
    // readlink writes no terminating NUL, so the zeroed buffer and the size minus one keep `self`
    // a terminated path.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        run.skip = "the test program cannot be found again";
        return run;
    }
    const std::string command = "env " + envOptions + " " + childVariable + "=1 SDL_VIDEODRIVER=x11 " +
                                kChildLsanOptions + " " + kNoSessionBus + " " + onXvfb + " '" + self +
                                "' --gtest_filter='" + filter + "' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        run.skip = "the child could not be started";
        return run;
    }
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, child))
        run.output.append(buffer, n);
    run.status = pclose(child);
    // Output without "Running main()" means the child never reached its test program, so the run
    // becomes a skip rather than a failure.
    if (run.output.find("Running main()") == std::string::npos) {
        run.skip = "the virtual X server did not start, so no real window could be tested: " + run.output;
        return run;
    }
    const size_t marker = run.output.find(skipMarker);
    // Only a clean exit that printed both the skip marker and "no X video" turns into a skip; the
    // text is cut from the marker so the reason comes first.
    if (run.status == 0 && marker != std::string::npos && run.output.find("no X video") != std::string::npos)
        run.skip = "no X window could be opened on Xvfb: " + run.output.substr(marker);
    return run;
}

} // namespace tarn::test
