// tarn-dump: prints what the player reads from game files (archive listings, archived files, game data, ...).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/archive_file_layer.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/language.h"
#include "events/variable_describers.h"
#include "platform/files/game_folder.h"
#include "platform/text/code_page.h"
#include "support/archive_dump.h"
#include "support/data_file_writer.h"
#include "support/database_json.h"
#include "support/game_data_dump.h"
#include "support/save_dump.h"

namespace {

using Arguments = std::vector<std::string>;

// --key KEY may stand anywhere; it is taken out of the arguments.
std::optional<std::string> TakeKey(Arguments& args) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--key") {
            std::string key = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return key;
        }
    }
    return std::nullopt;
}

int ArchiveLs(Arguments args) {
    const auto key = TakeKey(args);
    if (args.size() != 1) return 2;
    auto archive = tarn::test::OpenArchiveForDump(args[0], key);
    if (!archive) {
        std::fprintf(stderr, "tarn-dump: %s is not an archive that opens with the keys given\n", args[0].c_str());
        return 1;
    }
    std::fputs(tarn::test::ArchiveListingJson(*archive).c_str(), stdout);
    return 0;
}

int ArchiveCat(Arguments args) {
    const auto key = TakeKey(args);
    if (args.size() != 2) return 2;
    auto archive = tarn::test::OpenArchiveForDump(args[0], key);
    if (!archive) {
        std::fprintf(stderr, "tarn-dump: %s is not an archive that opens with the keys given\n", args[0].c_str());
        return 1;
    }
    auto entry = archive->FindFile(args[1]);
    std::vector<uint8_t> bytes;
    if (!entry || !archive->ReadWhole(*entry, bytes)) {
        std::fprintf(stderr, "tarn-dump: %s: no readable file %s\n", args[0].c_str(), args[1].c_str());
        return 1;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
}

// The game-data subcommands: the file through the real loaders (archives included) as JSON.
int GameData(const char* subcommand, Arguments args) {
    const auto key = TakeKey(args);
    if (args.size() != 1) return 2;
    if (key) tarn::SetArchiveKeyString(*key);
    // An absolute PATH outside the game folder is the tool user's file, read from the root of the file system
    // (archives on the way included), and so is a relative one that climbs above it, taken from the current folder
    // as the system takes it; the player's own reads never leave the game folder.
    tarn::PathResolver& folder = tarn::GameFolderResolver();
    std::string path = args[0];
    if (!path.empty() && path[0] != '/' && !folder.ConfineToBase(path)) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec) {
            const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
            path = (ec ? absolute : canonical).string();
        }
    }
    if (!path.empty() && path[0] == '/' && !folder.ConfineToBase(path)) folder.SetBase("/");
    const auto dump = tarn::test::DumpGameData(subcommand, path);
    if (!dump) return 2;
    std::fputs(dump->Dump().c_str(), stdout);
    return dump->Get("loaded")->AsBool() ? 0 : 1;
}
int GameDat(Arguments args) {
    return GameData("gamedat", std::move(args));
}
int CommonEvents(Arguments args) {
    return GameData("commonevents", std::move(args));
}
int CommonFile(Arguments args) {
    return GameData("common", std::move(args));
}
int TileSets(Arguments args) {
    return GameData("tileset", std::move(args));
}
int Map(Arguments args) {
    return GameData("map", std::move(args));
}

// BASE.dat and BASE.project, read by the player's own loader.
int DatabaseDump(Arguments args) {
    if (args.size() != 1) return 2;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::absolute(args[0], ec);
    tarn::GameFolderResolver().SetBase(base.parent_path());
    tarn::DataFolder = "";
    tarn::Database database;
    if (!database.Load(base.filename().string())) {
        std::fprintf(stderr, "tarn-dump: %s is damaged or of an unknown version\n", args[0].c_str());
        return 1;
    }
    std::fputs((tarn::test::DatabaseToJson(database, tarn::GameCodePage()).Dump() + "\n").c_str(), stdout);
    return 0;
}

// A save file's parts as JSON (a file on disk, not a game path).
int SaveDump(Arguments args) {
    if (args.size() != 1) return 2;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args[0], ec)) {
        std::fprintf(stderr, "tarn-dump: %s is not a file\n", args[0].c_str());
        return 1;
    }
    const tarn::test::Json dump = tarn::test::DumpSaveFile(tarn::test::ReadBinaryFile(args[0]));
    std::fputs((dump.Dump() + "\n").c_str(), stdout);
    return dump.Get("whole")->AsBool() ? 0 : 1;
}

