// "Game.ini": the player's machine settings beside the game, read once at start-up and rewritten whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// GameIniSettings: the values of the file, each with the default it takes when its key is missing.
struct GameIniSettings {
    int32_t Start = 0; // handed back to the start-up only
    int32_t SoftModeFlag = 0;
    int32_t WindowModeFlag = 1;
    int32_t SEandBGM = 3;
    int32_t DrawSpeedMode = 0; // "FrameSkip="
    std::string Proxy;
    std::string ProxyPort;
    int32_t ScreenShotFlag = 1;
    int32_t F12_Reset = 1;
    int32_t Display_Number = 0;
    int32_t Old_DirectX_Use = 0;
};

// At most this many bytes of the file are read; the rest is cut off.
inline constexpr size_t kGameIniReadLimit = 5000;

// The settings that `text` holds: blanks removed first, each key found anywhere, single-character
// values for the flags, two characters for "WindowModeFlag=", text up to the line feed less its last
// byte for the proxy values.
GameIniSettings ParseGameIni(std::string_view text);

// The whole file as written: every line ends with CR LF, whatever the platform.
std::string FormatGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current);

// `ReadGameIni`: reads "Game.ini" of the game folder through the file layer; a missing file gives the
// defaults. Always succeeds.
GameIniSettings ReadGameIni();

// `WriteGameIni`(start, soft mode, frame skip) with the other values from `current`. False when the file
// cannot be written; the write-error message box, with the system's reason added, is shown once per run for
// each reason.
bool WriteGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current);

} // namespace tarn
