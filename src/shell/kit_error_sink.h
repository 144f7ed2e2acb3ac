// The error report's band and confirm wait on the started kit: drawn over the current frame, presented, and
// waited for through the kit's message pump and `InputState::Update`.
#pragma once

#include "data/error_sink.h"

namespace tarn {

struct Runtime;

// Serves whatever Runtime is installed. Each poll of the wait is an input update of the running game, so a
// replay records it and a scripted input counts it as a frame of its own.
class KitErrorSink final : public ErrorSink {
public:
    bool IsWindowClosing() override;
    int32_t MeasureText(std::string_view text) override;
    void ShowBand(const ErrorBand& band) override;
    ConfirmWaitResult WaitForConfirm() override;
    void SetDefaultFontSize(int32_t size) override;
};

// The kit's sink, for the start-up to install once the kit has started (and to take back before it ends).
KitErrorSink& TheKitErrorSink();

} // namespace tarn
