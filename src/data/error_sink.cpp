// The logging error sink and the sink in force.
#include "data/error_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/text/code_page.h"

namespace tarn {

namespace {

ErrorSink* installedSink = nullptr;

} // namespace

int32_t LoggingErrorSink::MeasureText(std::string_view text) {
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX / 5) * 5);
}

void LoggingErrorSink::ShowBand(const ErrorBand& band) {
    for (const ErrorBandText& text : band.texts) {
        std::fprintf(stderr, "[error report] %s\n", GameTextToUtf8(text.text).c_str());
    }
}

ErrorSink& CurrentErrorSink() {
    static LoggingErrorSink logging;
    return installedSink ? *installedSink : logging;
}

void SetErrorSink(ErrorSink* sink) {
    installedSink = sink;
}

} // namespace tarn
