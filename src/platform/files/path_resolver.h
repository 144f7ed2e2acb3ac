// Game paths (code-page bytes with '\' separators, written for a case-insensitive file system) to real paths.
#pragma once

#include "platform/files/held_folder.h"
#include "platform/text/code_page.h"
#include "platform/text/lead_byte.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarn {

// A game path cut at its separators. '\' and '/' both separate, except a 0x5C that is the trail byte of
// a double-byte character under the lead-byte rule. Empty components (doubled separators) are dropped.
struct GamePathParts {
    std::vector<std::string> components; // code-page bytes
    bool rooted = false;                 // began with a separator
    bool driveLetter = false;            // began with a letter and ':'
    bool endsWithSeparator = false;      // the last component names a folder
};
GamePathParts SplitGamePath(std::string_view gamePath, LeadByteRule rule);

// The components joined by "/", with a closing "/" when the path ended in a separator.
std::string JoinGamePath(const GamePathParts& parts);

// The file-system name of one component: UTF-8 converted from the code page, or the raw bytes when
// they are not valid in it.
std::string GameNameToUtf8(std::string_view bytes, CodePage codePage);

// A folder name of the system (UTF-8) as game text: converted to the code page, '?' for each character
// the code page cannot hold; a name that is not UTF-8 keeps its bytes.
std::string SystemNameToGameText(std::string_view name, CodePage codePage);

// Why a path was refused for writing. Empty, Absolute, DriveLetter, ParentComponent, ControlByte and NamesFolder follow
// from the path's text; the others from what lies on disk (LinkEscape, LinkLoop, Unresolved) or from the system's
// limits (TooLong).
//
// The link limit is the system's 40 for each component, not for the whole path: a write's folders are opened one
// component at a time, so the system counts the links of one component (a chain, and the links their texts pass),
// and the written name's own links are followed as it would follow them. A path may so pass more links in all than
// one open of its whole text would: each is checked inside on its own and takes a component of the path, so the
// path's length (PATH_MAX) bounds their number. Each one's check climbs from where it leads, at most as many folders
// as a path the system takes can name (see PathResolver for what a check costs). Loops are what the limit is for, and
// a loop at one component still ends there.
enum class PathRefusal {
    None,
    Empty,
    Absolute,        // rooted, and not in the base
    DriveLetter,     // "C:..."
    ParentComponent, // a ".." above the base
    LinkEscape,      // a symbolic link on the way leads out of the base
    LinkLoop,        // more links at one component than the system follows (see above)
    TooLong,         // the real path past PATH_MAX, or a name past NAME_MAX
    ControlByte,     // a byte below 0x20 in the name
    NamesFolder,     // the path names a folder (the base itself, or a name closed by a separator), not a file
    Unresolved,      // the system cannot resolve the folder the file lies in (a missing folder, a file in the way)
};

// Whether the refusal follows from the path's text alone (a place outside the base, or a name no file may have).
bool RefusedByItsText(PathRefusal refusal);

// The reason of a refusal that does not follow from the text, for reports: "the path leads out of the game folder
// through a link", or the system's own text (ELOOP, ENAMETOOLONG, EISDIR for a folder, `error` for Unresolved). Empty
// for the others.
std::string PathRefusalReason(PathRefusal refusal, int error = 0);

// Whether a name holds a byte below 0x20, which no file a game writes may have in its name.
bool HoldsControlByte(std::string_view gamePath);

// Where a write lands: a folder held open that lies inside the base (checked by identity, on the folder held), and
// the file's name in it. The file is made, replaced and removed relative to the folder's descriptor, so a link
// swapped on the way after the check cannot lead the write elsewhere.
struct WritePlace {
    HeldFolder folder;
    std::string name; // empty for a place that is a folder (FolderForWriting)
    PathRefusal refusal = PathRefusal::None;
    int error = 0; // the system's errno, for Unresolved
    explicit operator bool() const { return refusal == PathRefusal::None; }
    std::string Reason() const { return PathRefusalReason(refusal, error); }
    // Where it is, for messages and for what the desktop opens: the folder as the system names it, and the name.
    std::filesystem::path RealPath() const;
};

