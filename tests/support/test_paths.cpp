// Temporary folders for tests, whole-file reads, and the leak suppressions every test program carries.
#include "test_paths.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace tarn::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    for (;;) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("tarn-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tarn::test

#if defined(__SANITIZE_ADDRESS__)
// The suppressions of tests/lsan.supp built in (keep the two alike): ctest passes LSAN_OPTIONS, but a test
// program run by hand gets no such setting. Leaks inside system libraries only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\nleak:swrast_dri\nleak:libfontconfig\nleak:libdbus\n"
           "leak:libX11\nleak:libvorbisfile\n";
}
#endif
