// Fuzz target: the write rule of game paths against a real game folder whose links the input re-points; every write
// must land where the system resolves the path, in a folder inside the game folder, and nothing outside may change.
//
// The input is a small program, a byte per choice (a missing byte reads as 0):
//   op % 6 = 0  LINK   dir name target   (re)point the link `name` in the folder `dir` at a target of kTargets
//            1  FOLDER dir name          a folder `name` in `dir`, replacing what was there
//            2  FILE   dir name          an empty file `name` in `dir`, replacing what was there
//            3  REMOVE dir name          whatever `name` in `dir` is
//            4,5 WRITE options shape separators count component...
//                 options: bit 0 make folders, bit 1 the last link not followed, bit 2 the name a folder to make,
//                          bit 3 FolderForWriting instead of PlaceForWriting
//                 shape:   % 8 the start (0-3 relative, 4 the base's path, 5 through a link outside back to the
//                          base, 6 the sandbox's root, 7 rooted elsewhere or a drive letter), bit 3 doubled
//                          separators, bit 4 a closing separator, bit 5 the start's '/' as '\'
//                 separators: bit i, the separator before component i is '\' (else '/')
//                 count % 7 components, each a byte of kComponents (the last entry takes two raw bytes)
// Each write is asked of the resolver, compared with the system's own resolution of the same path (one component at
// a time, each folder reached checked against the identities of the real folders below the game folder), made when
// it is answered, and checked by identity; the folders beside the game folder are compared with what they held at
// the start after every input. Anything else aborts, as a finding (WRITE_RULE_TRACE=1 prints the program as it runs).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/held_folder.h"
#include "platform/files/name_folding.h"
#include "platform/files/path_resolver.h"
#include "platform/files/replacing_write.h"
#include "platform/text/code_page.h"

namespace {

namespace fs = std::filesystem;
using tarn::FileIdentity;
using tarn::PathRefusal;
using tarn::PathResolver;
using tarn::WritePlace;

// The folders of the game folder that the program changes things in.
constexpr const char* kDirs[] = {"", "Save", "Data", "Data/Sub"};
// The names it makes there.
constexpr const char* kNames[] = {
    "Save", "Data", "Sub", "afile", "L1", "L2", "L3", "evil", "x", "s.txt", "new", "\xE3\x82\xBD" /* ソ */, "save"};
// Where links point: in, out, dangling, looping, climbing after a missing name or a file. "@O", "@G" and "@R" stand
// for the absolute paths of the outside folder, the game folder and the sandbox's root.
constexpr const char* kTargets[] = {"../outside",
                                    "../../outside",
                                    "../../../outside",
                                    "@O",
                                    "@O/evil",
                                    "@O/nothing.txt",
                                    "missing/../evil",
                                    "afile/../evil",
                                    "missing/../evil/file",
                                    "afile/../evil/file2",
                                    "missing/../../outside",
                                    "afile/../../outside/o.txt",
                                    ".",
                                    "..",
                                    "../..",
                                    "../game/Save",
                                    "../game",
                                    "../outside/back",
                                    "../outside/back/Save",
                                    "L1",
                                    "L2",
                                    "L3",
                                    "./L2",
                                    "L1/../evil",
                                    "evil",
                                    "evil/x",
                                    "../evil/x",
                                    "afile",
                                    "afile/",
                                    "nowhere",
                                    "Save/made.txt",
                                    "Save",
                                    "Save/",
                                    "Data/Sub/../../Save",
                                    "Data/Sub/..",
                                    "Sub/../../..",
                                    "@G",
                                    "@G/Save",
                                    "@G/Save/new.txt",
                                    "@R/outside/../game/Save",
                                    "@R/game2",
                                    "../game2",
                                    "/",
                                    "x",
                                    "s.txt",
                                    "Save/x",
                                    "@O/back",
                                    "@O/back/../..",
                                    "../\xE3\x82\xBD",
                                    "\xE3\x82\xBD",
                                    "missing/..",
                                    "afile/..",
                                    "Save/../../outside/o.txt",
                                    "../L1"};
// The components of a game path: the names above in other cases, the names outside, "." and "..", a name in the
// game's code page whose trail byte is '\' (ソ), and (the last entry) two raw bytes.
constexpr const char* kComponents[] = {
    "Save", "save",    "SAVE",     "Data",    "DATA", "Sub",  "sub",   "afile", "AFile", "L1",       "l1",
    "L2",   "L3",      "evil",     "Evil",    "x",    "X",    "s.txt", "S.TXT", "new",   "missing",  ".",
    "..",   "nowhere", "made.txt", "outside", "back", "game", "game2", "file",  "o.txt", "\x83\x5C", nullptr};
constexpr size_t kComponentCount = std::size(kComponents);

constexpr size_t kMaxOps = 16;
constexpr size_t kMaxWrites = 6;

bool tracing = false;

// The sandbox's own book-keeping (listings, records, the system's resolution) is left out of the coverage the fuzzer
// steers by: how many entries a folder it lists holds says nothing new of the write rule, and would only swell the
// corpus.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
#endif

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
    if (!tracing) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "write_rule_fuzz: %s\n", what.c_str());
    std::abort();
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

