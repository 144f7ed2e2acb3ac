// Reading and writing "Game.ini".
#include "shell/game_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/game_folder.h"
#include "platform/files/own_file.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/system/dialog.h"
#include "shell/startup_rules.h"
#include "shell/write_failures.h"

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

// The value runs to its line end, whatever it is (CR LF, LF, a CR alone), and to the end of the text without one. A
// file of CR LF lines (all the player writes) reads as taking the line up to its LF less the CR; a file written with
// another line end keeps every character of its value.
void ReadLineValue(std::string_view text, std::string_view key, std::string& out) {
    const size_t at = ValueStart(text, key);
    if (at == std::string_view::npos) return;
    const size_t end = text.find_first_of("\r\n", at);
    out.assign(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// The keys in the order of the file as written.
constexpr std::string_view kKeys[] = {
    "Start=",     "SoftModeFlag=",   "WindowModeFlag=", "SEandBGM=",       "FrameSkip=",      "Proxy=",
    "ProxyPort=", "ScreenShotFlag=", "F12_Reset=",      "Display_Number=", "Old_DirectX_Use="};

// The place in kKeys of the key that stands first in `line` once its blanks are gone, or -1. A line that
// holds a key anywhere counts as that setting's: the reader would take the value from it, so it is never
// kept beside the setting's own line.
int KeyIn(std::string_view line) {
    std::string packed;
    for (char c : line)
        if (c != ' ') packed += c;
    int found = -1;
    size_t first = std::string::npos;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) {
        const size_t at = packed.find(kKeys[i]);
        if (at < first) {
            first = at;
            found = i;
        }
    }
    return found;
}

// One line of the file: its bytes and the line end that follows them (empty for a last line without one).
struct IniLine {
    std::string_view text;
    std::string_view end;
};

// The lines that `text` holds whole, whatever their line ends (CR LF, LF, a CR alone). When `cut` (the text stops
// inside the file), a last line without a line end is only part of one, and so is one whose line end is a CR at the
// very end: it may be the first half of a CR LF.
std::vector<IniLine> WholeLines(std::string_view text, bool cut) {
    std::vector<IniLine> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t at = text.find_first_of("\r\n", start);
        if (at == std::string_view::npos) {
            if (!cut) lines.push_back({text.substr(start), {}});
            break;
        }
        const bool lastByte = at + 1 == text.size();
        if (text[at] == '\r' && lastByte && cut) break;
        const size_t endSize = text[at] == '\r' && !lastByte && text[at + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, at - start), text.substr(at, endSize)});
        start = at + endSize;
    }
    return lines;
}

// Where the whole lines of `text` end (where the part that a cut left begins), and whether the last of them holds a
// key.
struct WholePart {
    size_t length = 0;
    bool lastHoldsKey = false;
};
WholePart WholePartOf(std::string_view text, bool cut) {
    const std::vector<IniLine> lines = WholeLines(text, cut);
    if (lines.empty()) return {};
    const IniLine& last = lines.back();
    return {static_cast<size_t>(last.end.data() + last.end.size() - text.data()), KeyIn(last.text) >= 0};
}

// The lines of `text` without a key, each with the key of the last settings line before it.
std::vector<GameIniKeptLine> KeptLines(std::string_view text, bool cut) {
    std::vector<GameIniKeptLine> kept;
    int after = -1;
    for (const IniLine& line : WholeLines(text, cut)) {
        if (const int key = KeyIn(line.text); key >= 0) {
            after = key;
        } else {
            kept.push_back({after, std::string(line.text), std::string(line.end)});
        }
    }
    return kept;
}

// Why a "Game.ini" that is no plain file is left as it is.
std::string OtherKindReason(const struct stat& info) {
    return S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : kNotPlainFileReason;
}

} // namespace

// The tail is copied from the file as it was read, held open for the run (the descriptor the head was read from):
// our own writes rename new files over it, and the old one lives on through this descriptor. So a tail of any length
// costs no memory, comes from the same file as the head whatever another program renames meanwhile, and a write that
// fails (or one killed half-way) leaves it in the file on disk as well.
class GameIniTail {
public:
    GameIniTail(int fd, off_t from, off_t to) : fd_(fd), from_(from), to_(to) {}
    ~GameIniTail() { ::close(fd_); }
    GameIniTail(const GameIniTail&) = delete;
    GameIniTail& operator=(const GameIniTail&) = delete;

    // Appends the kept bytes to `out`: 0, or the errno of the failure.
    int CopyTo(int out) const { return CopyRangeTo(fd_, from_, to_, out); }

private:
    int fd_;
    off_t from_;
    off_t to_;
};

