// The central error report.
#include "data/error_report.h"

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/error_log.h"
#include "data/error_report_context.h"
#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {

// This counter value stops every interpreter for the rest of the frame.
constexpr int32_t kStopAllCommands = 5000000;

void EndGame(ErrorReportContext& context) {
    context.SetFrameCommandCounter(kStopAllCommands);
    context.SetSceneMode(-1);
}

// Half the byte length, moved back to the start of the character that holds it.
size_t CutPoint(std::string_view text, LeadByteRule rule) {
    // For example, take "a" followed by a two-byte character and then "bc", which is 5 bytes with
    // half at 2. The scan reaches 1, but the two-byte character would end at 3, past half, so the
    // cut is at 1.
    const size_t half = text.size() / 2;
    size_t at = 0;
    while (at < half) {
        size_t next = at + (IsLeadByte(static_cast<unsigned char>(text[at]), rule) ? 2 : 1);
        if (next > half) break;
        at = next;
    }
    return at;
}

void AddText(ErrorBand& band, std::string_view text, int32_t y, int32_t secondY, int32_t displayWidth,
             const std::function<int32_t(std::string_view)>& measure, LeadByteRule rule) {
    // A secondY of -1 means the text never splits; LayoutErrorBand passes it for the extra text.
    if (secondY >= 0 && measure(text) >= displayWidth) {
        size_t cut = CutPoint(text, rule);
        // Both halves sit at x 10, on their own y.
        band.texts.push_back({std::string(text.substr(0, cut)), 10, y});
        band.texts.push_back({std::string(text.substr(cut)), 10, secondY});
    } else {
        band.texts.push_back({std::string(text), 10, y});
    }
}

} // namespace

std::string ErrorReportLine(std::string_view message, std::string_view detail, std::string_view extra) {
    std::string line = "[error report]";
    const char* separator = " ";
    // The first shown text follows a space, and later ones follow " / ". Texts that are empty
    // after conversion are skipped along with their separator.
    for (std::string_view text : {message, detail, extra}) {
        const std::string shown = OnOneLine(GameTextToUtf8(std::string(text)));
        if (shown.empty()) continue;
        line.append(separator).append(shown);
        separator = " / ";
    }
    return line;
}

ErrorPolicy CurrentErrorPolicy() {
    std::optional<std::string> policy = GetRunSetting("TARN_ERROR_POLICY");
    // Without a setting a player at the screen confirms each report; a headless run has nobody there.
    if (!policy) return IsHeadless() ? ErrorPolicy::kContinue : ErrorPolicy::kWait;
    if (policy == "wait") return ErrorPolicy::kWait;
    if (policy == "fail") return ErrorPolicy::kFail;
    // Any value other than "wait" or "fail" counts as continue.
    return ErrorPolicy::kContinue;
}

ErrorBand LayoutErrorBand(std::string_view message, std::string_view detail, std::string_view extra, int32_t bandWidth,
                          int32_t displayWidth, const std::function<int32_t(std::string_view)>& measure,
                          LeadByteRule rule) {
    ErrorBand band;
    band.width = bandWidth;
    AddText(band, message, 200, 210, displayWidth, measure, rule);
    AddText(band, detail, 234, 244, displayWidth, measure, rule);
    AddText(band, extra, 260, -1, displayWidth, measure, rule);
    return band;
}

void ReportError(std::string message, std::string detail, std::string extra) {
    // The log is written first, so a report reaches the file even when the game is already ending.
    const std::string_view lines[] = {message, detail, extra, "--------------------"};
    AppendErrorLog(lines);

    ErrorSink& sink = CurrentErrorSink();
    ErrorReportContext& context = CurrentErrorReportContext();
    // With the window closing or the game ending, no band, stderr line, debug entry or wait
    // follows.
    if (sink.IsWindowClosing() || context.GetSceneMode() == -1) {
        EndGame(context);
        return;
    }

    sink.ShowBand(LayoutErrorBand(
        message, detail, extra, context.GetBandWidth(), context.GetDisplayWidth(),
        [&](std::string_view text) { return sink.MeasureText(text); }, CurrentLeadByteRule()));
    // Whoever reads the run without the screen (headless, a terminal) sees the band as one line.
    WriteStderrLine(ErrorReportLine(message, detail, extra));
    // Only the debug-log entry carries the script location suffix.
    context.AppendDebugLog(message + "\r\n" + detail + "\r\n" + extra + FormatErrorLocationSuffix() + "\r\n");

    const ErrorPolicy policy = CurrentErrorPolicy();
    if (policy == ErrorPolicy::kFail) {
        WriteStderrLine("[error report] TARN_ERROR_POLICY=fail: exiting with code 3");
        FatalExit(3);
    }
    if (policy == ErrorPolicy::kWait && sink.WaitForConfirm() == ConfirmWaitResult::kQuit) {
        // The game did not get past this error: its end is the error's, not a normal one.
        context.NoteGameEndedByError();
        EndGame(context);
        return;
    }
    // This runs only when the game goes on after the report.
    sink.SetDefaultFontSize(context.GetDefaultFontSize());
}

} // namespace tarn