// Follows the links that stand at `name` in the folder held as `folder` as the system follows them when it opens the
// name to write: each link's text is resolved by the system from the folder the link lies in, up to its last component,
// which names the file in the folder reached (a dangling link names the file the system would make). On return
// `folder` and `name` are where the file lies or would be made, and `name` is no link. `check` is asked of each folder
// a link leads to (its descriptor) and answers 0 to go on, or the errno to stop with. 0, or the errno of what stopped
// it: ELOOP past the system's 40 links, EISDIR for a link that names a folder, the system's errno of a step. Nothing
// here needs /proc.
int FollowLastLinks(HeldFolder& folder, std::string& name, const std::function<int(int fd)>& check);

// Test hook (empty restores the real behaviour): runs in a write's check each time one more folder of its path is
// held, given how many are held so far.
void SetBetweenWriteStepsHookForTest(std::function<void(size_t held)> hook);

// Resolves game paths against a base folder (the game folder); never changes the current directory.
// Each component is matched without regard to case (see FoldNameCase), through a small cache of folder
// listings. Names are converted with the game's code page (GameCodePage) at each call; a name that
// matches nothing so converted is looked up by its own bytes (a name the code page cannot hold, kept as
// the system gave it).
//
// One rule for reads and writes: a game path names a place inside the base by its text (ConfineToBase). A read
// then follows the symbolic links on the way as the system does. A write lands where the system resolves that place:
// the folder it writes in is opened one component at a time from the base, held open, and each folder reached through
// a link is checked to lie inside the base by identity (InsideFolders); no model of links decides where it goes. A
// check costs a few steps per component of the path and per link followed, each folder listed once however it is
// reached, plus, for each link, the climb from the folder it leads to up to the first folder the check holds as
// inside (the base, or a folder an earlier climb passed). Links into one place climb it once; links into separate
// branches climb each branch, so the cost is not bounded by the path's length: 100 links into separate branches 400
// deep cost over 40,000 steps for a path of some 200 bytes (at most the number of links times the deepest folder a
// path can name). A path longer than the system takes is refused before any folder is looked at.
//
// The base and the folders above it are the system's: a rooted game path starts at the base when it begins with
// the base as game text (BaseAsGameText, what `GameFolder` holds), or when a folder it names on the way is the
// base itself (the same folder reached through a link, or spelled with doubled separators).
//
// Thread safety: every member may be called from any thread (the download worker resolves paths while
// the game thread does). The base and the folder cache are the only shared state; both sit behind one
// mutex, and folders are listed outside it.
class PathResolver {
public:
    // A listing taken at least this long after the folder last changed is "settled": any later change
    // gives the folder a newer modification time, even on file systems with coarse (2 s) time stamps.
    // A younger listing is taken again whenever a name lookup misses in it.
    static constexpr int64_t kSettleNs = 3'000'000'000;

    explicit PathResolver(std::filesystem::path base = {});
    // A resolver whose base is a folder already held (a zip's destination): writes are checked against that folder.
    explicit PathResolver(HeldFolder base);

    void SetBase(std::filesystem::path base); // made absolute; clears the cache
    std::filesystem::path Base() const;

    // The base as game text in the game's code page (SystemNameToGameText for each name), with "/"
    // separators and a closing "/": the form in which the game holds and shows its folder.
    std::string BaseAsGameText();

    // How many leading bytes of a game path name the base: 0 for a relative path; for a rooted path the bytes up
    // to the base (with the separators after it) when it begins with the base's game text, or when a folder it
    // names on the way is the base (looked up one component at a time, stopping at a ".." component);
    // nothing for another rooted path.
    std::optional<size_t> BasePrefixLength(std::string_view gamePath);

    // The real path a game path names, for messages: where it starts (see BasePrefixLength) followed by
    // the rest shown in UTF-8.
    std::filesystem::path ShownPath(std::string_view gamePath);

