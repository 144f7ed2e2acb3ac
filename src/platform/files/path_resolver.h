// Game paths (code-page bytes with '\' separators, written for a case-insensitive file system) to real paths.
#pragma once

#include "platform/text/code_page.h"
#include "platform/text/lead_byte.h"

#include <cstdint>
#include <filesystem>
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

// Why a path chosen by a script for writing was refused.
enum class PathRefusal { None, Empty, Absolute, DriveLetter, ParentComponent, LinkEscape, ControlByte };

struct WritePath {
    std::filesystem::path path; // empty when refused
    PathRefusal refusal = PathRefusal::None;
    explicit operator bool() const { return refusal == PathRefusal::None; }
};

// Resolves game paths against a base folder (the game folder); never changes the current directory.
// Each component is matched without regard to case (see FoldNameCase), through a small cache of folder
// listings. Names are converted with the game's code page (GameCodePage) at each call; a name that
// matches nothing so converted is looked up by its own bytes (a name the code page cannot hold, kept as
// the system gave it).
//
// The base and the folders above it are the system's: a game path that begins with the base as game
// text (BaseAsGameText, what `GameFolder` holds) starts at the base, whatever the base's names are.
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

    void SetBase(std::filesystem::path base); // made absolute; clears the cache
    std::filesystem::path Base() const;

    // The base as game text in the game's code page (SystemNameToGameText for each name), with "/"
    // separators and a closing "/": the form in which the game holds and shows its folder.
    std::string BaseAsGameText();

    // How many leading bytes of a game path name the base: 0 for a relative path, the base's game text
    // (with the separators after it) for a path that begins with it, nothing for another rooted path.
    std::optional<size_t> BasePrefixLength(std::string_view gamePath);

    // The real path a game path names, for messages: where it starts (see BasePrefixLength) followed by
    // the rest shown in UTF-8. Looks at no folder.
    std::filesystem::path ShownPath(std::string_view gamePath);

    // The path inside the base that a game path names, as components from the base: "." dropped, and each
    // ".." taking back the component before it (by the text, as the game's own system reads a path: a ".."
    // after a link leads back to the link's folder). Nothing when the path leaves the base: a ".." above it,
    // a rooted path that does not begin with the base's game text (see BasePrefixLength), a drive letter.
    // Looks at no folder.
    std::optional<GamePathParts> ConfineToBase(std::string_view gamePath);

    // The existing file or folder the game path names inside the base (ConfineToBase), or nothing.
    std::optional<std::filesystem::path> ResolveForReading(std::string_view gamePath);

    // The path at which to create what the game path names: the longest existing prefix matched without
    // regard to case, the rest as given. Not confined (see ResolveForWriting).
    std::filesystem::path ResolveForCreating(std::string_view gamePath);

    // ResolveForCreating for a path a script chose: refuses an empty path, a rooted path, a drive letter,
    // a ".." component, and a path that leads out of the base through a symbolic link.
    WritePath ResolveForWriting(std::string_view gamePath);

    // The one check for every file a script names (text files, CSV, copies, saves, downloads, imports):
    // ResolveForWriting's refusals, and for a name to create also any byte below 0x20 (an expanded name
    // can carry control sequences). An empty path is refused as Empty; callers that give an empty name a
    // meaning of its own test for it first. On success `path` is where the file is or would be created;
    // reads still go through the archive-aware file layer with the game path.
    WritePath CheckScriptPath(std::string_view gamePath, bool toCreate);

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
        uint64_t inode = 0;
        bool settled = false; // listed long enough after its last change that any later change shows
    };
    struct Walk {
        std::filesystem::path path;
        size_t matched = 0; // components that exist
    };

    struct Anchored {
        std::filesystem::path start; // the folder the rest is resolved from
        std::string_view rest;       // the game path after the base's game text, or the whole path
    };

    Anchored Anchor(std::string_view gamePath);
    std::optional<GamePathParts> Confine(std::string_view gamePath, CodePage codePage);
    Walk WalkExisting(const GamePathParts& parts, const std::filesystem::path& start, CodePage codePage);
    std::optional<std::string> Lookup(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& alternative);
    static std::optional<std::string> Find(const Listing& listing, const std::string& name, const std::string& folded);

    mutable std::mutex mutex_;
    std::filesystem::path base_;
    std::string baseTexts_[kCodePageCount]; // BaseAsGameText by code page; empty until asked for
    std::unordered_map<std::string, Listing> cache_;
};

// True when `path`, with every symbolic link on it followed (dangling ones too), lies in `folder`.
bool StaysInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace tarn
