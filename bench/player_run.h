// One whole run of the player inside a benchmark program: headless, on a fresh Runtime with the virtual
// clock (the frame loop unpaced), with the services the program connects at its start.
#pragma once

#include <functional>
#include <string>

#include "bench_measure.h"
#include "platform/audio/audio_output.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/window.h"
#include "shell/program.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"

namespace bench {

struct RunSpent {
    double wallMs = 0, cpuMs = 0; // the start-up and the frame loop; the shut-down is not counted
};

// Runs the game of the current game folder with `commandLine` under `controls` on `backend`. `after` sees the
// runtime once the frame loop has ended, with the kit still up.
inline RunSpent RunPlayerInProcess(const std::string& commandLine, const tarn::RunControls& controls,
                                   tarn::GraphicsBackendKind backend = tarn::GraphicsBackendKind::OpenGl,
                                   const std::function<void(tarn::Runtime&)>& after = nullptr) {
    using namespace tarn;
    Runtime runtime;
    ScopedRuntime installed(runtime);
    VirtualClock clock;
    SetClock(&clock);
    ConnectPlayerServices(runtime);
    ScreenSetBackendKind(backend);
    TheRunControls() = controls;
    const double wallStart = WallMs(), cpuStart = ThreadCpuMs();
    InitializeAndRun(commandLine);
    const RunSpent spent{WallMs() - wallStart, ThreadCpuMs() - cpuStart};
    if (after) after(runtime);
    InputShutdown();
    SysShutdown();
    AudioOutput::Shutdown();
    SetClock(nullptr);
    TheRunControls() = RunControls{};
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    return spent;
}

} // namespace bench