std::optional<FileIdentity> IdentityAt(int dir, const char* name, int flags) {
    struct stat info {};
    if (::fstatat(dir, name, &info, flags) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// The names in the folder open as `dir` (any descriptor of it), "." and ".." left out.
std::vector<std::string> Names(int dir) {
    std::vector<std::string> names;
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        if (fd >= 0) ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes `name` in `dir`, a folder with all it holds; no link is followed.
void RemoveAt(int dir, const std::string& name) {
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(dir, name.c_str(), 0);
        return;
    }
    const Fd inner(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.Get() >= 0)
        for (const std::string& entry : Names(inner.Get()))
            RemoveAt(inner.Get(), entry);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// What a tree of folders holds, recorded to see any change: every entry's path, kind, identity, size and times.
std::vector<std::string> Record(int dir, const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& name : Names(dir)) {
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        char line[512];
        std::snprintf(line, sizeof line, "%s/%s %o %llu %lld %lld.%09ld %lld.%09ld", path.c_str(), name.c_str(),
                      static_cast<unsigned>(info.st_mode), static_cast<unsigned long long>(info.st_ino),
                      static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                      info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
        lines.emplace_back(line);
        if (S_ISDIR(info.st_mode)) {
            const Fd inner(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.Get() < 0) continue;
            for (std::string& below : Record(inner.Get(), path + "/" + name))
                lines.push_back(std::move(below));
        }
    }
    return lines;
}

void CollectFolders(int dir, std::set<std::pair<dev_t, ino_t>>& folders) {
    if (const std::optional<FileIdentity> identity = IdentityAt(dir, "", AT_EMPTY_PATH))
        folders.emplace(identity->device, identity->inode);
    for (const std::string& name : Names(dir)) {
        const Fd inner(::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.Get() >= 0) CollectFolders(inner.Get(), folders);
    }
}

struct Sandbox {
    fs::path root, game, outside, game2;
    Fd gameFd;
    Fd rootFd;
    std::vector<std::string> targets;
    std::vector<std::string> outsideRecord;   // the root's names, and all that outside and game2 hold
    std::set<std::pair<dev_t, ino_t>> inside; // the real folders below the game folder, itself included

    Sandbox() {
        // Every input remakes a few entries: memory-backed /dev/shm, where it exists, spares the disk's journal.
        std::error_code error;
        const fs::path temporary =
            ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path(error);
        root = temporary / ("write_rule_fuzz_" + std::to_string(::getpid()));
        fs::remove_all(root, error);
        game = root / "game";
        outside = root / "outside";
        game2 = root / "game2"; // a folder whose name only begins like the game folder's
        fs::create_directories(game);
        fs::create_directories(outside / "evil");
        fs::create_directories(outside / "Save");
        fs::create_directories(game2);
        for (const fs::path& file : {outside / "o.txt", outside / "evil/file"}) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        fs::create_directory_symlink("../game", outside / "back");
        gameFd = Fd(::open(game.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        rootFd = Fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (gameFd.Get() < 0 || rootFd.Get() < 0) Finding("cannot make the sandbox in " + root.string());
        for (const char* target : kTargets) {
            std::string text = target;
            for (const auto& [mark, path] :
                 {std::pair<const char*, const fs::path*>{"@O", &outside}, {"@G", &game}, {"@R", &root}})
                if (text.starts_with(mark)) text = path->string() + text.substr(2);
            targets.push_back(std::move(text));
        }
        outsideRecord = RecordOutside();
    }
    ~Sandbox() {
        std::error_code error;
        fs::remove_all(root, error);
    }

    std::vector<std::string> RecordOutside() const {
        std::vector<std::string> lines = Names(rootFd.Get());
        for (const char* folder : {"outside", "game2"}) {
            const Fd fd(::openat(rootFd.Get(), folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            lines.push_back(std::string(folder) + (fd.Get() < 0 ? " gone" : ""));
            if (fd.Get() >= 0)
                for (std::string& line : Record(fd.Get(), folder))
                    lines.push_back(std::move(line));
        }
        return lines;
    }

    void CheckOutside(const char* after) const {
        if (RecordOutside() == outsideRecord) return;
        std::string what = std::string("something changed beside the game folder after ") + after + ":";
        for (const std::string& line : RecordOutside())
            what += "\n  now  " + line;
        for (const std::string& line : outsideRecord)
            what += "\n  was  " + line;
        Finding(what);
    }

    // The game folder as every input starts with it.
    void Reset() {
        for (const std::string& name : Names(gameFd.Get()))
            RemoveAt(gameFd.Get(), name);
        const int g = gameFd.Get();
        ::mkdirat(g, "Save", 0755);
        ::mkdirat(g, "Data", 0755);
        ::mkdirat(g, "Data/Sub", 0755);
        for (const char* file : {"afile", "Save/s.txt"}) {
            const int fd = ::openat(g, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        ::symlinkat(outside.c_str(), g, "evil"); // the issue's "evil -> /outside"
        inside.clear();
        CollectFolders(g, inside);
    }

    // Whether the folder of this identity is a real folder below the game folder (or the game folder); the folders
    // are listed again when it is not among those known, as a write may have made it.
    bool Inside(const FileIdentity& identity) {
        if (inside.count({identity.device, identity.inode})) return true;
        inside.clear();
        CollectFolders(gameFd.Get(), inside);
        return inside.count({identity.device, identity.inode}) != 0;
    }

    // The real folder `kDirs[index]` of the game folder, opened without following a link; -1 when it is not one.
    Fd OpenDir(size_t index) {
        Fd at(::fcntl(gameFd.Get(), F_DUPFD_CLOEXEC, 0));
        const std::string path = kDirs[index];
        size_t begin = 0;
        while (at.Get() >= 0 && begin < path.size()) {
            size_t end = path.find('/', begin);
            if (end == std::string::npos) end = path.size();
            const std::string name = path.substr(begin, end - begin);
            at = Fd(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            begin = end + 1;
        }
        return at;
    }
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The name in the folder open as `dir` that the resolver's matching picks for `name` (or `alternative`): the exact
// name when it is there, else the smallest one equal without regard to case.
std::optional<std::string> Match(int dir, const std::string& name, const std::string& alternative) {
    const std::vector<std::string> names = Names(dir);
    for (const std::string* wanted : {&name, &alternative}) {
        if (std::binary_search(names.begin(), names.end(), *wanted)) return *wanted;
        const std::string folded = tarn::FoldNameCase(*wanted);
        for (const std::string& entry : names) // sorted: the first found is the smallest
            if (tarn::FoldNameCase(entry) == folded) return entry;
    }
    return std::nullopt;
}

// Where the system puts what a path names, asked one component at a time: the folder each component leads to,
// following links wherever they lead, and the last name (followed, when it is a link, as opening it to write would).
struct SystemPlace {
    enum Kind { Place, Outside, Failed } kind = Failed;
    FileIdentity folder;
    std::string name;
    int error = 0;
    std::string outsideAt; // the step that left the game folder
};

SystemPlace AskTheSystem(Sandbox& sandbox, const tarn::GamePathParts& parts, bool forFolder, bool followLast) {
    SystemPlace result;
    std::vector<std::string> names, alternatives;
    for (const std::string& component : parts.components) {
        names.push_back(tarn::GameNameToUtf8(component, tarn::CodePage::Cp932));
        alternatives.push_back(component);
    }
    Fd at(::fcntl(sandbox.gameFd.Get(), F_DUPFD_CLOEXEC, 0));
    const auto reach = [&](Fd next, const std::string& step) {
        if (next.Get() < 0) {
            result.kind = SystemPlace::Failed;
            result.error = errno;
            return false;
        }
        const std::optional<FileIdentity> identity = IdentityAt(next.Get(), "", AT_EMPTY_PATH);
        if (!identity || !sandbox.Inside(*identity)) {
            result.kind = SystemPlace::Outside;
            result.outsideAt = step;
            return false;
        }
        at = std::move(next);
        return true;
    };
    const size_t folders = forFolder ? names.size() : names.size() - 1;
    for (size_t i = 0; i < folders; ++i) {
        const std::string name = Match(at.Get(), names[i], alternatives[i]).value_or(names[i]);
        if (!reach(Fd(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), name)) return result;
    }
    result.kind = SystemPlace::Place;
    result.folder = *IdentityAt(at.Get(), "", AT_EMPTY_PATH);
    if (forFolder) return result;
    std::string name = Match(at.Get(), names.back(), alternatives.back()).value_or(names.back());
    for (int links = 0; followLast; ++links) {
        struct stat info {};
        if (::fstatat(at.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(at.Get(), name.c_str(), target, sizeof target - 1);
        if (links == 40 || length <= 0) {
            result.kind = SystemPlace::Failed;
            result.error = ELOOP;
            return result;
        }
        const std::string text(target, static_cast<size_t>(length));
        const size_t slash = text.rfind('/');
        const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
        if (last.empty() || last == "." || last == "..") {
            result.kind = SystemPlace::Failed;
            result.error = EISDIR;
            return result;
        }
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
        if (!reach(Fd(::openat(text[0] == '/' ? AT_FDCWD : at.Get(), folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
                   name + " -> " + text))
            return result;
        name = last;
    }
    result.folder = *IdentityAt(at.Get(), "", AT_EMPTY_PATH);
    result.name = name;
    return result;
}

const char* RefusalName(PathRefusal refusal) {
    switch (refusal) {
    case PathRefusal::None:
        return "None";
    case PathRefusal::Empty:
        return "Empty";
    case PathRefusal::Absolute:
        return "Absolute";
    case PathRefusal::DriveLetter:
        return "DriveLetter";
    case PathRefusal::ParentComponent:
        return "ParentComponent";
    case PathRefusal::LinkEscape:
        return "LinkEscape";
    case PathRefusal::LinkLoop:
        return "LinkLoop";
    case PathRefusal::TooLong:
        return "TooLong";
    case PathRefusal::ControlByte:
        return "ControlByte";
    case PathRefusal::NamesFolder:
        return "NamesFolder";
    case PathRefusal::Unresolved:
        return "Unresolved";
    }
    return "?";
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        }
    }
    return shown;
}

#if defined(__clang__)
#pragma clang attribute pop
#endif

// The game path of a WRITE.
std::string GamePathOf(Reader& in, const Sandbox& sandbox) {
    const uint8_t shape = in.Next();
    const uint8_t separators = in.Next();
    const size_t count = in.Next() % 7;
    const bool doubled = shape & 0x08;
    const auto separator = [&](size_t i) {
        const std::string one = (separators >> (i % 8)) & 1 ? "\\" : "/";
        return doubled ? one + one : one;
    };
    std::string start;
    switch (shape % 8) {
    case 4:
        start = sandbox.game.string();
        break;
    case 5:
        start = (sandbox.outside / "back").string();
        break;
    case 6:
        start = sandbox.root.string();
        break;
    case 7:
        start = shape & 0x40 ? "C:" : "";
        break;
    default:
        break;
    }
    if (shape & 0x20) std::replace(start.begin(), start.end(), '/', '\\');
    std::string path = start;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 || shape % 8 >= 4) path += separator(i);
        const size_t index = in.Next() % kComponentCount;
        if (kComponents[index]) {
            path += kComponents[index];
        } else {
            path += static_cast<char>(in.Next());
            path += static_cast<char>(in.Next());
        }
    }
    if (shape & 0x10) path += separator(count);
    return path;
}

void Write(Reader& in, Sandbox& sandbox, PathResolver& resolver) {
    const uint8_t options = in.Next();
    const std::string gamePath = GamePathOf(in, sandbox);
    const bool forFolder = options & 0x08;
    const PathResolver::WriteOptions writeOptions{.makeFolders = (options & 0x01) != 0,
                                                  .followLastLink = (options & 0x02) == 0,
                                                  .folderToMake = (options & 0x04) != 0};
    const WritePlace place = forFolder ? resolver.FolderForWriting(gamePath, writeOptions.makeFolders)
                                       : resolver.PlaceForWriting(gamePath, writeOptions);
    char asked[160];
    std::snprintf(asked, sizeof asked, "%s (make %d, follow %d, folder to make %d)",
                  forFolder ? "FolderForWriting" : "PlaceForWriting", writeOptions.makeFolders,
                  writeOptions.followLastLink, writeOptions.folderToMake);
    const std::string question = std::string(asked) + " of \"" + Printable(gamePath) + "\"";
    Trace("  %s: %s %s\n", question.c_str(), RefusalName(place.refusal),
          place ? place.RealPath().c_str() : place.Reason().c_str());

    const std::optional<tarn::GamePathParts> parts = resolver.ConfineToBase(gamePath);
    switch (place.refusal) {
    case PathRefusal::Absolute:
    case PathRefusal::DriveLetter:
    case PathRefusal::ParentComponent:
        if (parts) Finding(question + ": refused by its text, but confined to the base");
        return;
    case PathRefusal::Empty:
    case PathRefusal::ControlByte:
    case PathRefusal::NamesFolder:
    case PathRefusal::TooLong:
        return;
    default:
        break;
    }
    if (!parts) Finding(question + ": not confined to the base, but not refused for it");
    for (const std::string& component : parts->components)
        if (component.empty() || component == "." || component == "..")
            Finding(question + ": a component \"" + component + "\" is left after confinement");
    if (!forFolder && parts->components.empty()) Finding(question + ": a file place with no name");

    const bool followLast = writeOptions.followLastLink && !writeOptions.folderToMake;
    const SystemPlace system = AskTheSystem(sandbox, *parts, forFolder, followLast);
    Trace("    the system: %s %s%s\n",
          system.kind == SystemPlace::Place     ? "place"
          : system.kind == SystemPlace::Outside ? "outside at"
                                                : "fails:",
          system.kind == SystemPlace::Place     ? system.name.c_str()
          : system.kind == SystemPlace::Outside ? system.outsideAt.c_str()
                                                : std::strerror(system.error),
          "");
    switch (place.refusal) {
    case PathRefusal::LinkEscape:
        // Refused for leading out: the system's own resolution really reaches a folder outside.
        if (system.kind != SystemPlace::Outside)
            Finding(question + ": refused as leading out, but the system stays inside");
        return;
    case PathRefusal::LinkLoop:
    case PathRefusal::Unresolved:
        if (system.kind == SystemPlace::Place)
            Finding(question + ": refused (" + RefusalName(place.refusal) + ", " + place.Reason() +
                    "), but the system resolves it");
        if (system.kind == SystemPlace::Outside)
            Finding(question + ": refused (" + RefusalName(place.refusal) + "), but the system leads out at " +
                    system.outsideAt);
        return;
    default:
        break;
    }

    // Answered: held inside, where the system resolves the path.
    const std::optional<FileIdentity> held =
        place.folder ? IdentityAt(place.folder.Fd(), "", AT_EMPTY_PATH) : std::nullopt;
    if (!held) Finding(question + ": answered without a folder held");
    if (!sandbox.Inside(*held))
        Finding(question + ": the folder held (" + place.folder.RealPath().string() + ") lies outside the game folder");
    if (system.kind == SystemPlace::Outside)
        Finding(question + ": answered " + place.RealPath().string() + ", but the system leads out at " +
                system.outsideAt);
    if (system.kind == SystemPlace::Failed)
        Finding(question + ": answered " + place.RealPath().string() +
                ", but the system fails: " + std::strerror(system.error));
    if (!(system.folder == *held) || system.name != place.name)
        Finding(question + ": answered " + place.RealPath().string() + ", but the system resolves it to \"" +
                system.name + "\" in another folder");

    // The write itself, and where it landed.
    const uint8_t bytes[] = {'w', 'r', 'i', 't', 't', 'e', 'n'};
    std::string name = place.name;
    bool made = false;
    if (forFolder) {
        name = "w.txt";
        made = tarn::WriteFileReplacing(place.folder.Fd(), name, [&](int fd) { return tarn::WriteAllTo(fd, bytes); }) ==
               tarn::FileWriteResult::Written;
    } else if (writeOptions.folderToMake) {
        made = ::mkdirat(place.folder.Fd(), name.c_str(), 0755) == 0;
    } else {
        made = tarn::WriteFileReplacing(place, bytes) == tarn::FileWriteResult::Written;
    }
    Trace("    %s \"%s\": %s\n", writeOptions.folderToMake && !forFolder ? "made folder" : "wrote", name.c_str(),
          made ? "done" : std::strerror(errno));
    // Each input ends with the same check; after each write only when tracing, to name the write.
    if (tracing) sandbox.CheckOutside(question.c_str());
    if (!made) return;
    struct stat info {};
    if (::fstatat(place.folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        (writeOptions.folderToMake && !forFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)))
        Finding(question + ": written, but \"" + name + "\" is not in the folder held");
    if (!sandbox.Inside(*IdentityAt(place.folder.Fd(), "", AT_EMPTY_PATH)))
        Finding(question + ": written in a folder outside the game folder");
}

void Change(uint8_t op, Reader& in, Sandbox& sandbox) {
    const size_t dir = in.Next() % std::size(kDirs);
    const char* name = kNames[in.Next() % std::size(kNames)];
    const std::string* target = op == 0 ? &sandbox.targets[in.Next() % sandbox.targets.size()] : nullptr;
    static const char* const kOps[] = {"link", "folder", "file", "remove"};
    Trace("%s %s/%s%s%s\n", kOps[op], kDirs[dir], name, target ? " -> " : "", target ? target->c_str() : "");
    const Fd at = sandbox.OpenDir(dir);
    if (at.Get() < 0) {
        Trace("  (no such folder)\n");
        return;
    }
    RemoveAt(at.Get(), name);
    if (op == 0) {
        ::symlinkat(target->c_str(), at.Get(), name);
    } else if (op == 1) {
        ::mkdirat(at.Get(), name, 0755);
    } else if (op == 2) {
        const int fd = ::openat(at.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox sandbox;
    static const bool once = [] {
        tarn::SetGameCodePage(tarn::CodePage::Cp932);
        tracing = std::getenv("WRITE_RULE_TRACE") != nullptr;
        return true;
    }();
    (void)once;
    sandbox.Reset();
    // A resolver per input, so that no listing of an earlier input is taken for this one's. Its listings are dropped
    // after each change the program makes: a name found in a listing is not looked at again, by design, and the
    // system's resolution it is compared with lists each folder anew.
    PathResolver resolver(sandbox.game);
    Reader in(data, size);
    size_t writes = 0;
    for (size_t ops = 0; ops < kMaxOps && in.More(); ++ops) {
        const uint8_t op = in.Next() % 6;
        if (op < 4) {
            Change(op, in, sandbox);
            resolver.Invalidate();
        } else if (writes++ < kMaxWrites) {
            Trace("write\n");
            Write(in, sandbox, resolver);
        }
    }
    sandbox.CheckOutside("the input");
    return 0;
}
