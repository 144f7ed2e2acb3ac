// Shared helpers of the tests: a temporary folder removed at the end of a test, a whole file read.
#pragma once

#include <filesystem>
#include <string>

namespace tarn::test {

// The whole contents of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// A fresh, empty folder under the system's temporary folder; removed when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace tarn::test
