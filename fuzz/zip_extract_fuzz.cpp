// Fuzz target: a zip archive extracted as the download extracts it (from a descriptor, into the destination held in
// the game folder), into a folder with a planted link out; nothing may land outside.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files/path_resolver.h"
#include "platform/files/replacing_write.h"
#include "tools/zip_extract.h"

namespace {

namespace fs = std::filesystem;

// The game folder `root`, holding the destination `dest` and, beside it, the folder `outside`, which the link planted
// in the destination names: every entry must stay in `dest`. The input goes into the in-memory file `archive`.
struct Sandbox {
    fs::path root, dest, outside;
    int archive = -1;
    Sandbox() {
        // Every input makes, fills and removes folders: memory-backed /dev/shm, where it exists, spares
        // the disk's journal that work.
        std::error_code error;
        const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path(error);
        root = base / ("zip_extract_fuzz_" + std::to_string(getpid()));
        dest = root / "dest";
        outside = root / "outside";
        fs::create_directories(outside);
        archive = memfd_create("zip_extract_fuzz", MFD_CLOEXEC);
        if (archive < 0) {
            std::perror("zip_extract_fuzz: memfd_create");
            std::abort();
        }
    }
    ~Sandbox() {
        close(archive);
        std::error_code error;
        fs::remove_all(root, error);
    }
};

[[noreturn]] void Escaped(const fs::path& path) {
    std::fprintf(stderr, "zip_extract_fuzz: %s lies outside the destination\n", path.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox sandbox;
    std::error_code error;
    fs::remove_all(sandbox.dest, error);
    fs::create_directories(sandbox.dest);
    fs::create_directory_symlink(sandbox.outside, sandbox.dest / "planted", error);
    if (ftruncate(sandbox.archive, 0) != 0 || lseek(sandbox.archive, 0, SEEK_SET) != 0 ||
        tarn::WriteAllTo(sandbox.archive, {data, size}) != 0) {
        std::perror("zip_extract_fuzz: the input into memory");
        std::abort();
    }
    tarn::PathResolver game(sandbox.root);
    tarn::WritePlace destination = game.FolderForWriting(sandbox.dest.filename().string(), true);
    if (!destination) {
        std::fprintf(stderr, "zip_extract_fuzz: the destination could not be held\n");
        std::abort();
    }
    // A 64 KB bound on what one input writes: a few kilobytes of deflate can stand for megabytes, and
    // each run should stay short; the bound's check is the same at any size.
    tarn::ExtractZipFromFile(sandbox.archive, std::move(destination.folder), {1 << 16});
    for (const auto& entry : fs::directory_iterator(sandbox.root))
        if (entry.path() != sandbox.dest && entry.path() != sandbox.outside) Escaped(entry.path());
    if (!fs::is_empty(sandbox.outside)) Escaped(sandbox.outside);
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.dest)) {
        // Only the planted link may be a link; everything else is a folder or a regular file.
        if (entry.is_symlink() && entry.path() != sandbox.dest / "planted") Escaped(entry.path());
        if (!entry.is_symlink() && !entry.is_directory() && !entry.is_regular_file()) Escaped(entry.path());
    }
    return 0;
}
