// The graphics device shared by the kit's screen, image and drawing operations: the running
// back end, the screen settings and the draw state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_backend.h"

struct SDL_Window;

namespace tarn {

struct GfxCall;

struct GraphicsDevice {
    std::unique_ptr<GraphicsBackend> backend; // null while the kit is not started
    bool recording = false;
    ScreenConfig config;
    GfxDrawState state{kBlendNone, 255, 255, 255, 255, 0, -2};
    void (*restoreCallback)() = nullptr;
};

GraphicsDevice& Device();
// The running back end, or null.
inline GraphicsBackend* Backend() {
    return Device().backend.get();
}

// Starts the chosen back end on `window` (null for the recording back end); false on failure.
bool GraphicsStart(SDL_Window* window, bool recording);
void GraphicsStop();

// Deletes one image handle (the image kind's part of HandleDelete).
int DeleteImageHandle(int handle);

// Logs a call while the recording back end runs.
void RecordCall(const char* name, std::initializer_list<double> args, std::string text = {});

} // namespace tarn
