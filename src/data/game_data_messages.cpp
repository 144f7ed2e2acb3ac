// The translated message boxes and reports of the game-data loaders.
#include "data/game_data_messages.h"

#include "data/error_report.h"
#include "data/translation.h"
#include "platform/system/dialog.h"

namespace tarn {

// Each %s or %d takes the next value; once the values run out the rest stay as written, so "%s of
// %d" with the one value "a" gives "a of %d". A '%' before anything else, a final one included, is
// copied as it is.
std::string FillMessage(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string DefaultGameTitle() {
    return Translate(kMsgNewGameName);
}
std::string NoneText() {
    return Translate(kMsgNone);
}

// The box offers OK and Cancel; which one is chosen is not used.
void ShowGameDatMissing(const std::string& path) {
    ShowMessageBox(FillMessage(Translate(kMsgBasicInfoMissing), {path}), Translate(kMsgReadError),
                   MessageBoxButtons::OkCancel);
}

// Both versions arrive as text, already formatted by the loader.
void ShowDataVersionWarning(const std::string& dataVersion, const std::string& playerVersion) {
    ShowMessageBox(FillMessage(Translate(kMsgPlayerOlderThanData), {dataVersion, playerVersion}), Translate(kMsgError));
}

// Goes to the error report rather than a message box, with both further fields empty.
void ReportGameDatBroken() {
    ReportError(Translate(kMsgGameDatBroken), "", "");
}

void ShowCommonEventDataMissing() {
    ShowMessageBox(Translate(kMsgCommonEventDataReadFailed), Translate(kMsgReadError));
}

void ShowCommonEventFileBroken(const std::string& path) {
    // Its title is the untranslated "Error".
    ShowMessageBox(FillMessage(Translate(kMsgCommonEventFileBroken), {path}), "Error", MessageBoxButtons::Ok, true);
}

void ShowCommonEventVersionMismatch() {
    ShowMessageBox(Translate(kMsgCommonEventFileVersion), Translate(kMsgReadFailure));
}

void ShowTileSetSeparatorWarning() {
    ShowMessageBox(Translate(kMsgTilesetLoadFailed), "");
}

void ShowTileSetEndMarkerWrong() {
    ShowMessageBox(Translate(kMsgTilesetDataReadFailed), Translate(kMsgFileReadError), MessageBoxButtons::OkCancel);
}

void ShowMapFileMissing(const std::string& fileName, const std::string& path) {
    // A map with no file name gets a message without a path; otherwise the full path fills the
    // message.
    const std::string text = fileName.empty() ? std::string(Translate(kMsgMapWithoutFileName))
                                              : FillMessage(Translate(kMsgMapFileMissing), {path});
    ShowMessageBox(text, Translate(kMsgReadError), MessageBoxButtons::OkCancel);
}

void ShowMapDataBroken(const std::string& fileName) {
    ShowMessageBox(FillMessage(Translate(kMsgMapDataBroken), {fileName}), Translate(kMsgMapMoveError));
}

} // namespace tarn