namespace {

// "Game.ini" as the game folder holds it (FindOwnFile): the name matched without regard to case, read through its
// links wherever they lead, as every read of the game folder is, and written under the rule of every write: where a
// link inside leads, never through a link out. No step needs /proc.
OwnFilePlace GameIniPlace() {
    return FindOwnFile(GameFolderResolver(), "Game.ini");
}

std::function<void()>& AfterHeadReadHook() {
    static std::function<void()> hook;
    return hook;
}

// The longest key, in bytes.
constexpr size_t kLongestKey = [] {
    size_t longest = 0;
    for (const std::string_view key : kKeys)
        longest = std::max(longest, key.size());
    return longest;
}();

// Where the kept tail begins in the file open as `fd`, whose lines the start read whole end at `from`: the first line
// from there on that holds no key (blanks aside, as KeyIn sees a line), or `to` when every line up to it holds one.
// The read looked at the bytes before `seen` (the zero byte that ended it among them): a line that begins before
// `seen` is judged by its bytes up to there, as the reader judged it, so the line the read cut holds a key only where
// the key's text lies before the cut (a key past the cut, or split by it, leaves it a note); a line that the read
// never reached is judged whole.
// A line that holds a key is a setting's line, and the block written before the tail holds every setting, first: a
// reader takes its value from the block, never from such a line. So the line that the read cut, when it is a
// setting's, is written once (its value as read, in the block) and not kept; and the settings lines after it, the rest
// of a block of settings that ran past the read (the player's own block does when a value fills the read), are not
// kept either. Kept, both would come back after the block at every start, and the file would grow at each. A cut line
// that holds no key is kept whole, with all that follows it. A line the read never reached goes on a block only after
// a line the read saw that holds a key (`afterKey`: the last line it read whole does, where the read ended at a line
// end); otherwise it is kept whole, as every byte past the read is. Read in pieces: a line of any length costs no
// memory.
off_t TailStart(int fd, off_t from, off_t seen, off_t to, bool afterKey) {
    if (from >= seen && !afterKey) return from;
    std::vector<char> piece(64 * 1024);
    off_t lineStart = from;
    bool keyed = false;   // the line read so far holds a key
    bool afterCr = false; // the last byte was a CR: its line has ended, maybe with its LF still to come
    std::string packed;   // the line's last bytes, blanks removed, as many as the longest key
    // The line ends before `next`: true when it holds no key, so that the tail starts with it.
    const auto endLine = [&](off_t next) {
        if (!keyed) return true;
        lineStart = next;
        keyed = false;
        packed.clear();
        return false;
    };
    for (off_t at = from; at < to;) {
        const size_t want = static_cast<size_t>(std::min<off_t>(to - at, static_cast<off_t>(piece.size())));
        const ssize_t got = ::pread(fd, piece.data(), want, at);
        if (got <= 0) return lineStart; // kept from there as it stands
        for (const char c : std::span(piece.data(), static_cast<size_t>(got))) {
            const off_t here = at++;
            if (std::exchange(afterCr, false)) {
                if (c == '\n') {
                    if (endLine(here + 1)) return lineStart;
                    continue;
                }
                if (endLine(here)) return lineStart;
            }
            if (c == '\r') {
                afterCr = true;
            } else if (c == '\n') {
                if (endLine(here + 1)) return lineStart;
            } else if (c != ' ' && !keyed && (here < seen || lineStart >= seen)) {
                packed.push_back(c);
                if (packed.size() > kLongestKey) packed.erase(packed.begin());
                keyed = std::ranges::any_of(kKeys, [&](std::string_view key) { return packed.ends_with(key); });
            }
        }
    }
    return keyed ? to : lineStart;
}

} // namespace

void SetAfterGameIniHeadReadHookForTest(std::function<void()> hook) {
    AfterHeadReadHook() = std::move(hook);
}

