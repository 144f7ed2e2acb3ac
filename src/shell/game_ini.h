// "Game.ini": the player's machine settings beside the game, read once at start-up and rewritten whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A line of "Game.ini" that holds no setting, kept for the writes: it goes back after the line of the setting that
// it followed in the file (`after`: the key's place in the file's order, "Start=" 0 to "Old_DirectX_Use=" 10; -1
// before every setting), in the order read. `text` is the line's bytes, `end` its own line end (CR LF, LF or a CR
// alone; empty for a last line without one), so that a line comes back byte for byte.
struct GameIniKeptLine {
    int after = -1;
    std::string text;
    std::string end;
    bool operator==(const GameIniKeptLine&) const = default;
};

// The bytes of "Game.ini" beyond what the start reads, from the first line that it did not read whole (past the
// settings lines there: the settings are written before them) to the end of the file as it was read; every write puts
// them back after the settings, as they stood.
class GameIniTail;

// GameIniSettings: the values of the file, each with the default it takes when its key is missing, and the lines
// that are not settings.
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
    std::vector<GameIniKeptLine> keptLines;
    std::shared_ptr<const GameIniTail> tail; // null when the file was read to its end
};

// At most this many bytes of the file are read; the rest is cut off.
inline constexpr size_t kGameIniReadLimit = 5000;

// The settings that `text` holds: blanks removed first, each key found anywhere, single-character
// values for the flags, two characters for "WindowModeFlag=", text up to the line feed less its last
// byte for the proxy values. Every line in which no key stands (blanks removed) is kept, whatever its line end
// (CR LF, LF or a CR alone); `cut` says that the text stops inside the file, so that a last line without its line
// end is only part of one, and so is a last line ending in a CR (the first half of a CR LF, maybe): neither is kept.
GameIniSettings ParseGameIni(std::string_view text, bool cut = false);

// The whole file as written: the settings in the order of the table, each line ended with CR LF whatever the
// platform, and the kept lines of `current` after the settings they followed. When that would put the end of the
// settings beyond the bytes the start reads, the settings come first and every kept line after them, in order: the
// next start reads what this write wrote, and writes the same bytes again.
std::string FormatGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current);

// `ReadGameIni`: reads "Game.ini" of the game folder, its name matched without regard to case and its links followed
// wherever they lead, as every read is, without /proc; a missing file, or anything but a plain file, gives the
// defaults. Always succeeds. A file longer than the read limit (or holding a zero byte) keeps its tail, taken from the
// file the settings were read from.
GameIniSettings ReadGameIni();

// `WriteGameIni`(start, soft mode, frame skip) with the other values from `current`, the lines of the file that
// were not settings and its tail. Written as saves are: a failed or interrupted write leaves the old file whole. A
// "Game.ini" that is a symbolic link stays one: the file it leads to inside the game folder is written. A link out of
// the game folder is not written through: false, said once on stderr. A name that leads to the null device takes the
// settings without being opened: true. False when the file cannot be written otherwise; the write-error message box,
// with the system's reason added, is shown once per run for each reason.
bool WriteGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current);

// Test hook (empty restores the real behaviour): runs inside ReadGameIni after the first bytes of the file are read and
// before what follows them is taken for the writes.
void SetAfterGameIniHeadReadHookForTest(std::function<void()> hook);

} // namespace tarn
