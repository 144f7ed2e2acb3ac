// tarn-script SPEC.json FRAMES [--pictures] [--compiled]: builds the game of SPEC.json, runs the main interpreter
// FRAMES frames (on the common events as typed, or pre-compiled as the player runs them), prints the variables
// (and the pictures).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "events/precompiler.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "support/picture_dump.h"
#include "support/script_harness.h"

int main(int argc, char** argv) {
    bool pictures = false, compiled = false, usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0 && !pictures)
            pictures = true;
        else if (std::strcmp(argv[i], "--compiled") == 0 && !compiled)
            compiled = true;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: tarn-script SPEC.json FRAMES [--pictures] [--compiled]\n");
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
        // The player's form: the fast codes the start-up writes into every common event.
        if (compiled) tarn::PrecompileCommonEvents();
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
