// How the input subsystem shows texts and reports errors: through the game's translation table and error report,
// which the shell connects here at start-up.
#pragma once

#include <string>

namespace tarn {

// `Translate`: a code-page text in the source language -> the text of the current language.
using InputTranslateFn = const char* (*)(const char* source);
// `ReportError`: message, detail, caption.
using InputReportErrorFn = void (*)(const char* message, const char* detail, const char* caption);

// Connects the two services; null leaves a text untranslated or an error unreported.
void SetInputTextServices(InputTranslateFn translate, InputReportErrorFn reportError);

std::string InputTranslate(const char* source);
void InputReportError(const char* message);

} // namespace tarn
