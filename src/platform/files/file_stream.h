// The kit's file layer: the switchable 13-operation stream table, its plain-file set, and the calls the game makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// A file or search handle of the file layer; 0 is none.
using FileHandle = uint32_t;

// One result of a folder search. Names are game-text bytes; times are Windows file times
// (100 ns units since 1601, UTC), 0 when unknown.
struct FileFindResult {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
    uint64_t creationTime = 0;
    uint64_t lastWriteTime = 0;
};

enum FileSeekOrigin { FileSeekSet = 0, FileSeekCurrent = 1, FileSeekEnd = 2 };

// The stream operations through which every file read of the game goes, in the kit's order.
// Paths are game paths: code-page bytes, "\" or "/" separators, relative to the game folder.
struct FileStreamTable {
    FileHandle (*open)(std::string_view path, bool asynchronous);
    int (*close)(FileHandle handle);
    int64_t (*tell)(FileHandle handle);
    int (*seek)(FileHandle handle, int64_t offset, int origin);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, FileHandle handle);
    int (*eof)(FileHandle handle);  // -1 once a read has reached the end, else 0
    int (*idle)(FileHandle handle); // 1 when no asynchronous read is pending
    int (*changeDirectory)(std::string_view path);
    int (*getDirectory)(std::string& out);
    int (*getDirectoryLimited)(char* buffer, size_t size);
    FileHandle (*findFirst)(std::string_view pattern, FileFindResult* result);
    int (*findNext)(FileHandle search, FileFindResult* result);
    int (*findClose)(FileHandle search);
};

// The plain set: loose files through the game folder's resolver. Its "change directory" moves the
// resolver's base; the process's own current directory is never changed.
const FileStreamTable& PlainFileStreamTable();

// The archive-aware set registered by the game-data layer (null until it registers).
void RegisterArchiveStreamTable(const FileStreamTable* table);
const FileStreamTable* ArchiveStreamTable();

// The table in force. Setting null restores the plain set.
void SetFileStreamTable(const FileStreamTable* table);
const FileStreamTable* GetFileStreamTable();

// The real path (UTF-8) of an existing file or folder that a game path names, through the game
// folder's resolver (relative paths start at the game folder); empty when nothing is there.
std::string ResolveFileReadPath(std::string_view gamePath);

// "*" matches any run of bytes, "?" one byte; letters compare without regard to ASCII case.
bool MatchFilePattern(std::string_view pattern, std::string_view name);

// The calls of the game, through the table in force.
FileHandle FileOpenRead(std::string_view path, bool asynchronous = false);
int64_t FileGetSize(std::string_view path);                      // -1 when the file cannot be opened
int64_t FileRead(void* buffer, int64_t size, FileHandle handle); // bytes read; -1 for a bad handle
int FileClose(FileHandle handle);
int64_t FileTell(FileHandle handle);
int FileSeek(FileHandle handle, int64_t offset, int origin);
int FileEof(FileHandle handle);
FileHandle FileFindFirst(std::string_view pattern, FileFindResult* result);
int FileFindNext(FileHandle search, FileFindResult* result); // 0 on a match, -1 when none is left
int FileFindClose(FileHandle search);

} // namespace tarn
