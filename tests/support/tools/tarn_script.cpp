// tarn-script SPEC.json FRAMES [--pictures]: builds the game of SPEC.json, runs the main interpreter FRAMES frames,
// prints the variables (and the pictures).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "support/picture_dump.h"
#include "support/script_harness.h"

int main(int argc, char** argv) {
    const bool pictures = argc == 4 && std::strcmp(argv[3], "--pictures") == 0;
    if (argc != 3 && !pictures) {
        std::fprintf(stderr, "usage: tarn-script SPEC.json FRAMES [--pictures]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tarn-script: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Pictures load their images through the kit: its recording back end needs no screen.
    if (pictures) {
        tarn::ScreenSetBackendKind(tarn::GraphicsBackendKind::Recording);
        if (tarn::SysInitialize() != 0) {
            std::fprintf(stderr, "tarn-script: the graphics kit did not start\n");
            return 1;
        }
    }
    int status = 0;
    try {
        tarn::test::ScriptHarness harness(tarn::test::Json::Parse(text.str()));
        harness.RunFrames(std::atoi(argv[2]));
        std::printf("%s\n", tarn::test::DumpVariables(harness.runtime.variableStore).Dump().c_str());
        if (pictures) std::printf("%s\n", tarn::test::DumpPictures(harness.runtime.pictureManager).Dump().c_str());
        for (const auto& report : harness.reports())
            std::fprintf(stderr, "report: %s | %s | %s\n", report.message.c_str(), report.detail.c_str(),
                         report.extra.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarn-script: %s\n", e.what());
        status = 1;
    }
    if (pictures) tarn::SysShutdown();
    return status;
}
