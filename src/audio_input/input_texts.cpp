// The translation and error-report services as the input subsystem reaches them.
#include "audio_input/input_texts.h"

namespace tarn {

namespace {
InputTranslateFn gTranslate = nullptr;
InputReportErrorFn gReportError = nullptr;
} // namespace

void SetInputTextServices(InputTranslateFn translate, InputReportErrorFn reportError) {
    gTranslate = translate;
    gReportError = reportError;
}

std::string InputTranslate(const char* source) {
    if (!gTranslate) return source;
    const char* text = gTranslate(source);
    return text ? text : "";
}

void InputReportError(const char* message) {
    if (gReportError) gReportError(InputTranslate(message).c_str(), "", "");
}

} // namespace tarn
