// The logging error sink and the sink in force.
#include "data/error_sink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "data/replaceable.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {

Replaceable<ErrorSink, LoggingErrorSink>& Sink() {
    static Replaceable<ErrorSink, LoggingErrorSink> sink;
    return sink;
}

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
    return Sink().Get();
}

void SetErrorSink(ErrorSink* sink) {
    Sink().Install(sink);
}

} // namespace tarn
