// tarn-world SPEC.json FRAMES: builds the game of SPEC.json, enters its start map and prints one JSON line a frame.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/world_harness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn-world SPEC.json FRAMES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarn-world: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    int status = 0;
    try {
        tarn::test::WorldHarness harness(tarn::test::Json::Parse(text.str()));
        // A failed start map sets status 1 without returning. TARN_INPUT is still read and reports
        // are still printed, but no frames run.
        if (!harness.EnterStartMap()) {
            std::fprintf(stderr, "tarn-world: the start map did not load\n");
            status = 1;
        }
        // The input script is read only when TARN_INPUT is set and not empty.
        if (const char* input = std::getenv("TARN_INPUT"); input && *input) {
            std::ifstream script(input, std::ios::binary);
            std::stringstream lines;
            lines << script.rdbuf();
            std::string error;
            // A file that cannot be read, or a script that fails to parse, throws. The catch below
            // turns this into status 1 with the message.
            if (!script || !harness.PlayHero(lines.str(), &error))
                throw std::runtime_error(std::string("TARN_INPUT ") + input + ": " + (script ? error : "cannot read"));
        }
        const int frames = status == 0 ? std::atoi(argv[2]) : 0;
        // The loop stops early once sceneMode is no longer 1, so fewer than FRAMES lines can be
        // printed.
        for (int i = 0; i < frames && harness.runtime.gameSystem.sceneMode == 1; ++i) {
            harness.RunFrame();
            std::printf("%s\n", harness.FrameState().Dump(-1).c_str());
        }
        for (const auto& report : harness.recorder.reports)
            std::fprintf(stderr, "report: %s | %s | %s\n", report.message.c_str(), report.detail.c_str(),
                         report.extra.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn-world: %s\n", e.what());
        status = 1;
    }
    return status;
}
