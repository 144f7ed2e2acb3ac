// The stand-ins for the translation table and the error report.
#include "data/pending_error_report.h"

#include "platform/text/code_page.h"

#include <cstdio>

namespace tarn {

std::string TranslatePending(std::string_view utf8SourceText) {
    return Utf8ToGameText(utf8SourceText);
}

void ReportErrorPending(const std::string& message, const std::string& detail) {
    std::fprintf(stderr, "[error] %s / %s\n", GameTextToUtf8(message).c_str(), GameTextToUtf8(detail).c_str());
}

} // namespace tarn
