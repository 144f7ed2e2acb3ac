// The path resolver: game-path splitting, case-insensitive component matching with a folder cache, confinement.
#include "platform/files/path_resolver.h"

#include "platform/files/name_folding.h"
#include "platform/text/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarn {

namespace fs = std::filesystem;

namespace {

// Beyond this many cached folders the cache starts over; a game's folders fit well below it.
constexpr size_t kMaxCachedFolders = 512;
// Folder ids are made for the folders a walk passes; this many start the cache over too.
constexpr size_t kMaxFolderIds = 8 * kMaxCachedFolders;
constexpr uint32_t kNoParent = UINT32_MAX;

// Symbolic links followed at most on one path (the kernel's own limit).
constexpr int kMaxLinks = 40;

int64_t ToNs(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t WallClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return ToNs(now);
}

bool IsSeparator(unsigned char byte) {
    return byte == '\\' || byte == '/';
}

bool IsAsciiLetter(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The components of a system path, the last first (as the walk below takes them from the back).
void PushComponentsReversed(std::string_view path, std::vector<std::string>& pending) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > begin) pending.emplace_back(path.substr(begin, end - begin));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

struct RealPlace {
    std::string path; // absolute, without links; what does not exist yet as written
    PathRefusal refusal = PathRefusal::None;
};

// The real place that `pending` (components, the next one at the back) names from the absolute folder `start`:
// each component one step from the folder reached so far, a link replaced by its target (a dangling one too: its
// target is where a file would be made), a ".." taking the real path back. What does not exist, and anything
// below a file, is taken as written. Linear in the path and its links' targets: no step looks at the path before
// it, and no more than the kernel's 40 links are followed.
RealPlace FollowLinks(const std::string& start, std::vector<std::string> pending) {
    RealPlace place;
    std::string& real = place.path;
    std::vector<size_t> ends; // the length of `real` before each of its components
    for (size_t at = 0; at < start.size();) {
        const size_t next = std::min(start.find('/', at + 1), start.size());
        if (next > at + 1) {
            ends.push_back(real.size());
            real.append(start, at, next - at);
        }
        at = next;
    }
    Fd folder(OpenFolder(AT_FDCWD, real.empty() ? "/" : real.c_str()));
    bool asWritten = folder.Get() < 0;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (!ends.empty()) {
                real.resize(ends.back());
                ends.pop_back();
            }
            if (!asWritten) {
                folder.Reset(OpenFolder(folder.Get(), ".."));
                asWritten = folder.Get() < 0;
            }
            continue;
        }
        if (name.size() > NAME_MAX) return {{}, PathRefusal::TooLong};
        ends.push_back(real.size());
        real += '/';
        real += name;
        if (real.size() >= PATH_MAX) return {{}, PathRefusal::TooLong};
        if (asWritten) continue;
        struct stat info {};
        if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            asWritten = true;
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMaxLinks) return {{}, PathRefusal::LinkLoop};
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(folder.Get(), name.c_str(), target.data(), target.size());
            if (length >= PATH_MAX) return {{}, PathRefusal::TooLong};
            if (length <= 0) {
                asWritten = true;
                continue;
            }
            target.resize(static_cast<size_t>(length));
            real.resize(ends.back()); // the link gives way to its target
            ends.pop_back();
            if (target[0] == '/') {
                real.clear();
                ends.clear();
                folder.Reset(OpenFolder(AT_FDCWD, "/"));
            }
            PushComponentsReversed(target, pending);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            folder.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            asWritten = folder.Get() < 0;
            continue;
        }
        asWritten = true; // a file: nothing lies below it
    }
    if (real.empty()) real = "/";
    return place;
}

RealPlace RealPlaceOf(const fs::path& path) {
    std::vector<std::string> pending;
    std::error_code ec;
    PushComponentsReversed(fs::absolute(path, ec).native(), pending);
    return FollowLinks("/", std::move(pending));
}

bool LiesIn(const std::string& real, const std::string& folder) {
    if (folder == "/") return true;
    return real.compare(0, folder.size(), folder) == 0 && (real.size() == folder.size() || real[folder.size()] == '/');
}

