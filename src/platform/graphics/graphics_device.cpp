// The graphics device: back-end start and stop, and the call log of the recording back end.
#include "platform/graphics/graphics_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/graphics/gfx_record.h"
#include "platform/graphics/image_table.h"

namespace tarn {

namespace {
// The log keeps the last few presented frames and the one being drawn: a long run on the recording back end stays
// that size, and a reader that clears the log before a frame, or before a few pages of a viewer, sees them whole.
constexpr size_t kPresentedFramesKept = 8;
struct CallLogRecord {
    std::vector<GfxCall> calls;
    std::deque<size_t> frameEnds; // for each presented frame held, the index just past its ScreenPresent
};
CallLogRecord& CallLog() {
    static CallLogRecord log;
    return log;
}
} // namespace

GraphicsDevice& Device() {
    static GraphicsDevice device;
    return device;
}

bool GraphicsStart(SDL_Window* window, bool recording) {
    RegisterHandleDeleter(HandleKind::Image, DeleteImageHandle);
    GraphicsDevice& d = Device();
    d.backend = recording ? MakeRecordingBackend() : MakeGlBackend();
    d.recording = recording;
    if (!d.backend->Start(window, d.config)) {
        d.backend.reset();
        d.recording = false;
        return false;
    }
    d.state = GfxDrawState{kBlendNone, 255, 255, 255, 255, 0, -2};
    d.backend->SetTarget(0);
    d.backend->ClearTarget();
    GfxClearRecordedCalls();
    return true;
}

void GraphicsStop() {
    GraphicsDevice& d = Device();
    if (!d.backend) return;
    for (int texture : Images().RemoveAll())
        d.backend->DeleteTexture(texture);
    d.backend->Stop();
    d.backend.reset();
    d.recording = false;
}

void RecordCall(const char* name, std::initializer_list<double> args, std::string text) {
    GraphicsDevice& d = Device();
    if (!d.recording) return;
    CallLogRecord& log = CallLog();
    log.calls.push_back(GfxCall{name, std::vector<double>(args), std::move(text), d.state});
    if (std::strcmp(name, "ScreenPresent") != 0) return;
    log.frameEnds.push_back(log.calls.size());
    if (log.frameEnds.size() <= kPresentedFramesKept) return;
    // The oldest frame leaves the log.
    const size_t dropped = log.frameEnds.front();
    log.frameEnds.pop_front();
    log.calls.erase(log.calls.begin(), log.calls.begin() + static_cast<ptrdiff_t>(dropped));
    for (size_t& end : log.frameEnds)
        end -= dropped;
}

const std::vector<GfxCall>& GfxRecordedCalls() {
    return CallLog().calls;
}
void GfxClearRecordedCalls() {
    CallLog().calls.clear();
    CallLog().frameEnds.clear();
}

std::string GfxCall::ToString() const {
    std::string out = name + "(";
    char buffer[64];
    for (size_t i = 0; i < args.size(); ++i) {
        double v = args[i];
        if (std::floor(v) == v && std::fabs(v) < 1e15)
            std::snprintf(buffer, sizeof buffer, "%lld", (long long)v);
        else
            std::snprintf(buffer, sizeof buffer, "%g", v);
        if (i) out += ",";
        out += buffer;
    }
    if (!text.empty()) out += (args.empty() ? "\"" : ",\"") + text + "\"";
    std::snprintf(buffer, sizeof buffer, ") blend=%d/%d bright=%d,%d,%d filter=%d target=%d", state.blendMode,
                  state.blendParam, state.r, state.g, state.b, state.filter, state.target);
    return out + buffer;
}

} // namespace tarn
