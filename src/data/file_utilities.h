// Whole-file and whole-folder operations: writing a text file, moving a folder's contents.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/path_resolver.h"
#include "platform/files/plain_file.h"

namespace tarn {

// Writes `text` (up to its first zero byte) to the game path `path` in the game folder, replacing an
// existing file; every line feed is written as carriage return and line feed, on every platform. When
// the file cannot be written a message box names it and the result is false.
bool WriteTextFile(std::string_view path, std::string_view text);

// WriteTextFile's writing alone, at a place found for writing and without the message box: written whole through
// the safe writer (a failed write keeps the old file); false, with the errno of the failed step in `failure`, when
// the file cannot be written.
bool WriteTextFileAt(const WritePlace& place, std::string_view text, int* failure = nullptr);

// The whole text of a game file read through the file layer (archives first), up to its first zero
// byte; the empty text after a message box when the file cannot be opened.
std::string TARN_FileReadText(std::string_view path);

// What a move left where it was: the entries it may not move (a link, anything but a plain file or a folder, a file
// the system would not move), their count and the first one's path from the source folder.
struct FolderMoveReport {
    int left = 0;
    std::string firstLeft;
};

// Moves every entry of the folder held as `source` whose name does not begin with '.' into the folder held as
// `destination`: files replace existing ones of the same name (a link of that name is replaced, never written
// through), folders are moved recursively and then removed when emptied. A link in the source is left where it is,
// as is anything that is no plain file or folder and any file the system will not move; the move goes on with the
// rest. Every entry is opened relative to the folders held, so nothing renamed meanwhile can lead the move elsewhere.
// True when every entry was moved; false at once for the same folder, or a destination inside the source. The source
// folder itself stays.
bool MoveFolder(const HeldFolder& source, const HeldFolder& destination, FolderMoveReport* report = nullptr);

// What a move aside did: where the file went, or why it stays where it is.
struct MoveAsideResult {
    int error = 0;                 // 0 when moved; else the errno (or kNotPlainFileError) behind `reason`
    std::string reason;            // why the file stays, as a report says it
    std::filesystem::path movedTo; // where the file is now (its new name, with any "x" appended), when moved
    bool Moved() const { return error == 0; }
};

// Moves the loose file that game path `path` names to its name plus `suffix` (".broken", ".anotherGame"), appending
// "x" while that name is taken (never over an earlier copy); gives up after a bounded number of tries. The name is
// found as every write's is (PlaceForWriting on the game folder): matched without regard to case, a folder reached
// through a link inside followed, a link out refused; the name itself is moved, and only when it holds a plain file.
// A file served from an archive stays where it is. Where the file system refuses the rename's no-replace flag
// (NFS, 9p), the move links the new name and removes the old one, or, where hard links are refused too, checks the new
// name and renames. Either way the file ends with exactly one name: where the old name cannot be removed the new one
// goes again (and in a sticky folder that keeps another user's file from this process the link is not made at all),
// and the file is said to stay; where the old name went meanwhile the new one is kept, and the file is said moved.
MoveAsideResult MoveFileAside(std::string_view path, std::string_view suffix);

// Test hook: has the system refuse the no-replace flag of a rename (EINVAL), as NFS and 9p refuse it, and with
// `hardLinksToo` a hard link as well (EPERM). Off restores the real behaviour.
void SetRenameFlagsRefusedForTest(bool refused, bool hardLinksToo = false);

// Test hook: runs `hook` in a move aside by hard link once the new name is made, before the old one goes, and again
// where the old name could not go, before the check that lets the new one go again; an empty function removes it.
void SetAfterLinkHookForTest(std::function<void()> hook);

} // namespace tarn