    // The path inside the base that a game path names, as components from the base: "." dropped, and each
    // ".." taking back the component before it (by the text, as the game's own system reads a path: a ".."
    // after a link leads back to the link's folder). Nothing when the path leaves the base: a ".." above it,
    // a rooted path that does not start at the base (see BasePrefixLength), a drive letter.
    // Looks at no folder for a relative path.
    std::optional<GamePathParts> ConfineToBase(std::string_view gamePath);

    // The existing file or folder the game path names inside the base (ConfineToBase), or nothing. The links on
    // the way are followed wherever they lead, as the system follows them when the file is opened.
    std::optional<std::filesystem::path> ResolveForReading(std::string_view gamePath);

    // Where to write the file a game path names: the place inside the base (ConfineToBase), each existing component
    // matched without regard to case and the rest taken as given; its folder opened as the system resolves each
    // component from the one before (with `makeFolders`, the missing ones made on the way), and held. A folder reached
    // through a link must lie inside the base. A file name that is a link is written where the link leads (a dangling
    // one makes the file it names), so the link stays; the folder it leads to is checked the same way. Refused (see
    // PathRefusal): an empty path, one that leaves the base by its text, a byte below 0x20 (an expanded name can carry
    // control sequences), a path that names a folder, one longer than the system takes, more links than the system
    // follows, a folder outside the base, and whatever the system refuses on the way (Unresolved: a missing folder, a
    // file in the way, a link that leads nowhere).
    struct WriteOptions {
        bool makeFolders = false;
        // Off: the name itself is the place, link or not (moving a file aside: what the system does to a name
        // without following it).
        bool followLastLink = true;
        // The name is a folder to make: a closing separator is allowed, and the name is not followed.
        bool folderToMake = false;
    };
    WritePlace PlaceForWriting(std::string_view gamePath, WriteOptions options);
    WritePlace PlaceForWriting(std::string_view gamePath) { return PlaceForWriting(gamePath, WriteOptions{}); }

    // The folder a game path names, held as PlaceForWriting holds a file's folder (an empty path is the base itself);
    // `name` of the place is empty.
    WritePlace FolderForWriting(std::string_view gamePath, bool makeFolders = false);

    // Walks the folders of a path inside the base (ConfineToBase's parts), the shallowest first, and for each one
    // whose name with `suffix` appended names a file beside it (matched as every component is), calls
    // `visit(count, real)` with the number of components of that folder's path and the real path of the file; true
    // as soon as `visit` answers true. The name at the end counts as a folder only when a separator closes the path.
    // One step per component, each folder listed once: linear in the path's length however many folders it has.
    bool VisitBesideFolders(const GamePathParts& parts, std::string_view suffix,
                            const std::function<bool(size_t count, const std::filesystem::path& real)>& visit);

    // Drops every cached listing. Not needed to see new files: a cached folder whose name lookup misses
    // is listed again when it may have changed since it was listed. A name found in a cached listing is
    // not checked again, so a file deleted since may still resolve; opening it then fails as for a
    // missing file.
    void Invalidate();
    size_t CachedFolderCount() const;

private:
    struct Listing {
        std::unordered_map<std::string, std::string> byFolded; // folded name -> name on disk
        std::unordered_set<std::string> ambiguous;             // names that share a folded form with another entry
        int64_t modifiedNs = 0;                                // the folder's modification time when listed
        bool settled = false; // listed long enough after its last change that any later change shows
    };
    // A folder a walk went into: by its parent's id and its name on disk, so that a step of a walk never hashes the
    // whole path. A walk's start (the base) has no parent and is known by its whole path. Ids are made for the folders
    // a walk goes into, never for the file at its end. Listings are kept by the folder's identity, so that a folder
    // reached again by another name (a link to a folder above it, to itself) is listed once.
    struct FolderKey {
        uint32_t parent;
        std::string name;
    };
    struct FolderKeyView {
        uint32_t parent;
        std::string_view name;
    };
    struct FolderKeyHash {
        using is_transparent = void;
        size_t operator()(const FolderKey& key) const { return (*this)(FolderKeyView{key.parent, key.name}); }
        size_t operator()(const FolderKeyView& key) const;
    };
    struct FolderKeyEqual {
        using is_transparent = void;
        template <typename A, typename B> bool operator()(const A& a, const B& b) const {
            return a.parent == b.parent && std::string_view(a.name) == std::string_view(b.name);
        }
    };
    // A folder id as a walk holds it: ids name nothing once the cache has started over (a newer generation).
    struct FolderRef {
        uint32_t id = 0;
        uint64_t generation = 0;
    };
    class OpenFolders;
    struct Walk {
        std::filesystem::path path;
        std::vector<std::string> names; // the matched components as they are on disk
    };
    // The base as writes hold it: its descriptor and identity, or why it could not be opened.
    struct BaseHold {
        HeldFolder folder;
        FileIdentity identity;
        int error = 0;
    };
    struct Anchored {
        bool inBase = false;   // the path starts at the base (relative, or rooted there)
        std::string_view rest; // the game path after the base's prefix, or the whole path
    };

