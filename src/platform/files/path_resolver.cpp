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

// Links the system follows at most in one resolution: the written name's own chain stops where the system would stop
// it (for a whole path, see PathRefusal).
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
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::function<void(size_t)>& BetweenWriteStepsHook() {
    static std::function<void(size_t)> hook;
    return hook;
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
    case PathRefusal::NamesFolder:
        return true;
    default:
        return false;
    }
}

std::string PathRefusalReason(PathRefusal refusal, int error) {
    switch (refusal) {
    case PathRefusal::LinkEscape:
        return "the path leads out of the game folder through a link";
    case PathRefusal::LinkLoop:
        return std::strerror(ELOOP);
    case PathRefusal::TooLong:
        return std::strerror(ENAMETOOLONG);
    case PathRefusal::Unresolved:
        return std::strerror(error ? error : ENOENT);
    default:
        return {};
    }
}

bool HoldsControlByte(std::string_view gamePath) {
    for (char c : gamePath)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

std::filesystem::path WritePlace::RealPath() const {
    const fs::path folderPath = folder.RealPath();
    return name.empty() ? folderPath : folderPath / name;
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
            fd_.Reset(OpenFolderAt(AT_FDCWD, walk.path.c_str()));
            depth_ = depth;
        }
        for (; Opened() && depth_ < depth; ++depth_)
            fd_.Reset(OpenFolderAt(fd_.Get(), walk.names[depth_].c_str()));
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

PathResolver::PathResolver(HeldFolder base) {
    SetBase(base.RealPath());
    auto hold = std::make_shared<BaseHold>();
    if (const std::optional<FileIdentity> identity = IdentityOf(base.Fd()))
        hold->identity = *identity;
    else
        hold->error = base ? errno : EBADF;
    hold->folder = std::move(base);
    std::lock_guard lock(mutex_);
    held_ = std::move(hold);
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
    held_.reset();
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
    Fd folder(OpenFolderAt(AT_FDCWD, "/"));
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
        int next = OpenFolderAt(folder.Get(), name.c_str());
        if (next < 0 && name != component) next = OpenFolderAt(folder.Get(), component.c_str());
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
    identities_.clear();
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

std::shared_ptr<const PathResolver::BaseHold> PathResolver::HeldBase() {
    {
        std::lock_guard lock(mutex_);
        if (held_) return held_;
    }
    const fs::path base = Base();
    auto hold = std::make_shared<BaseHold>();
    hold->folder = HeldFolder::Open(base, &hold->error);
    if (hold->folder) {
        if (const std::optional<FileIdentity> identity = IdentityOf(hold->folder.Fd()))
            hold->identity = *identity;
        else
            hold->error = errno;
    }
    std::lock_guard lock(mutex_);
    if (!held_ && base_ == base) held_ = hold;
    return hold;
}

namespace {

// The refusal for what the system answered to a step of a write's walk.
void RefuseFor(int error, WritePlace& place) {
    place.folder = HeldFolder();
    place.refusal = error == ELOOP          ? PathRefusal::LinkLoop
                    : error == ENAMETOOLONG ? PathRefusal::TooLong
                    : error == EXDEV        ? PathRefusal::LinkEscape
                                            : PathRefusal::Unresolved;
    place.error = error;
}

// Whether `next` (a folder the system reached through a link) lies inside; otherwise it is closed and the place
// refused.
bool KeepIfWithin(int next, InsideFolders& inside, WritePlace& place) {
    if (const int within = inside.Check(next); within != 0) {
        ::close(next);
        RefuseFor(within, place);
        return false;
    }
    return true;
}

} // namespace

// Each component is opened without following a link: a real folder reached from a folder inside the base is inside
// it (a mount point too, as ".." leads back from it). Only a step through a link, which the system then resolves
// wherever it leads, needs the check of the folder it reached; the check walks that folder's ".." chain by identity
// up to the base or to a folder an earlier climb of this check passed and still holds (InsideFolders), so that a path
// through many links into one place climbs it once, not up to the base at each link; links into separate branches
// climb each branch. Decided over openat2's RESOLVE_BENEATH: the walk needs no kernel feature, it allows a link that
// leaves the base and comes back (an absolute link into it, which RESOLVE_BENEATH refuses), and its cost falls only on
// steps through links.
void PathResolver::HoldFolders(const BaseHold& base, const std::vector<std::string>& names, size_t count, bool make,
                               InsideFolders& inside, WritePlace& place) {
    // The folder reached so far, and its path for messages as text: a path object made at each step would cost the
    // whole path again at each.
    Fd held(::fcntl(base.folder.Fd(), F_DUPFD_CLOEXEC, 0));
    if (held.Get() < 0) return RefuseFor(errno, place);
    std::string shown = base.folder.Shown().native();
    for (size_t i = 0; i < count; ++i) {
        const int at = held.Get();
        const std::string& name = names[i];
        shown += '/';
        shown += name;
        int next = OpenFolderAt(at, name.c_str(), O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return RefuseFor(errno, place);
            next = OpenFolderAt(at, name.c_str(), O_NOFOLLOW);
        }
        if (next < 0) {
            const int error = errno;
            struct stat info {};
            if (error != ENOTDIR) return RefuseFor(error, place);
            if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return RefuseFor(errno, place);
            if (!S_ISLNK(info.st_mode)) return RefuseFor(ENOTDIR, place); // a file in the way
            // A link: where the system takes it, if that is inside.
            next = OpenFolderAt(at, name.c_str());
            if (next < 0) return RefuseFor(errno, place);
            if (!KeepIfWithin(next, inside, place)) return;
        }
        held.Reset(next);
        if (BetweenWriteStepsHook()) BetweenWriteStepsHook()(i + 1);
    }
    place.folder = HeldFolder(held.Release(), std::move(shown));
}

WritePlace PathResolver::Place(std::string_view gamePath, WriteOptions options, bool forFolder) {
    WritePlace place;
    if (gamePath.empty() && !forFolder) {
        place.refusal = PathRefusal::Empty;
        return place;
    }
    if (HoldsControlByte(gamePath)) {
        place.refusal = PathRefusal::ControlByte;
        return place;
    }
    const CodePage codePage = GameCodePage();
    const std::optional<GamePathParts> parts = Confine(gamePath, codePage, &place.refusal);
    if (!parts) return place;
    if (!forFolder && (parts->components.empty() || (parts->endsWithSeparator && !options.folderToMake))) {
        place.refusal = PathRefusal::NamesFolder;
        return place;
    }
    std::vector<std::string> names = SystemNames(*parts, codePage);
    if (!FitsTheSystem(Base(), names)) {
        place.refusal = PathRefusal::TooLong;
        return place;
    }
    // The names found on disk, whatever their case; the rest as given.
    Walk walk = WalkExisting(*parts, names);
    for (size_t i = 0; i < walk.names.size(); ++i)
        names[i] = std::move(walk.names[i]);
    const std::shared_ptr<const BaseHold> base = HeldBase();
    if (!base->folder) {
        RefuseFor(base->error, place);
        return place;
    }
    const size_t folders = forFolder ? names.size() : names.size() - 1;
    InsideFolders inside(base->identity);
    HoldFolders(*base, names, folders, options.makeFolders, inside, place);
    if (!place || forFolder) return place;
    place.name = std::move(names.back());
    if (!options.followLastLink || options.folderToMake) return place;
    // The file's own name may be a link: the file is written where it leads, as opening the name for writing would
    // (the system makes the file a dangling link names), and the link stays.
    if (const int error = FollowLastLinks(place.folder, place.name, [&](int next) { return inside.Check(next); }))
        RefuseFor(error, place);
    return place;
}

int FollowLastLinks(HeldFolder& folder, std::string& name, const std::function<int(int fd)>& check) {
    std::string target(PATH_MAX, '\0');
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) return 0;
        if (links == kMaxLinks) return ELOOP;
        target.resize(PATH_MAX);
        const ssize_t length = ::readlinkat(folder.Fd(), name.c_str(), target.data(), target.size());
        if (length <= 0 || length >= PATH_MAX) return length <= 0 ? errno : ENAMETOOLONG;
        target.resize(static_cast<size_t>(length));
        // The system makes the last component in the folder that the rest leads to.
        const size_t slash = target.rfind('/');
        std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
        if (last.empty() || last == "." || last == "..") return EISDIR;
        const std::string way = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        const int next = OpenFolderAt(target[0] == '/' ? AT_FDCWD : folder.Fd(), way.c_str());
        if (next < 0) return errno;
        if (const int refused = check(next); refused != 0) {
            ::close(next);
            return refused;
        }
        folder = HeldFolder(next, folder.Shown() / way); // an absolute `way` replaces the whole
        name = std::move(last);
    }
}