GameIniSettings ParseGameIni(std::string_view raw, bool cut) {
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
    settings.keptLines = KeptLines(raw, cut);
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
    std::vector<std::string_view> settingLines;
    for (std::string_view rest(filled.data()); !rest.empty();) {
        const size_t end = rest.find('\n');
        settingLines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Kept lines after the settings they followed, or (`blockFirst`) all of them after the settings. `blockEnd`
    // receives where the last setting's line ends.
    const auto layout = [&](bool blockFirst, size_t& blockEnd) {
        std::string out;
        bool owesLineEnd = false; // a kept last line without a line end, now followed by more
        const auto put = [&](std::string_view bytes) {
            if (std::exchange(owesLineEnd, false)) out.append("\r\n");
            out.append(bytes);
        };
        const auto keep = [&](int after) {
            for (const GameIniKeptLine& line : s.keptLines) {
                if (!blockFirst && line.after != after) continue;
                put(line.text);
                out.append(line.end);
                owesLineEnd = line.end.empty();
            }
        };
        if (!blockFirst) keep(-1);
        for (const std::string_view line : settingLines) {
            put(line);
            out.append("\r\n");
            blockEnd = out.size();
            if (const int key = KeyIn(line); key >= 0 && !blockFirst) keep(key);
        }
        if (blockFirst) keep(-1);
        if (owesLineEnd && s.tail) out.append("\r\n");
        return out;
    };
    size_t blockEnd = 0;
    std::string out = layout(false, blockEnd);
    if (blockEnd > kGameIniReadLimit) out = layout(true, blockEnd);
    return out;
}

GameIniSettings ReadGameIni() {
    std::string text;
    bool cut = false;
    size_t seen = 0; // the bytes the read looked at: those of `text`, and the zero byte that ended it
    // The file lies in the game folder, never in an archive. It is opened without waiting, through its links as the
    // system follows them, and only when it is a plain file: anything else there (a FIFO, a device) is never opened,
    // and the settings take their defaults.
    const OwnFilePlace file = GameIniPlace();
    const int fd = file.named ? OpenPlainFileForReadingAt(file.named.folder.Fd(), file.named.name.c_str()) : -1;
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        // One byte more than is read tells a file that was cut.
        text.resize(kGameIniReadLimit + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        cut = text.size() > kGameIniReadLimit;
        if (cut) text.resize(kGameIniReadLimit);
        seen = text.size();
        // The settings end at a zero byte, as games' settings files have always been read: what follows it is the tail.
        if (const size_t zero = text.find('\0'); zero != std::string::npos) {
            text.resize(zero);
            cut = true;
            seen = zero + 1;
        }
    }
    if (AfterHeadReadHook()) AfterHeadReadHook()();
    GameIniSettings settings = ParseGameIni(text, cut);
    // What the read did not take whole is kept, from this same open file.
    if (cut) {
        const WholePart whole = WholePartOf(text, cut);
        const off_t from =
            TailStart(fd, static_cast<off_t>(whole.length), static_cast<off_t>(seen), info.st_size, whole.lastHoldsKey);
        if (info.st_size > from) {
            settings.tail = std::make_shared<GameIniTail>(fd, from, info.st_size);
            return settings;
        }
    }
    if (fd >= 0) ::close(fd);
    return settings;
}

bool WriteGameIni(int32_t start, int32_t softMode, int32_t frameSkip, const GameIniSettings& current) {
    const std::string text = FormatGameIni(start, softMode, frameSkip, current);
    const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    const auto fill = [&](int fd) {
        const int failure = WriteAllTo(fd, bytes);
        return failure == 0 && current.tail ? current.tail->CopyTo(fd) : failure;
    };
    int failure = 0;
    std::string reason;
    const OwnFilePlace file = GameIniPlace();
    // The null device takes the settings without being opened.
    if (file.discarded) return true;
    const WritePlace& place = file.place;
    if (place.refusal == PathRefusal::LinkEscape) {
        // The link is the user's and stays; the settings are not written outside the game folder.
        SayOwnFileLeadsOut(file, "the settings are not written");
        return false;
    }
    // What stands where the name leads: 0, or the errno of the look (ENOENT: nothing yet). Only a plain file (or
    // nothing yet) is written; anything else is never read nor written.
    struct stat info {};
    const int looked =
        !place || ::fstatat(place.folder.Fd(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (!place) {
        reason = place.Reason();
    } else if (looked != 0 && looked != ENOENT) {
        failure = looked;
    } else if (looked == ENOENT || S_ISREG(info.st_mode)) {
        // Made, or replaced where it lies (a link to it stays a link; a dangling one makes the file it names).
        if (WriteFileReplacing(place.folder.Fd(), place.name, fill, &failure) == FileWriteResult::Written) return true;
    } else {
        reason = OtherKindReason(info);
    }
    // Said once per run for each reason: the start writes the file up to three times and the exit again, and the
    // same cause would stop the player at each.
    if (reason.empty()) reason = FileFailureReason(failure ? failure : EIO);
    if (FirstTimeSaid(GetExeFolder() + "Game.ini", reason))
        ShowMessageBox(std::string(Translate(kMsgGameIniWriteFailed)) + "\r\n" + reason, Translate(kMsgWriteError));
    return false;
}

} // namespace tarn
