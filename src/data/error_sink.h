// Where an error report is shown and confirmed: the band across the screen and the key wait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/confirm_wait.h"

namespace tarn {

// One text of the band, drawn in white with the default font at size 10.
struct ErrorBandText {
    std::string text;
    int32_t x;
    int32_t y;
};

// The band: a filled rectangle from (0, 192) to (width, 288) in colour (0, 50, 0), alpha-blended at
// 240, then the texts; drawn over the current frame and presented.
struct ErrorBand {
    static constexpr int32_t kTop = 192;
    static constexpr int32_t kBottom = 288;
    int32_t width = 0;
    std::vector<ErrorBandText> texts;
};

// Polls in a row that a held confirm needs to end the error report's wait.
inline constexpr int kErrorConfirmHoldLimit = 10;

// The kit-backed sink (graphics, fonts and input) draws with `FontSetDefaultSize`(12),
// `FontSetDefaultType`(0), `GfxSetBlendMode`(1, 240), `GfxDrawRect`, `GfxSetBlendMode`(0, 255),
// `GfxSetBrightness`(255, 255, 255), `FontSetDefaultSize`(10), `FontDrawDefaultText` and
// `ScreenPresent`, and waits with `WaitForConfirm` (`kErrorConfirmHoldLimit`) on the kit's messages and
// `InputState`.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    virtual bool IsWindowClosing() = 0;                     // `WinIsClosing`
    virtual int32_t MeasureText(std::string_view text) = 0; // `FontMeasureDefaultText` at size 10
    virtual void ShowBand(const ErrorBand& band) = 0;
    virtual ConfirmWaitResult WaitForConfirm() = 0;
    virtual void SetDefaultFontSize(int32_t size) = 0; // `FontSetDefaultSize` after the wait
};

// The sink until the kit's is installed: draws nothing (the report's line on stderr stands for the band)
// and confirms at once. It measures 5 pixels per byte, the advance of size-10 text in a fixed-pitch
// Japanese face (a double-byte character is 10), so the cut matches the screen's in such a face.
class LoggingErrorSink final : public ErrorSink {
public:
    bool IsWindowClosing() override { return false; }
    int32_t MeasureText(std::string_view text) override;
    void ShowBand(const ErrorBand&) override {}
    ConfirmWaitResult WaitForConfirm() override { return ConfirmWaitResult::kConfirmed; }
    void SetDefaultFontSize(int32_t) override {}
};

// The sink in force; never null. Installing nullptr restores the logging sink.
ErrorSink& CurrentErrorSink();
void SetErrorSink(ErrorSink* sink);

} // namespace tarn