// The descrambled bytes of a data or save file, its head as stored; --head short|long|gamedat overrides
// the head that the file name suggests.
int PlainCopy(Arguments args) {
    std::optional<tarn::test::ScrambledHead> head;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--head") continue;
        const std::string kind = args[i + 1];
        head = kind == "long"      ? tarn::test::ScrambledHead::Long
               : kind == "gamedat" ? tarn::test::ScrambledHead::GameDat
                                   : tarn::test::ScrambledHead::Short;
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        break;
    }
    if (args.size() != 2) return 2;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args[0], ec)) {
        std::fprintf(stderr, "tarn-dump: %s is not a file\n", args[0].c_str());
        return 1;
    }
    const auto bytes = tarn::test::PlainFileBytes(tarn::test::ReadBinaryFile(args[0]),
                                                  head.value_or(tarn::test::HeadForFileName(args[0])));
    tarn::test::WriteBinaryFile(args[1], bytes);
    return 0;
}

// The long and short descriptions of variable ids, with the names of the game in GAME_DIR (loose files).
int Describe(Arguments args) {
    if (args.size() < 2) return 2;
    std::error_code ec;
    tarn::GameFolderResolver().SetBase(std::filesystem::absolute(args[0], ec));
    tarn::DataFolder = "Data/";
    tarn::LoadAllDatabases(false);
    tarn::LinkDatabases();
    tarn::CommonEventList commonEvents;
    const bool haveCommonEvents = commonEvents.Load(tarn::DataFolder);
    for (size_t i = 1; i < args.size(); ++i) {
        const int32_t id = static_cast<int32_t>(std::strtol(args[i].c_str(), nullptr, 10));
        const std::string longForm = tarn::DescribeVariableId(
            id, tarn::TheUserDatabase(), tarn::TheSystemDatabase(), tarn::TheVariableDatabase(), false,
            tarn::kDescribeNoCommonEvent, haveCommonEvents ? &commonEvents : nullptr);
        const std::string shortForm = tarn::DescribeVariableIdShort(
            id, tarn::TheUserDatabase(), tarn::TheSystemDatabase(), tarn::TheVariableDatabase(), 2,
            tarn::kDescribeNoCommonEvent, haveCommonEvents ? &commonEvents : nullptr);
        std::printf("%s\t%s\n", tarn::GameTextToUtf8(longForm).c_str(), tarn::GameTextToUtf8(shortForm).c_str());
    }
    return 0;
}

// One line per subcommand; each takes the arguments after its name and returns the exit code
// (2 prints the usage).
struct Command {
    const char* name;
    const char* usage;
    int (*run)(Arguments);
};
const Command kCommands[] = {
    {"archive-ls", "archive-ls [--key KEY] ARCHIVE          list an archive as JSON", ArchiveLs},
    {"archive-cat", "archive-cat [--key KEY] ARCHIVE PATH    write one archived file to stdout", ArchiveCat},
    {"gamedat", "gamedat [--key KEY] PATH                 \"Game.dat\" as JSON", GameDat},
    {"commonevents", "commonevents [--key KEY] PATH            \"CommonEvent.dat\" as JSON", CommonEvents},
    {"common", "common [--key KEY] PATH                  a \".common\" file as JSON", CommonFile},
    {"tileset", "tileset [--key KEY] PATH                 \"TileSetData.dat\" as JSON", TileSets},
    {"map", "map [--key KEY] PATH                     a map file as JSON", Map},
    {"describe", "describe GAME_DIR ID...                  each id's long and short description", Describe},
    {"database", "database BASE                           a database (BASE.dat, BASE.project) as JSON", DatabaseDump},
    {"save", "save PATH                                a save file's head and sections as JSON", SaveDump},
    {"plain", "plain [--head short|long|gamedat] IN OUT the descrambled bytes of a data or save file", PlainCopy},
};

int Usage() {
    std::fputs("usage: tarn-dump COMMAND ARGS...\n", stderr);
    for (const auto& command : kCommands)
        std::fprintf(stderr, "  %s\n", command.usage);
    std::fputs("Without --key, the keys of TARN_ARCHIVE_KEYS are tried, then no key.\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    for (const auto& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            const int code = command.run(Arguments(argv + 2, argv + argc));
            return code == 2 ? Usage() : code;
        }
    }
    return Usage();
}
