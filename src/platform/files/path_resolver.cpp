// The path resolver: game-path splitting, case-insensitive component matching with a folder cache, confinement.
#include "platform/files/path_resolver.h"

#include "platform/files/name_folding.h"
#include "platform/text/utf8.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <system_error>
#include <utility>

namespace tarn {

namespace fs = std::filesystem;

namespace {

// Beyond this many cached folders the cache starts over; a game's folders fit well below it.
constexpr size_t kMaxCachedFolders = 512;

// Symbolic links followed at most while checking confinement (as the kernel's own limit).
constexpr int kMaxLinkDepth = 40;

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

// The real location of `path`: every symbolic link on it followed, dangling ones included (their target
// is where a write would land), and what does not exist yet taken as written.
std::optional<fs::path> RealLocation(const fs::path& path, int depth) {
    if (depth > kMaxLinkDepth) return std::nullopt;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (!ec && fs::exists(status)) {
        fs::path real = fs::canonical(path, ec);
        if (!ec) return real;
        if (!fs::is_symlink(status)) return std::nullopt;
        fs::path target = fs::read_symlink(path, ec); // a dangling link (or a link chain that ends in one)
        if (ec) return std::nullopt;
        return RealLocation(target.is_absolute() ? target : path.parent_path() / target, depth + 1);
    }
    fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) return path.lexically_normal();
    std::optional<fs::path> realParent = RealLocation(parent, depth);
    if (!realParent) return std::nullopt;
    return (*realParent / path.filename()).lexically_normal();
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

bool StaysInsideFolder(const fs::path& path, const fs::path& folder) {
    std::optional<fs::path> real = RealLocation(fs::absolute(path), 0);
    std::optional<fs::path> realFolder = RealLocation(fs::absolute(folder), 0);
    if (!real || !realFolder) return false;
    auto it = real->begin();
    for (const fs::path& part : *realFolder) {
        if (part.empty()) continue; // the empty last element of a folder path ending in '/'
        if (it == real->end() || *it != part) return false;
        ++it;
    }
    return true;
}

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
    cache_.clear();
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
    std::lock_guard lock(mutex_);
    for (const std::string& text : baseTexts_) {
        if (text.empty()) continue;
        const std::string_view folder(text.data(), text.size() - 1); // without its closing '/'
        if (gamePath.substr(0, folder.size()) != folder) continue;
        size_t length = folder.size();
        if (length < gamePath.size() && !IsSeparator(static_cast<unsigned char>(gamePath[length])) && !folder.empty())
            continue; // a longer name that only begins like the base's last one
        while (length < gamePath.size() && IsSeparator(static_cast<unsigned char>(gamePath[length])))
            ++length;
        return length;
    }
    return std::nullopt;
}

PathResolver::Anchored PathResolver::Anchor(std::string_view gamePath) {
    const std::optional<size_t> prefix = BasePrefixLength(gamePath);
    if (!prefix) return {fs::path("/"), gamePath};
    return {Base(), gamePath.substr(*prefix)};
}

fs::path PathResolver::ShownPath(std::string_view gamePath) {
    const Anchored anchored = Anchor(gamePath);
    if (anchored.rest.empty()) return anchored.start;
    return anchored.start / GameTextToUtf8(anchored.rest);
}

void PathResolver::Invalidate() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

size_t PathResolver::CachedFolderCount() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

std::optional<GamePathParts> PathResolver::ConfineToBase(std::string_view gamePath) {
    return Confine(gamePath, GameCodePage());
}

std::optional<GamePathParts> PathResolver::Confine(std::string_view gamePath, CodePage codePage) {
    const std::optional<size_t> prefix = BasePrefixLength(gamePath);
    if (!prefix) return std::nullopt; // rooted elsewhere
    GamePathParts parts = SplitGamePath(gamePath.substr(*prefix), LeadByteRuleForCodePage(codePage));
    if (parts.driveLetter) return std::nullopt;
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
    return parts;
}

std::optional<fs::path> PathResolver::ResolveForReading(std::string_view gamePath) {
    const CodePage codePage = GameCodePage();
    const std::optional<GamePathParts> parts = Confine(gamePath, codePage);
    if (!parts) return std::nullopt;
    Walk walk = WalkExisting(*parts, Base(), codePage);
    if (walk.matched != parts->components.size()) return std::nullopt;
    return walk.path;
}

fs::path PathResolver::ResolveForCreating(std::string_view gamePath) {
    CodePage codePage = GameCodePage();
    const Anchored anchored = Anchor(gamePath);
    GamePathParts parts = SplitGamePath(anchored.rest, LeadByteRuleForCodePage(codePage));
    Walk walk = WalkExisting(parts, anchored.start, codePage);
    for (size_t i = walk.matched; i < parts.components.size(); ++i) {
        walk.path /= GameNameToUtf8(parts.components[i], codePage);
    }
    return walk.path;
}

WritePath PathResolver::ResolveForWriting(std::string_view gamePath) {
    GamePathParts parts = SplitGamePath(gamePath, LeadByteRuleForCodePage(GameCodePage()));
    if (parts.driveLetter) return {{}, PathRefusal::DriveLetter};
    if (parts.rooted) return {{}, PathRefusal::Absolute};
    if (parts.components.empty()) return {{}, PathRefusal::Empty};
    for (const std::string& component : parts.components) {
        if (component == "..") return {{}, PathRefusal::ParentComponent};
    }
    fs::path path = ResolveForCreating(gamePath);
    if (!StaysInsideFolder(path, Base())) return {{}, PathRefusal::LinkEscape};
    return {path, PathRefusal::None};
}

WritePath PathResolver::CheckScriptPath(std::string_view gamePath, bool toCreate) {
    if (toCreate) {
        for (char c : gamePath) {
            if (static_cast<unsigned char>(c) < 0x20) return {{}, PathRefusal::ControlByte};
        }
    }
    return ResolveForWriting(gamePath);
}

PathResolver::Walk PathResolver::WalkExisting(const GamePathParts& parts, const fs::path& start, CodePage codePage) {
    Walk walk{start, 0};
    for (const std::string& component : parts.components) {
        std::string name = GameNameToUtf8(component, codePage);
        if (name == "." || name == "..") {
            if (name == "..") walk.path /= name;
            ++walk.matched;
            continue;
        }
        std::optional<std::string> actual = Lookup(walk.path, name, component);
        if (!actual) break;
        walk.path /= *actual;
        ++walk.matched;
    }
    return walk;
}

std::optional<std::string> PathResolver::Find(const Listing& listing, const std::string& name,
                                              const std::string& folded) {
    if (!listing.ambiguous.empty() && listing.ambiguous.count(name)) return name; // exact match first
    auto it = listing.byFolded.find(folded);
    if (it == listing.byFolded.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> PathResolver::Lookup(const fs::path& folder, const std::string& name,
                                                const std::string& alternative) {
    const std::string& key = folder.native();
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
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            if (auto found = findEither(it->second)) return found;
            cached = true;
            old.modifiedNs = it->second.modifiedNs;
            old.inode = it->second.inode;
            old.settled = it->second.settled;
        }
    }

    // A miss: trust it only when the folder is unchanged since a settled listing.
    struct stat info {};
    if (stat(key.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::lock_guard lock(mutex_);
        cache_.erase(key);
        return std::nullopt;
    }
    if (cached && old.settled && old.modifiedNs == ToNs(info.st_mtim) && old.inode == info.st_ino) {
        return std::nullopt;
    }

    Listing listing;
    listing.modifiedNs = ToNs(info.st_mtim);
    listing.inode = info.st_ino;
    listing.settled = WallClockNs() - listing.modifiedNs > PathResolver::kSettleNs;
    DIR* dir = opendir(key.c_str());
    if (!dir) return std::nullopt;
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

    std::optional<std::string> found = findEither(listing);
    std::lock_guard lock(mutex_);
    if (cache_.size() >= kMaxCachedFolders && !cache_.count(key)) cache_.clear();
    cache_[key] = std::move(listing);
    return found;
}

} // namespace tarn
