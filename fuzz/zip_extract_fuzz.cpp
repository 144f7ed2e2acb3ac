// Fuzz target: a zip archive extracted from memory into a folder with a planted link out; nothing may land outside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/zip_extract.h"

namespace {

namespace fs = std::filesystem;

struct Sandbox {
    fs::path root, dest, outside;
    Sandbox() {
        // Every input makes, fills and removes folders: memory-backed /dev/shm, where it exists, spares
        // the disk's journal that work.
        std::error_code error;
        const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path(error);
        root = base / ("zip_extract_fuzz_" + std::to_string(getpid()));
        dest = root / "dest";
        outside = root / "outside";
        fs::create_directories(outside);
    }
    ~Sandbox() {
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
    // A 64 KB bound on what one input writes: a few kilobytes of deflate can stand for megabytes, and
    // each run should stay short; the bound's check is the same at any size.
    tarn::ExtractZipFromMemory(data, size, sandbox.dest, {1 << 16});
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