// Whether the system can open a path of these names below `base`.
bool FitsTheSystem(const fs::path& base, const std::vector<std::string>& names) {
    size_t length = base.native().size();
    for (const std::string& name : names) {
        if (name.size() > NAME_MAX) return false;
        length += 1 + name.size();
    }
    return length < PATH_MAX;
}

} // namespace

GamePathParts SplitGamePath(std::string_view gamePath, LeadByteRule rule) {
    GamePathParts parts;
    if (gamePath.size() >= 2 && IsAsciiLetter(static_cast<unsigned char>(gamePath[0])) && gamePath[1] == ':') {
        parts.driveLetter = true;
    }
    parts.rooted = !gamePath.empty() && IsSeparator(static_cast<unsigned char>(gamePath[0]));
    std::string current;
    int byteClass = SingleByte;
    for (char c : gamePath) {
        unsigned char byte = static_cast<unsigned char>(c);
        byteClass = NextByteClass(byteClass, byte, rule);
        parts.endsWithSeparator = byteClass == SingleByte && IsSeparator(byte);
        if (parts.endsWithSeparator) {
            if (!current.empty()) parts.components.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.components.push_back(std::move(current));
    return parts;
}

std::string JoinGamePath(const GamePathParts& parts) {
    std::string text;
    for (const std::string& component : parts.components) {
        if (!text.empty()) text += '/';
        text += component;
    }
    if (parts.endsWithSeparator && !text.empty()) text += '/';
    return text;
}

std::string GameNameToUtf8(std::string_view bytes, CodePage codePage) {
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
    std::string utf8;
    if (TryCodePageToUtf8(bytes, codePage, utf8)) return utf8;
    return std::string(bytes);
}

std::string SystemNameToGameText(std::string_view name, CodePage codePage) {
    for (size_t i = 0; i < name.size();) {
        char32_t codePoint = 0;
        const size_t length = DecodeUtf8At(name, i, codePoint);
        if (length == 0) return std::string(name);
        i += length;
    }
    return Utf8ToCodePage(name, codePage, nullptr, '?');
}

bool RefusedByItsText(PathRefusal refusal) {
    switch (refusal) {
    case PathRefusal::Empty:
    case PathRefusal::Absolute:
    case PathRefusal::DriveLetter:
    case PathRefusal::ParentComponent:
    case PathRefusal::ControlByte:
        return true;
    default:
        return false;
    }
}

std::string PathRefusalReason(PathRefusal refusal) {
    switch (refusal) {
    case PathRefusal::LinkEscape:
        return "the path leads out of the game folder through a link";
    case PathRefusal::LinkLoop:
        return std::strerror(ELOOP);
    case PathRefusal::TooLong:
        return std::strerror(ENAMETOOLONG);
    default:
        return {};
    }
}

bool HoldsControlByte(std::string_view gamePath) {
    for (char c : gamePath)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

bool StaysInsideFolder(const fs::path& path, const fs::path& folder) {
    const RealPlace real = RealPlaceOf(path);
    const RealPlace realFolder = RealPlaceOf(folder);
    return real.refusal == PathRefusal::None && realFolder.refusal == PathRefusal::None &&
           LiesIn(real.path, realFolder.path);
}

int FollowLinksOf(const fs::path& path, fs::path& real) {
    RealPlace place = RealPlaceOf(path);
    switch (place.refusal) {
    case PathRefusal::None:
        real = std::move(place.path);
        return 0;
    case PathRefusal::LinkLoop:
        return ELOOP;
    default:
        return ENAMETOOLONG;
    }
}

bool CreateFolders(const fs::path& folder) {
    std::vector<std::string> pending;
    PushComponentsReversed(folder.native(), pending);
    Fd at(OpenFolder(AT_FDCWD, folder.is_absolute() ? "/" : "."));
    while (at.Get() >= 0 && !pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        int next = OpenFolder(at.Get(), name.c_str());
        if (next < 0 && errno == ENOENT && (::mkdirat(at.Get(), name.c_str(), 0777) == 0 || errno == EEXIST))
            next = OpenFolder(at.Get(), name.c_str());
        at.Reset(next);
    }
    return at.Get() >= 0;
}

size_t PathResolver::FolderKeyHash::operator()(const FolderKeyView& key) const {
    return std::hash<std::string_view>{}(key.name) ^ (size_t{key.parent} * 0x9E3779B97F4A7C15ull);
}

// The folders of one walk, kept open from the deepest one reached: a listing made on the way opens its folder one
// component below the last, not by its whole path again.
class PathResolver::OpenFolders {
public:
    bool Opened() const { return fd_.Get() >= 0; }
    // The folder the walk stands in (`walk.path`), or -1 when it cannot be opened.
    int Reach(const Walk& walk) {
        const size_t depth = walk.names.size();
        if (!Opened() || depth_ > depth) {
            fd_.Reset(OpenFolder(AT_FDCWD, walk.path.c_str()));
            depth_ = depth;
        }
        for (; Opened() && depth_ < depth; ++depth_)
            fd_.Reset(OpenFolder(fd_.Get(), walk.names[depth_].c_str()));
        return fd_.Get();
    }

    // Asks the system about the folder the walk stands in. The first question of a walk goes by the folder's path
    // (a walk that misses once opens nothing); later ones go on from a folder kept open, one component below the
    // last one asked, since a walk that misses at every folder (the archive lookup's) would otherwise have the system
    // walk the whole path again at each.
    bool Stat(const Walk& walk, struct stat& info) {
        if (!Opened() && !asked_) {
            asked_ = true;
            return ::stat(walk.path.c_str(), &info) == 0;
        }
        const int at = Reach(walk);
        return at >= 0 && ::fstat(at, &info) == 0;
    }

private:
    Fd fd_;
    size_t depth_ = 0;
    bool asked_ = false;
};

PathResolver::PathResolver(fs::path base) {
    SetBase(std::move(base));
}

void PathResolver::SetBase(fs::path base) {
    std::error_code ec;
    fs::path absolute = base.empty() ? fs::current_path(ec) : fs::absolute(base, ec);
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path(); // no final '/'
    std::lock_guard lock(mutex_);
    base_ = ec ? base : absolute;
    for (std::string& text : baseTexts_)
        text.clear();
    realBase_.reset();
    StartOverLocked();
}

fs::path PathResolver::Base() const {
    std::lock_guard lock(mutex_);
    return base_;
}

std::string PathResolver::BaseAsGameText() {
    const CodePage codePage = GameCodePage();
    std::lock_guard lock(mutex_);
    std::string& text = baseTexts_[static_cast<int>(codePage)];
    if (text.empty()) {
        for (const fs::path& name : base_.relative_path())
            if (!name.empty()) text += "/" + SystemNameToGameText(name.native(), codePage);
        text += "/";
    }
    return text;
}

std::optional<size_t> PathResolver::BasePrefixLength(std::string_view gamePath) {
    if (gamePath.empty() || !IsSeparator(static_cast<unsigned char>(gamePath[0]))) return 0;
    BaseAsGameText(); // the form of the code page in force, among those a path may begin with
    {
        std::lock_guard lock(mutex_);
        for (const std::string& text : baseTexts_) {
            if (text.empty()) continue;
            const std::string_view folder(text.data(), text.size() - 1); // without its closing '/'
            if (gamePath.substr(0, folder.size()) != folder) continue;
            size_t length = folder.size();
            if (length < gamePath.size() && !IsSeparator(static_cast<unsigned char>(gamePath[length])) &&
                !folder.empty())
                continue; // a longer name that only begins like the base's last one
            while (length < gamePath.size() && IsSeparator(static_cast<unsigned char>(gamePath[length])))
                ++length;
            return length;
        }
    }
    return SameFolderPrefixLength(gamePath);
}

// The text did not name the base: the folders the path names are opened one after the other from the root, and
// the first that is the base itself (the same device and inode) ends the prefix.
std::optional<size_t> PathResolver::SameFolderPrefixLength(std::string_view gamePath) {
    struct stat base {};
    if (::stat(Base().c_str(), &base) != 0) return std::nullopt;
    const auto isBase = [&](int fd) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && info.st_dev == base.st_dev && info.st_ino == base.st_ino;
    };
    const CodePage codePage = GameCodePage();
    const LeadByteRule rule = LeadByteRuleForCodePage(codePage);
    Fd folder(OpenFolder(AT_FDCWD, "/"));
    size_t at = 0;
    while (folder.Get() >= 0) {
        while (at < gamePath.size() && IsSeparator(static_cast<unsigned char>(gamePath[at])))
            ++at;
        if (isBase(folder.Get())) return at;
        if (at == gamePath.size()) break;
        size_t end = at;
        for (int byteClass = SingleByte; end < gamePath.size(); ++end) {
            const unsigned char byte = static_cast<unsigned char>(gamePath[end]);
            byteClass = NextByteClass(byteClass, byte, rule);
            if (byteClass == SingleByte && IsSeparator(byte)) break;
        }
        const std::string component(gamePath.substr(at, end - at));
        at = end;
        if (component == ".") continue;
        if (component == "..") break; // read by the text, a ".." would lead above a folder not yet found
        const std::string name = GameNameToUtf8(component, codePage);
        int next = OpenFolder(folder.Get(), name.c_str());
        if (next < 0 && name != component) next = OpenFolder(folder.Get(), component.c_str());
        folder.Reset(next);
    }
    return std::nullopt;
}

PathResolver::Anchored PathResolver::Anchor(std::string_view gamePath) {
    const std::optional<size_t> prefix = BasePrefixLength(gamePath);
    if (!prefix) return {false, gamePath};
    return {true, gamePath.substr(*prefix)};
}

fs::path PathResolver::ShownPath(std::string_view gamePath) {
    const Anchored anchored = Anchor(gamePath);
    const fs::path start = anchored.inBase ? Base() : fs::path("/");
    if (anchored.rest.empty()) return start;
    return start / GameTextToUtf8(anchored.rest);
}

void PathResolver::Invalidate() {
    std::lock_guard lock(mutex_);
    StartOverLocked();
}

size_t PathResolver::CachedFolderCount() const {
    std::lock_guard lock(mutex_);
    return listings_.size();
}

void PathResolver::StartOverLocked() {
    listings_.clear();
    folderIds_.clear();
    nextFolderId_ = 0;
    ++generation_;
}

PathResolver::FolderRef PathResolver::RootLocked(const std::string& path) {
    if (folderIds_.size() >= kMaxFolderIds) StartOverLocked();
    if (auto it = folderIds_.find(FolderKeyView{kNoParent, path}); it != folderIds_.end())
        return {it->second, generation_};
    folderIds_.emplace(FolderKey{kNoParent, path}, nextFolderId_);
    return {nextFolderId_++, generation_};
}

// The folder the walk has just stepped into, below `folder`.
PathResolver::FolderRef PathResolver::ChildLocked(FolderRef folder, const Walk& walk) {
    if (folder.generation != generation_ || folderIds_.size() >= kMaxFolderIds) return RootLocked(walk.path.native());
    const std::string& name = walk.names.back();
    if (auto it = folderIds_.find(FolderKeyView{folder.id, name}); it != folderIds_.end())
        return {it->second, generation_};
    folderIds_.emplace(FolderKey{folder.id, name}, nextFolderId_);
    return {nextFolderId_++, generation_};
}

std::optional<GamePathParts> PathResolver::ConfineToBase(std::string_view gamePath) {
    return Confine(gamePath, GameCodePage(), nullptr);
}

std::optional<GamePathParts> PathResolver::Confine(std::string_view gamePath, CodePage codePage, PathRefusal* why) {
    PathRefusal ignored = PathRefusal::None;
    PathRefusal& refusal = why ? *why : ignored;
    const Anchored anchored = Anchor(gamePath);
    refusal = PathRefusal::Absolute;
    if (!anchored.inBase) return std::nullopt; // rooted elsewhere
    GamePathParts parts = SplitGamePath(anchored.rest, LeadByteRuleForCodePage(codePage));
    refusal = PathRefusal::DriveLetter;
    if (parts.driveLetter) return std::nullopt;
    refusal = PathRefusal::ParentComponent;
    size_t kept = 0; // the components kept so far, in place
    for (size_t i = 0; i < parts.components.size(); ++i) {
        if (parts.components[i] == ".") continue;
        if (parts.components[i] == "..") {
            if (kept == 0) return std::nullopt; // above the base
            --kept;
            continue;
        }
        if (kept != i) parts.components[kept] = std::move(parts.components[i]);
        ++kept;
    }
    parts.components.resize(kept);
    refusal = PathRefusal::None;
    return parts;
}

std::optional<fs::path> PathResolver::ResolveForReading(std::string_view gamePath) {
    const CodePage codePage = GameCodePage();
    const std::optional<GamePathParts> parts = Confine(gamePath, codePage, nullptr);
    if (!parts) return std::nullopt;
    const std::vector<std::string> names = SystemNames(*parts, codePage);
    if (!FitsTheSystem(Base(), names)) return std::nullopt;
    Walk walk = WalkExisting(*parts, names);
    if (walk.names.size() != names.size()) return std::nullopt;
    return walk.path;
}

WritePath PathResolver::ResolveForWriting(std::string_view gamePath) {
    if (gamePath.empty()) return {{}, PathRefusal::Empty};
    if (HoldsControlByte(gamePath)) return {{}, PathRefusal::ControlByte};
    const CodePage codePage = GameCodePage();
    PathRefusal refusal = PathRefusal::None;
    const std::optional<GamePathParts> parts = Confine(gamePath, codePage, &refusal);
    if (!parts) return {{}, refusal};
    const fs::path base = Base();
    std::vector<std::string> names = SystemNames(*parts, codePage);
    if (!FitsTheSystem(base, names)) return {{}, PathRefusal::TooLong};
    Walk walk = WalkExisting(*parts, names);

    std::optional<std::string> realBase;
    {
        std::lock_guard lock(mutex_);
        realBase = realBase_;
    }
    if (!realBase) {
        RealPlace place = RealPlaceOf(base);
        realBase = place.refusal == PathRefusal::None ? place.path : base.native();
        std::lock_guard lock(mutex_);
        if (base_ == base) realBase_ = realBase;
    }
    // From the real base: the names found on disk, then the rest as given.
    std::vector<std::string> pending;
    pending.reserve(names.size());
    for (size_t i = names.size(); i-- > 0;)
        pending.push_back(i < walk.names.size() ? std::move(walk.names[i]) : std::move(names[i]));
    const RealPlace place = FollowLinks(*realBase, std::move(pending));
    if (place.refusal != PathRefusal::None) return {{}, place.refusal};
    if (!LiesIn(place.path, *realBase)) return {{}, PathRefusal::LinkEscape};
    return {place.path, PathRefusal::None};
}

fs::path PathResolver::ResolveForCreating(std::string_view gamePath) {
    return ResolveForWriting(gamePath).path;
}

std::vector<std::string> PathResolver::SystemNames(const GamePathParts& parts, CodePage codePage) {
    std::vector<std::string> names;
    names.reserve(parts.components.size());
    for (const std::string& component : parts.components)
        names.push_back(GameNameToUtf8(component, codePage));
    return names;
}

PathResolver::Walk PathResolver::StartWalk(size_t depth, FolderRef& folder) {
    Walk walk{Base(), {}};
    walk.names.reserve(depth);
    std::lock_guard lock(mutex_);
    folder = RootLocked(walk.path.native());
    return walk;
}

bool PathResolver::VisitBesideFolders(const GamePathParts& parts, std::string_view suffix,
                                      const std::function<bool(size_t, const fs::path&)>& visit) {
    const CodePage codePage = GameCodePage();
    const std::vector<std::string> names = SystemNames(parts, codePage);
    if (!FitsTheSystem(Base(), names)) return false;
    // The file name at the end is no folder, unless a separator closes the path.
    const size_t folders = parts.endsWithSeparator ? names.size() : (names.empty() ? 0 : names.size() - 1);
    FolderRef folder;
    Walk walk = StartWalk(names.size(), folder);
    OpenFolders open;
    for (size_t i = 0; i < folders; ++i) {
        // Looked up in the listing that the step below then uses: one listing per folder of the path.
        const std::string beside = parts.components[i] + std::string(suffix);
        if (std::optional<std::string> found =
                FindInFolder(folder, walk, open, GameNameToUtf8(beside, codePage), beside)) {
            if (visit(i + 1, walk.path / *found)) return true;
        }
        // A folder that is not there holds no folder further down, nor a file beside one.
        if (!Step(folder, walk, open, names[i], parts.components[i], true)) return false;
    }
    return false;
}

PathResolver::Walk PathResolver::WalkExisting(const GamePathParts& parts, const std::vector<std::string>& names) {
    FolderRef folder;
    Walk walk = StartWalk(names.size(), folder);
    OpenFolders open;
    for (size_t i = 0; i < names.size(); ++i)
        if (!Step(folder, walk, open, names[i], parts.components[i], i + 1 < names.size())) break;
    return walk;
}

std::optional<std::string> PathResolver::Find(const Listing& listing, const std::string& name,
                                              const std::string& folded) {
    if (!listing.ambiguous.empty() && listing.ambiguous.count(name)) return name; // exact match first
    auto it = listing.byFolded.find(folded);
    if (it == listing.byFolded.end()) return std::nullopt;
    return it->second;
}

bool PathResolver::Step(FolderRef& folder, Walk& walk, OpenFolders& open, const std::string& name,
                        const std::string& alternative, bool descend) {
    std::optional<std::string> found = FindInFolder(folder, walk, open, name, alternative);
    if (!found) return false;
    walk.path /= *found;
    walk.names.push_back(std::move(*found));
    if (descend) {
        std::lock_guard lock(mutex_);
        folder = ChildLocked(folder, walk);
    }
    return true;
}

std::optional<std::string> PathResolver::FindInFolder(FolderRef& folder, const Walk& walk, OpenFolders& open,
                                                      const std::string& name, const std::string& alternative) {
    const std::string folded = FoldNameCase(name);
    const bool hasAlternative = alternative != name;
    const std::string alternativeFolded = hasAlternative ? FoldNameCase(alternative) : std::string();
    const auto findEither = [&](const Listing& listing) {
        std::optional<std::string> found = Find(listing, name, folded);
        if (!found && hasAlternative) found = Find(listing, alternative, alternativeFolded);
        return found;
    };
    bool cached = false;
    Listing old;
    {
        std::lock_guard lock(mutex_);
        auto it = folder.generation == generation_ ? listings_.find(folder.id) : listings_.end();
        if (it != listings_.end()) {
            if (std::optional<std::string> found = findEither(it->second)) return found;
            cached = true;
            old.modifiedNs = it->second.modifiedNs;
            old.inode = it->second.inode;
            old.settled = it->second.settled;
        }
    }

    // A miss: trust it only when the folder is unchanged since a settled listing.
    struct stat info {};
    const bool found = open.Stat(walk, info);
    if (!found || !S_ISDIR(info.st_mode)) {
        std::lock_guard lock(mutex_);
        if (folder.generation == generation_) listings_.erase(folder.id);
        return std::nullopt;
    }
    if (cached && old.settled && old.modifiedNs == ToNs(info.st_mtim) && old.inode == info.st_ino) return std::nullopt;

    Listing listing;
    listing.modifiedNs = ToNs(info.st_mtim);
    listing.inode = info.st_ino;
    listing.settled = WallClockNs() - listing.modifiedNs > PathResolver::kSettleNs;
    const int at = open.Reach(walk);
    const int fd = at < 0 ? -1 : ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    while (dirent* entry = readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        std::string entryFolded = FoldNameCase(entryName);
        auto [it, inserted] = listing.byFolded.try_emplace(std::move(entryFolded), entryName);
        if (!inserted) {
            // Two names that differ only in case: an exact match picks either; otherwise the smaller one.
            listing.ambiguous.insert(it->second);
            listing.ambiguous.insert(entryName);
            if (entryName < it->second) it->second = entryName;
        }
    }
    closedir(dir);

    std::optional<std::string> result = findEither(listing);
    std::lock_guard lock(mutex_);
    if (folder.generation != generation_) folder = RootLocked(walk.path.native());
    if (listings_.size() >= kMaxCachedFolders && !listings_.count(folder.id)) {
        StartOverLocked();
        folder = RootLocked(walk.path.native());
    }
    listings_[folder.id] = std::move(listing);
    return result;
}

} // namespace tarn
