// The URL command (open an address or start a download) and the extended commands (restart, folder,
// screen capture, file copy, map tile-image table).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/commands/variable_arithmetic.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "events/variable_id.h"
#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/graphics/gfx.h"
#include "platform/system/process.h"
#include "shell/program.h"
#include "shell/runtime.h"
#include "shell/write_failures.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kThisCommonSelfLast = kRunningCommonSelfBase + 99999;
// Slots above this store nothing: the table's lists would otherwise grow without bound.
constexpr int32_t kTileTableSlotLimit = 65536;

const std::string& StringArg(const EventCommand& command, size_t k) {
    static const std::string empty;
    return k < command.stringArgs.size() ? command.stringArgs[k] : empty;
}

std::string Strip(const std::string& text) {
    link::MessageCodes* codes = CurrentRuntime().links.messageCodes;
    return codes ? codes->Strip(text) : text;
}

// The shared check for a path a script names, control bytes refused too; a path outside the game folder by its
// text is reported in test play only, one refused for a link out of the game folder or for its length once in every
// run. A folder the system cannot reach is one of these commands' file-system failures, which are silent.
WritePlace ConfinedPlace(const std::string& path, PathResolver::WriteOptions options = {}) {
    WritePlace place = GameFolderResolver().PlaceForWriting(path, options);
    if (!place && place.refusal != PathRefusal::Unresolved &&
        !ReportRefusalOnce(Translate(kMsgWriteError), path, place) && CurrentRuntime().TestPlayFlag)
        ReportError(Translate(kMsgOutsideGameFolder), path, FormatErrorLocation());
    return place;
}

// A file a script reads: named inside the game folder by its text and found there, the links on the way followed as
// every read follows them. A name outside the game folder by its text is reported in test play only; a missing file
// is silent.
std::optional<fs::path> ReadablePath(const std::string& path) {
    if (std::optional<fs::path> found = GameFolderResolver().ResolveForReading(path)) return found;
    if (!GameFolderResolver().ConfineToBase(path) && CurrentRuntime().TestPlayFlag)
        ReportError(Translate(kMsgOutsideGameFolder), path, FormatErrorLocation());
    return std::nullopt;
}

// Copied as every file the player writes: the old destination stays whole until the copy is. Only a plain file is
// copied; opened without waiting, so that a FIFO the game folder holds cannot stop the game.
void CopyWhole(const fs::path& source, const WritePlace& destination) {
    const int in = OpenPlainFile(source, O_RDONLY);
    if (in < 0) return;
    struct stat info {};
    if (::fstat(in, &info) == 0)
        WriteFileReplacing(destination, [&](int out) { return CopyRangeTo(in, 0, info.st_size, out); });
    ::close(in);
}

} // namespace

bool Interpreter::CommandUrlOperation() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    const std::string& typed = StringArg(command, 0);
    const std::string address = ExpandText(typed, true);
    const std::string destination = Strip(ExpandText(StringArg(command, 1), true));
    const int32_t flags = CommandArg(command, 1);
    int32_t what = CommandArg(command, 2);
    if (what == -1) {
        // Only web addresses and documents of the game folder reach the desktop: anything else could run
        // a program or open a file outside.
        if (std::optional<std::string> target = CheckOpenTarget(address, GameFolderResolver()))
            OpenWithDesktop(*target);
        else if (runtime.TestPlayFlag)
            ReportError(Translate(kMsgUrlOpenRefused), address, FormatErrorLocation());
        return true;
    }
    // The download writes the text later, when this interpreter may have moved on: its own common
    // event's self variable is named absolutely.
    if (what >= kRunningCommonSelfBase && what <= kThisCommonSelfLast)
        what = WrapAdd(kCommonSelfBase, WrapAdd(WrapMul(100, commonId), what % 100));
    link::DownloadJob* job = runtime.links.downloadJob;
    if (!job) return true;
    if (!job->Start(address, destination, (flags & 1) != 0, what, (flags & 2) ? handle() : kNoInterpreter))
        ReportError(Translate(kMsgDownloadStillRunning), typed, "");
    return true;
}

bool Interpreter::CommandExtended() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    switch (CommandArg(command, 1)) {
    case 14:
        RestartProgram(); // stops the download first
    case 16: {
        // An existing folder is no error; failures are silent.
        if (const WritePlace folder = ConfinedPlace(StringArg(command, 0), {.folderToMake = true}))
            ::mkdirat(folder.folder.Fd(), folder.name.c_str(), 0777);
        return true;
    }
    case 17: {
        if (const WritePlace place = ConfinedPlace(ExpandText(StringArg(command, 0), true))) {
            const auto write = [&](std::span<const uint8_t> bytes) {
                return WriteFileReplacing(place, bytes) == FileWriteResult::Written;
            };
            GfxSaveScreenJpeg(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, place.name, write, 95, 1);
        }
        return true;
    }
    case 18: {
        const std::string text = ExpandText(StringArg(command, 0), true);
        const size_t mark = text.find(">>");
        if (mark == std::string::npos) {
            ReportError("[Copy Error] Not found \">>\"", FormatErrorLocation(), "");
            return true;
        }
        // Both names are checked, so that each refusal is said whatever the other one's fate.
        const std::optional<fs::path> source = ReadablePath(text.substr(0, mark));
        const WritePlace destination = ConfinedPlace(text.substr(mark + 2));
        if (source && destination) CopyWhole(*source, destination);
        return true;
    }
    case 20: {
        const std::string text = ExpandText(StringArg(command, 0), true);
        SystemState& state = runtime.systemState;
        if (text == "RESET") {
            state.mapSettingImages.clear();
            state.mapSettingOffsets.clear();
            return true;
        }
        const size_t mark = text.find("=>");
        if (mark == std::string::npos) {
            ReportError("[MapSetting Error] Not found \"=>\"", FormatErrorLocation(), "");
            return true;
        }
        // A missing comma leaves the whole rest to be read again by the next number.
        const std::string numbers = text.substr(mark + 2);
        const size_t comma1 = numbers.find(',');
        const std::string afterA = comma1 == std::string::npos ? numbers : numbers.substr(comma1 + 1);
        const size_t comma2 = afterA.find(',');
        const std::string afterB = comma2 == std::string::npos ? afterA : afterA.substr(comma2 + 1);
        const int64_t slot = int64_t{TextToInt(numbers)} + 1;
        if (slot <= 1 || slot > kTileTableSlotLimit) return true;
        const auto index = static_cast<size_t>(slot);
        if (index >= state.mapSettingImages.size()) state.mapSettingImages.resize(index + 1);
        if (index >= state.mapSettingOffsets.size()) state.mapSettingOffsets.resize(index + 1, 0);
        state.mapSettingImages[index] = text.substr(0, mark);
        const int32_t first = std::min(TextToInt(afterA), 9999);
        const int32_t second = std::min(TextToInt(afterB), 9999);
        state.mapSettingOffsets[index] = WrapAdd(WrapMul(first, 10000), second);
        runtime.gameSystem.tilePrioritiesDirty = 1;
        return true;
    }
    default:
        return true;
    }
}

} // namespace tarn
