// Runs a test again in a child process on a virtual X server, for tests that need a real window.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/system/event_pump.h"

namespace tarn::test {

// What the child run gave: `skip` says why nothing could be tested (no Xvfb, no X server, no X video);
// otherwise the child's exit status and its whole output.
struct XvfbChildRun {
    std::string skip;
    int status = -1;
    std::string output;
};

// True in the child: the caller runs its body there.
bool InXvfbChild(const char* childVariable);

// This test program again, with `childVariable` set and only the tests of `filter`, on a virtual X server with
// a 1600 x 1200 screen, with SDL on X11 and the leak checker told about the system libraries an X window loads.
// A child that prints `skipMarker` followed by "no X video" had no window to test. `envOptions` go to `env`
// before the child's own variables (e.g. "-u TARN_HEADLESS" for a child that opens the kit's real window).
XvfbChildRun RunInXvfbChild(const char* childVariable, const std::string& filter, const char* skipMarker,
                            const std::string& envOptions = "");

// In the child: pumps the kit's events until `done` holds. The number of rounds bounds a lost event; it is
// no timing.
template <typename Done> bool PumpUntil(Done done) {
    for (int round = 0; round < 2000; ++round) {
        PumpSdlEvents();
        if (done()) return true;
        SDL_Delay(1);
    }
    return false;
}

} // namespace tarn::test
