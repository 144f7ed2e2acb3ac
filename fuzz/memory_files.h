// A file layer in memory for the fuzz targets whose inputs name files from a fixed set (images, a map):
// each open is a look-up instead of a walk of the game folder, an open, a seek and a read, which cost
// those targets most of each execution. What the input holds is read the same way through the layer.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_stream.h"

namespace tarn::fuzz {

class MemoryFiles {
public:
    // Serves `bytes` under the game path `path` (either slash, any case), replacing what was there.
    static void Put(std::string_view path, std::string bytes) { Files()[Key(path)] = std::move(bytes); }
    // Serves the bytes of the real file `file` under `path`.
    static void PutFile(std::string_view path, const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        Put(path, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The layer in force from now on, for this process.
    static void Install() { SetFileStreamTable(&kTable); }

private:
    struct Open {
        const std::string* bytes;
        size_t position = 0;
        bool atEnd = false;
    };

    static std::string Key(std::string_view path) {
        std::string key(path);
        for (char& c : key)
            c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return key;
    }
    static std::map<std::string, std::string>& Files() {
        static std::map<std::string, std::string> files;
        return files;
    }
    static std::vector<std::optional<Open>>& Handles() {
        static std::vector<std::optional<Open>> handles;
        return handles;
    }
    static Open* Find(FileHandle handle) {
        auto& handles = Handles();
        return handle >= 1 && handle <= handles.size() && handles[handle - 1] ? &*handles[handle - 1] : nullptr;
    }

    static FileHandle OpenFile(std::string_view path, bool) {
        const auto found = Files().find(Key(path));
        if (found == Files().end()) return 0;
        auto& handles = Handles();
        auto slot = std::find(handles.begin(), handles.end(), std::nullopt);
        if (slot == handles.end()) slot = handles.insert(handles.end(), std::nullopt);
        *slot = Open{&found->second};
        return static_cast<FileHandle>(slot - handles.begin() + 1);
    }
    static int Close(FileHandle handle) {
        if (!Find(handle)) return -1;
        Handles()[handle - 1].reset();
        return 0;
    }
    static int64_t Tell(FileHandle handle) {
        const Open* file = Find(handle);
        return file ? static_cast<int64_t>(file->position) : -1;
    }
    static int Seek(FileHandle handle, int64_t offset, int origin) {
        Open* file = Find(handle);
        if (!file) return -1;
        const int64_t base = origin == FileSeekSet       ? 0
                             : origin == FileSeekCurrent ? static_cast<int64_t>(file->position)
                                                         : static_cast<int64_t>(file->bytes->size());
        if (offset < -base) return -1;
        file->position = static_cast<size_t>(base + offset);
        file->atEnd = false;
        return 0;
    }
    static size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle handle) {
        Open* file = Find(handle);
        if (!file || elementSize == 0) return 0;
        const size_t left = file->position < file->bytes->size() ? file->bytes->size() - file->position : 0;
        const size_t elements = std::min(count, left / elementSize);
        if (elements < count) file->atEnd = true;
        if (elements > 0) std::memcpy(buffer, file->bytes->data() + file->position, elements * elementSize);
        file->position += elements * elementSize;
        return elements;
    }
    static int Eof(FileHandle handle) {
        const Open* file = Find(handle);
        return file && file->atEnd ? -1 : 0;
    }
    static int Idle(FileHandle) { return 1; }
    static int ChangeDirectory(std::string_view) { return -1; }
    static int GetDirectory(std::string& out) {
        out.clear();
        return 0;
    }
    static int GetDirectoryLimited(char* buffer, size_t size) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    static FileHandle FindFirst(std::string_view, FileFindResult*) { return 0; }
    static int FindNext(FileHandle, FileFindResult*) { return -1; }
    static int FindClose(FileHandle) { return 0; }

    static constexpr FileStreamTable kTable = {OpenFile, Close,       Tell,      Seek,      Read,    Eof,      Idle,
                                               ChangeDirectory, GetDirectory, GetDirectoryLimited, FindFirst,
                                               FindNext,        FindClose};
};

} // namespace tarn::fuzz