    std::shared_ptr<const BaseHold> HeldBase();
    // The folder of `names[0, count)` below the held base, each opened as the system resolves it from the folder
    // before; with `make`, a missing one is made. Sets `place.folder`, or its refusal. The folders reached through
    // links are checked with `inside`; the check of the written name's own links goes on with it, and it holds what
    // its climbs learnt until the whole check is done.
    void HoldFolders(const BaseHold& base, const std::vector<std::string>& names, size_t count, bool make,
                     InsideFolders& inside, WritePlace& place);
    // The text checks, the case-matched names and the folder chain of a write; `forFolder` holds the last name too.
    WritePlace Place(std::string_view gamePath, WriteOptions options, bool forFolder);

    // The one place where a game path is anchored: at the base, or elsewhere.
    Anchored Anchor(std::string_view gamePath);
    std::optional<size_t> SameFolderPrefixLength(std::string_view gamePath);
    std::optional<GamePathParts> Confine(std::string_view gamePath, CodePage codePage, PathRefusal* why);
    static std::vector<std::string> SystemNames(const GamePathParts& parts, CodePage codePage);
    // A walk standing in the base, room made for `depth` names; `folder` becomes the base's.
    Walk StartWalk(size_t depth, FolderRef& folder);
    Walk WalkExisting(const GamePathParts& parts, const std::vector<std::string>& names);
    // Steps the walk into `name` (or `alternative`, the game's own bytes) found in the folder it stands in; with
    // `descend`, `folder` becomes the new folder's. False when neither is there.
    bool Step(FolderRef& folder, Walk& walk, OpenFolders& open, const std::string& name, const std::string& alternative,
              bool descend);
    // The name on disk of `name` or `alternative` in the folder the walk stands in (`folder`), listed when needed.
    std::optional<std::string> FindInFolder(FolderRef& folder, const Walk& walk, OpenFolders& open,
                                            const std::string& name, const std::string& alternative);
    FolderRef RootLocked(const std::string& path);
    FolderRef ChildLocked(FolderRef folder, const Walk& walk);
    void StartOverLocked();
    static std::optional<std::string> Find(const Listing& listing, const std::string& name, const std::string& folded);

    mutable std::mutex mutex_;
    std::filesystem::path base_;
    std::string baseTexts_[kCodePageCount]; // BaseAsGameText by code page; empty until asked for
    std::shared_ptr<const BaseHold> held_;  // the base held for writes; opened at the first write
    std::unordered_map<FolderKey, uint32_t, FolderKeyHash, FolderKeyEqual> folderIds_;
    std::unordered_map<uint32_t, FileIdentity> identities_; // folder id -> the folder's identity, once listed
    std::unordered_map<FileIdentity, Listing, FileIdentityHash> listings_;
    uint32_t nextFolderId_ = 0;
    uint64_t generation_ = 0;
};

} // namespace tarn
