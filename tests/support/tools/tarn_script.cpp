// tarn-script SPEC.json FRAMES: builds the game of SPEC.json, runs the main interpreter FRAMES frames, prints the
// variables.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/script_harness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn-script SPEC.json FRAMES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarn-script: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        tarn::test::ScriptHarness harness(tarn::test::Json::Parse(text.str()));
        harness.RunFrames(std::atoi(argv[2]));
        std::printf("%s\n", tarn::test::DumpVariables(harness.runtime.variableStore).Dump().c_str());
        for (const auto& report : harness.reports())
            std::fprintf(stderr, "report: %s | %s | %s\n", report.message.c_str(), report.detail.c_str(),
                         report.extra.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn-script: %s\n", e.what());
        return 1;
    }
    return 0;
}
