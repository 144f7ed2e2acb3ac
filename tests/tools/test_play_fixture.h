// A test-play tools test's world: a fresh Runtime in test play over a built demo game, the recording
// graphics kit, a recording window and a recording cursor link, recorded reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "events/store_fakes.h"
#include "platform/audio/audio_output.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/window.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/report_recorder.h"
#include "tools/test_play_window.h"

namespace tarn::test {

// The window seam, recording every call; maximise and restore move the runtime's mark as the kit's watch does.
class RecordingWindow final : public TestPlayWindow {
public:
    double scale = 1.0;
    int displayWidth = 1920, displayHeight = 1080;
    bool active = true;
    bool refuseModeChange = false;
    int32_t* maximised = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> titles;

    double GetScale() override { return scale; }
    void SetScale(double s) override {
        scale = s;
        char text[32];
        std::snprintf(text, sizeof text, "scale %.1f", s);
        calls.push_back(text);
    }
    void DisplaySize(int* w, int* h) override {
        *w = displayWidth;
        *h = displayHeight;
    }
    void Maximise() override {
        calls.push_back("maximise");
        if (maximised) *maximised = 1;
    }
    void Restore() override {
        calls.push_back("restore");
        if (maximised) *maximised = 0;
    }
    void ShowCursor(int shown) override { calls.push_back("cursor " + std::to_string(shown)); }
    int ChangeWindowMode(int windowed) override {
        calls.push_back("mode " + std::to_string(windowed));
        return refuseModeChange ? -1 : 0;
    }
    bool IsActive() override { return active; }
    void SetTitle(std::string_view text) override { titles.emplace_back(text); }
};

inline std::string DemoGameSpec() {
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/examples/demo/game.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TestPlayToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        InputResetDevices();
        runtime.TestPlayFlag = 1;
        runtime.GameFolder = recorder.folder().string() + "/";
        runtime.testPlayTools.window = &window;
        runtime.testPlayTools.textLog = &texts;
        runtime.links.window = &cursor;
        runtime.links.downloadJob = &download;
        window.maximised = &runtime.testPlayTools.MainWindowMaximised;
        InstallRuntime(&runtime);
    }
    void TearDown() override {
        InstallRuntime(nullptr);
        SysShutdown();
        AudioOutput::Shutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }
    // The demo game's files in the game folder.
    void BuildDemo() { BuildGame(DemoGameSpec(), recorder.folder()); }

    // Texts drawn since the last call, as "x,y:text".
    std::vector<std::string> TakeTexts() {
        std::vector<std::string> out;
        for (const DrawnText& t : texts)
            out.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + ":" + t.text);
        texts.clear();
        return out;
    }

    ReportRecorder recorder;
    Runtime runtime;
    RecordingWindow window;
    FakeWindow cursor;
    FakeDownloadJob download;
    std::vector<DrawnText> texts;
};

} // namespace tarn::test
