// The error report's band and its confirm wait on the kit.
#include "shell/kit_error_sink.h"

#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/stderr_lines.h"
#include "platform/system/window.h"
#include "platform/text/font.h"
#include "shell/frame_body.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int kLeftButton = 0;

class RuntimeConfirmInput final : public ConfirmWaitInput {
public:
    explicit RuntimeConfirmInput(Runtime& runtime) : runtime_(runtime) {}
    // A quit is asked for by closing the window. When nothing is held and no input can come any more
    // (scripted input used up, or no window at all), nothing could ever confirm: the wait ends the game as
    // a quit would, instead of hanging.
    bool PumpMessages() override {
        if (SysPumpMessages() == -1) return true;
        if (!InputCanStillChange() && !ConfirmHeld()) {
            if (!reportedStuck_)
                WriteStderrLine("[error report] no input can confirm the report any more: the game ends");
            reportedStuck_ = true;
            return true;
        }
        return false;
    }
    void Update() override { runtime_.inputState.Update(InputSettingsOf(runtime_)); }
    // Once a played-back replay has ended the input update reads nothing more, so nothing could confirm:
    // the wait ends (the game goes back to the reset point at the next frame).
    bool ConfirmPressed() override {
        const InputState& input = runtime_.inputState;
        if (runtime_.ReplayPlaybackFlag && runtime_.ReplayEndedFlag) return true;
        return input.buttonsPressed[kSlotConfirm] || input.mousePressed[kLeftButton];
    }
    bool ConfirmHeld() override {
        const InputState& input = runtime_.inputState;
        return input.buttons[kSlotConfirm] || input.mouseHeld[kLeftButton];
    }

private:
    Runtime& runtime_;
    bool reportedStuck_ = false;
};

// Once the kit has ended (a test that ends it by hand, the last reports of a shut-down) the texts go to the
// log alone, as before its start.
LoggingErrorSink& Logging() {
    static LoggingErrorSink sink;
    return sink;
}

// The start of `text` that can show from x on a band `width` pixels wide: a prefix measuring past the edge (with
// room for a glyph that reaches left of its pen), else the whole text. The rest would be drawn glyph by glyph off
// the screen: a report of a game's 100 KB text took seconds a frame to draw.
std::string_view ShownPart(std::string_view text, int32_t x, int32_t width) {
    constexpr int32_t kOverhang = 64;
    for (size_t count = 256; count < text.size(); count *= 2)
        if (x + FontMeasureDefaultText(text, static_cast<int>(count)) > width + kOverhang) return text.substr(0, count);
    return text;
}

} // namespace

bool KitErrorSink::IsWindowClosing() {
    return WinIsClosing() != 0;
}

int32_t KitErrorSink::MeasureText(std::string_view text) {
    if (!SysIsInitialized()) return Logging().MeasureText(text);
    FontSetDefaultSize(10);
    return FontMeasureDefaultText(text, static_cast<int>(text.size()));
}

void KitErrorSink::ShowBand(const ErrorBand& band) {
    if (!SysIsInitialized()) return Logging().ShowBand(band);
    FontSetDefaultSize(12);
    FontSetDefaultType(0);
    GfxSetBlendMode(1, 240);
    GfxDrawRect(0, ErrorBand::kTop, band.width, ErrorBand::kBottom, GfxMakeColor(0, 50, 0), 1);
    GfxSetBlendMode(0, 255);
    GfxSetBrightness(255, 255, 255);
    FontSetDefaultSize(10);
    for (const ErrorBandText& text : band.texts)
        FontDrawDefaultText(text.x, text.y, ShownPart(text.text, text.x, band.width), GfxMakeColor(255, 255, 255));
    ScreenPresent();
}

ConfirmWaitResult KitErrorSink::WaitForConfirm() {
    if (!SysIsInitialized()) return Logging().WaitForConfirm();
    // A report raised by the input update that a wait polls (a replay that runs out, a seed that differs)
    // shows its band and goes on: waiting again inside the wait could only recurse.
    static bool waiting = false;
    if (waiting) return ConfirmWaitResult::kConfirmed;
    waiting = true;
    RuntimeConfirmInput input(CurrentRuntime());
    const ConfirmWaitResult result = tarn::WaitForConfirm(input, kErrorConfirmHoldLimit);
    waiting = false;
    return result;
}

void KitErrorSink::SetDefaultFontSize(int32_t size) {
    if (!SysIsInitialized()) return;
    FontSetDefaultSize(size);
}

KitErrorSink& TheKitErrorSink() {
    static KitErrorSink& sink = *new KitErrorSink;
    return sink;
}

} // namespace tarn
