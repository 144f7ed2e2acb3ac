// Whole-file and whole-folder operations: writing a text file, moving a folder's contents.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/plain_file.h"

namespace tarn {

// Writes `text` (up to its first zero byte) to the game path `path` in the game folder, replacing an
// existing file; every line feed is written as carriage return and line feed, on every platform. When
// the file cannot be written a message box names it and the result is false.
bool WriteTextFile(std::string_view path, std::string_view text);

// WriteTextFile's writing alone, at a real path and without the message box: false when the file
// cannot be written.
bool WriteTextFileAt(const std::filesystem::path& file, std::string_view text);

// The whole text of a game file read through the file layer (archives first), up to its first zero
// byte; the empty text after a message box when the file cannot be opened.
std::string TARN_FileReadText(std::string_view path);

// Moves every entry of `source` whose name does not begin with '.' into `destination` (created when
// missing): files are copied over existing ones and then deleted, folders moved recursively and then
// removed. Symbolic links are moved as links, never followed. False, with what was moved staying moved,
// at the first entry that fails; false at once for an empty or missing source, for paths equal without
// regard to case or naming the same folder, for a destination inside the source, and for a source or
// destination that is a symbolic link. The source folder itself stays.
bool MoveFolder(const std::filesystem::path& source, const std::filesystem::path& destination);

// Moves the loose file that game path `path` names to its name plus `suffix` (".broken",
// ".anotherGame"), appending "x" while that name is taken; gives up after a bounded number of tries.
// A file served from an archive is left where it is, and with `confined` so is one that does not
// resolve inside the game folder (the data folder may lie elsewhere; a save name may not). 0 when
// the file was moved; else why it stays (OpenFailureReason says it): the errno of the rename that
// failed, kNotPlainFileError for a name that holds no plain file (a link, a folder), ENOENT when
// nothing is there, EROFS for a file in an archive, EPERM for one outside the game folder, EEXIST
// when every name it could take is taken.
int MoveFileAside(std::string_view path, std::string_view suffix, bool confined);

} // namespace tarn