void SetBetweenWriteStepsHookForTest(std::function<void(size_t held)> hook) {
    BetweenWriteStepsHook() = std::move(hook);
}

WritePlace PathResolver::PlaceForWriting(std::string_view gamePath, WriteOptions options) {
    return Place(gamePath, options, false);
}

WritePlace PathResolver::FolderForWriting(std::string_view gamePath, bool makeFolders) {
    return Place(gamePath, {.makeFolders = makeFolders}, true);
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
    FileIdentity known;
    int64_t knownModifiedNs = 0;
    bool knownSettled = false;
    {
        std::lock_guard lock(mutex_);
        const auto id = folder.generation == generation_ ? identities_.find(folder.id) : identities_.end();
        const auto it = id != identities_.end() ? listings_.find(id->second) : listings_.end();
        if (it != listings_.end()) {
            if (std::optional<std::string> found = findEither(it->second)) return found;
            cached = true;
            known = id->second;
            knownModifiedNs = it->second.modifiedNs;
            knownSettled = it->second.settled;
        }
    }

    // A miss: trust it only when the folder is unchanged since a settled listing.
    struct stat info {};
    const bool found = open.Stat(walk, info);
    if (!found || !S_ISDIR(info.st_mode)) {
        std::lock_guard lock(mutex_);
        if (folder.generation == generation_) identities_.erase(folder.id);
        return std::nullopt;
    }
    const FileIdentity identity{info.st_dev, info.st_ino};
    const int64_t modifiedNs = ToNs(info.st_mtim);
    if (cached && known == identity && knownSettled && knownModifiedNs == modifiedNs) return std::nullopt;
    if (!cached || !(known == identity)) {
        // The same folder reached by another name (a link to it, or to a folder above it): listed once, as long as it
        // has not changed since. A name found there is trusted as any cached name is; a miss only when settled.
        std::lock_guard lock(mutex_);
        const auto it = folder.generation == generation_ ? listings_.find(identity) : listings_.end();
        if (it != listings_.end() && it->second.modifiedNs == modifiedNs) {
            identities_[folder.id] = identity;
            if (std::optional<std::string> hit = findEither(it->second)) return hit;
            if (it->second.settled) return std::nullopt;
        }
    }

    Listing listing;
    listing.modifiedNs = modifiedNs;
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
    if (listings_.size() >= kMaxCachedFolders && !listings_.count(identity)) {
        StartOverLocked();
        folder = RootLocked(walk.path.native());
    }
    identities_[folder.id] = identity;
    listings_[identity] = std::move(listing);
    return result;
}

} // namespace tarn
