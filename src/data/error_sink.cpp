// The logging error sink and the sink in force.
#include "data/error_sink.h"

#include <algorithm>
#include <cstdint>

#include "data/replaceable.h"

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

ErrorSink& CurrentErrorSink() {
    return Sink().Get();
}

void SetErrorSink(ErrorSink* sink) {
    Sink().Install(sink);
}

} // namespace tarn
