// tarn-build SPEC.json OUTDIR: builds a game folder from a JSON description (see tests/support/README.md).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/game_builder.h"

// The whole game is built in memory before anything is written; any exception from parsing,
// building or writing exits with 1, the same as an unreadable spec, while a wrong argument count
// exits with 2. Each written file's path and size is printed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn-build SPEC.json OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarn-build: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        const auto files = tarn::test::BuildGameFiles(tarn::test::Json::Parse(text.str()));
        tarn::test::WriteGameFiles(files, argv[2]);
        for (const auto& [path, bytes] : files)
            std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn-build: %s\n", e.what());
        return 1;
    }
    return 0;
}
