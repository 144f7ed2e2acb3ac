// Reading and writing "Game.ini".
#include "shell/game_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/system/dialog.h"
#include "shell/runtime.h"
#include "shell/startup_rules.h"

namespace tarn {

namespace {

// Where the value behind `key` starts in `text`, or npos when the key is missing.
size_t ValueStart(std::string_view text, std::string_view key) {
    const size_t at = text.find(key);
    return at == std::string_view::npos ? at : at + key.size();
}

void ReadInt(std::string_view text, std::string_view key, size_t width, int32_t& out) {
    const size_t at = ValueStart(text, key);
    if (at != std::string_view::npos) out = DecimalTextToInt(text.substr(at, width));
}

void ReadLineValue(std::string_view text, std::string_view key, std::string& out) {
    const size_t at = ValueStart(text, key);
    if (at == std::string_view::npos) return;
    const size_t end = text.find('\n', at);
    std::string_view value = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // The last byte is taken to be the CR of the line end; a bare LF line loses a real character.
    if (!value.empty()) value.remove_suffix(1);
    out.assign(value);
}

} // namespace

GameIniSettings ParseGameIni(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (char c : raw)
        if (c != ' ') text += c;
    GameIniSettings settings;
    constexpr size_t kAll = std::string_view::npos;
    ReadInt(text, "Start=", kAll, settings.Start);
    ReadInt(text, "SoftModeFlag=", 1, settings.SoftModeFlag);
    ReadInt(text, "WindowModeFlag=", 2, settings.WindowModeFlag);
    ReadInt(text, "SEandBGM=", 1, settings.SEandBGM);
    ReadInt(text, "FrameSkip=", 1, settings.DrawSpeedMode);
    ReadLineValue(text, "Proxy=", settings.Proxy);
    ReadLineValue(text, "ProxyPort=", settings.ProxyPort);
    ReadInt(text, "ScreenShotFlag=", 1, settings.ScreenShotFlag);
    ReadInt(text, "F12_Reset=", 1, settings.F12_Reset);
    ReadInt(text, "Display_Number=", 1, settings.Display_Number);
    ReadInt(text, "Old_DirectX_Use=", 1, settings.Old_DirectX_Use);
    return settings;
}

std::string FormatGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& s) {
    const char* format = Translate(kMsgGameIniTemplate);
    const int needed =
        std::snprintf(nullptr, 0, format, start, softMode, s.WindowModeFlag, s.SEandBGM, frameSkip, s.Proxy.c_str(),
                      s.ProxyPort.c_str(), s.ScreenShotFlag, s.F12_Reset, s.Display_Number, s.Old_DirectX_Use);
    std::vector<char> filled(static_cast<size_t>(needed > 0 ? needed : 0) + 1);
    std::snprintf(filled.data(), filled.size(), format, start, softMode, s.WindowModeFlag, s.SEandBGM, frameSkip,
                  s.Proxy.c_str(), s.ProxyPort.c_str(), s.ScreenShotFlag, s.F12_Reset, s.Display_Number,
                  s.Old_DirectX_Use);
    // A text-mode stream on the original's platform writes every line feed as CR LF; we write the bytes.
    std::string out;
    for (const char* c = filled.data(); *c; ++c) {
        if (*c == '\n') out += '\r';
        out += *c;
    }
    return out;
}

GameIniSettings ReadGameIni() {
    std::string text;
    if (const FileHandle handle = FileOpenRead("Game.ini")) {
        text.resize(kGameIniReadLimit);
        const int64_t got = FileRead(text.data(), static_cast<int64_t>(text.size()), handle);
        FileClose(handle);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        // The original reads into a zero-filled buffer and takes it as a C string.
        if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    }
    return ParseGameIni(text);
}

bool WriteGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current) {
    const std::string text = FormatGameIni(start, softMode, frameSkip, current);
    const std::string path = GetExeFolder() + "Game.ini";
    // The reason is the system's, from the step that failed: the open, the write or the close that flushes it.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    int failure = file ? 0 : errno;
    if (file) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) failure = errno ? errno : EIO;
        errno = 0;
        if (std::fclose(file) != 0 && failure == 0) failure = errno ? errno : EIO;
    }
    if (failure == 0) return true;
    // Said once per run for each reason: the start writes the file up to three times and the exit again, and the
    // same cause would stop the player at each.
    const std::string reason = std::strerror(failure);
    if (CurrentRuntime().WriteFailuresSaid.insert(path + '\n' + reason).second)
        ShowMessageBox(std::string(Translate(kMsgGameIniWriteFailed)) + "\r\n" + reason, Translate(kMsgWriteError));
    return false;
}

} // namespace tarn
