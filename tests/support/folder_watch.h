// What happens to the entries of one folder, watched with inotify: for a test that must see what a run did to a name
// and in which order, where the state after the run cannot tell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarn::test {

class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool Watching() const { return fd_ >= 0; }

    // "MASK NAME" of each event since construction (or the last call) but the opens and closes of `quiet` (a folder
    // the run reads).
    std::vector<std::string> Events(const std::string& quiet) const;

private:
    int fd_;
};

} // namespace tarn::test
