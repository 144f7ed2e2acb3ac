// A whole headless run of tarn-player through a message with text codes, a choice, a waiting key input and
// a fade, with scripted keys: the frames at which the script goes on, the answers and the last message in
// the variable dump, and screenshots of the windows against golden images.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/graphics/image_codec.h"
#include "support/game_builder.h"
#include "support/golden_image.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// "SysDataBase": 20 types of one integer item, with the sound lists empty, ten variables (type 14), the
// window images (type 10: a 2-frame pause cursor, a 3 x 3 frame, a 2-frame cursor) and three text
// colours (type 12: white, red, blue).
test::Json SystemDatabase() {
    test::Json types = test::Json::Array();
    for (int type = 0; type < 20; ++type) {
        std::string json;
        if (type >= 1 && type <= 3)
            json = R"({"items": [{"name": "file", "kind": "string"}, {"name": "volume", "kind": "int"},
                {"name": "tempo", "kind": "int"}, {"name": "loop", "kind": "int"}], "data": []})";
        else if (type == 10)
            json = R"({"items": [{"name": "file", "kind": "string"}, {"name": "frames", "kind": "int"}],
                "data": [{"name": "pause", "cells": ["System/pause.png", 2]},
                         {"name": "frame", "cells": ["System/frame.png", 0]},
                         {"name": "cursor", "cells": ["System/cursor.png", 2]}]})";
        else if (type == 12)
            json =
                R"({"items": [{"name": "r", "kind": "int"}, {"name": "g", "kind": "int"}, {"name": "b", "kind": "int"}],
                "data": [{"name": "white", "cells": [255, 255, 255]}, {"name": "red", "cells": [255, 96, 96]},
                         {"name": "blue", "cells": [96, 200, 255]}]})";
        else if (type == 14)
            json = R"({"items": [{"name": "value", "kind": "int"}], "data": [{"cells": [0]}, {"cells": [0]},
                {"cells": [0]}, {"cells": [0]}, {"cells": [0]}, {"cells": [0]}, {"cells": [0]}, {"cells": [0]},
                {"cells": [0]}, {"cells": [0]}]})";
        else
            json = R"({"items": [{"name": "value", "kind": "int"}], "data": [{"cells": [0]}]})";
        test::Json entry = test::Json::Parse(json);
        entry.Set("name", "type" + std::to_string(type));
        types.Push(entry);
    }
    test::Json system = test::Json::Object();
    system.Set("types", types);
    return system;
}

// A 640 x 480 game in the builder's box font, standing on a map of empty cells (black behind the
// windows); each 16 x 16 piece of the window images is flat in a colour of its own. Its autorun event: (1) a message
// with colour codes, then V1 = the frame count and S0 = system string 25; (2) "AB" with the choices "A", "", "C", the
// answer's case into V2; (3) a waiting key input of confirm into V3, then V4 = the frame count; (4) a 30-frame plain
// fade, then an instant message "CBA", which waits for a key to the end of the run. A tile size of 16 makes it a
// 320 x 240 game drawn at twice its size; `firstCommands` (JSON objects, each followed by a comma) run before (1).
std::string WindowsGame(int tileSize = 32, const std::string& firstCommands = "") {
    std::string text = R"({
        "dataFolder": "Data",
        "gameDat": {"options": {"TileSize": TILE_SIZE, "FrameRate": 60, "CharacterSet": 1},
                    "numbers": {"ScreenWidth": 640, "ScreenHeight": 480, "DataVersion": 222, "BehaviourVersion": 10000},
                    "strings": {"GameTitle": "Windows", "FontName0": "Tarn Box Face"}},
        "commonEvents": {"events": [{"name": "Talk", "number": 0, "trigger": 33,
            "conditionVariable": 2000000, "conditionValue": 0, "commands": [FIRST_COMMANDS
            {"code": 101, "strings": ["\\c[1]A\\c[0]B\\c[2]C"]},
            {"code": 121, "args": [2000001, 9000028, 0, 8]},
            {"code": 122, "args": [3000000, 1, 9900025]},
            {"code": 101, "strings": ["AB"]},
            {"code": 102, "args": [3], "strings": ["A", "", "C"]},
            {"code": 401, "args": [2], "indent": 0}, {"code": 121, "args": [2000002, 2, 0, 12], "indent": 1},
            {"code": 401, "args": [4], "indent": 0}, {"code": 121, "args": [2000002, 4, 0, 12], "indent": 1},
            {"code": 499, "indent": 0},
            {"code": 123, "args": [2000003, 144]},
            {"code": 121, "args": [2000004, 9000028, 0, 8]},
            {"code": 160, "args": [-1, 30]}, {"code": 161}, {"code": 162},
            {"code": 101, "strings": ["\\>CBA"]},
            {"ints": [0]}]}]},
        "tileSets": {"sets": [{"name": "Empty", "images": []}]},
        "maps": [{"file": "MapData/Map000.mps", "name": "Dark", "tileSet": 0, "width": 20, "height": 15, "fill": 0}],
        "mapList": {"maps": [{"file": "MapData/Map000.mps"}]},
        "start": {"map": 0, "x": 5, "y": 4},
        "fonts": [{"path": "Data/box.ttf", "family": "Tarn Box Face"}],
        "images": [{"path": "Data/System/pause.png", "width": 16, "height": 32, "cell": [16, 16], "blue": 255},
                   {"path": "Data/System/frame.png", "width": 48, "height": 48, "cell": [16, 16]},
                   {"path": "Data/System/cursor.png", "width": 48, "height": 96, "cell": [16, 16], "blue": 255}]})";
    const auto put = [&](std::string_view marker, const std::string& value) {
        text.replace(text.find(marker), marker.size(), value);
    };
    put("TILE_SIZE", std::to_string(tileSize));
    put("FIRST_COMMANDS", firstCommands);
    test::Json spec = test::Json::Parse(text);
    test::Json databases = test::Json::Object();
    databases.Set("SysDataBase", SystemDatabase());
    const test::Json one = test::Json::Parse(R"({"types": [{"name": "t", "items": [{"name": "v", "kind": "int"}],
        "data": [{"cells": [0]}]}]})");
    databases.Set("DataBase", one);
    databases.Set("CDataBase", one);
    spec.Set("databases", databases);
    return spec.Dump();
}

// The frames of the screenshots (the first message fully shown; the cursor moved onto "C"; "CBA" in its
// first drawn frame under the fading capture, in the middle of the fade and after it) and the keys: Z
// closes the first message; DOWN then Z picks "C"; that Z is held over the start of the key input, and
// only the next press answers it.
constexpr int kPauseCursorFrame = 8;
constexpr int kChoiceCursorFrame = 21;
constexpr int kFadeFirstFrame = 36;
constexpr int kFadeMiddleFrame = 50;
constexpr int kFadeEndFrame = 66;
constexpr char kInput[] = "10 press Z\n11 release Z\n20 press DOWN\n21 release DOWN\n22 press Z\n28 release Z\n"
                          "32 press Z\n33 release Z\n";

// Builds `spec` into `game` and plays it headless for `frames` frames with the `input` script, saving the
// screen after each frame of `shots`. The run must end normally without an error report.
test::RunOutcome RunWindowsGame(const test::TempDir& game, const std::string& spec, const char* input,
                                const std::vector<int>& shots, int frames) {
    test::BuildGame(spec, game.path());
    test::PlayerRun run;
    run.frames = frames;
    run.input = input;
    run.shots = shots;
    test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.errorLog, "");
    return outcome;
}

// The screenshot of `frame` of a run; empty (with a failure) when the run saved none.
RgbaImage Screenshot(const test::RunOutcome& outcome, int frame) {
    const auto shot = outcome.shots.find(frame);
    if (shot == outcome.shots.end()) {
        ADD_FAILURE() << "no screenshot of frame " << frame;
        return {};
    }
    return shot->second;
}

TEST(TextWindowsRun, MessageChoiceKeyInputAndFadeFollowTheScriptedKeys) {
    test::TempDir game;
    struct Shot {
        int frame;
        const char* golden;
    } const shots[] = {{kPauseCursorFrame, "windows/pause_cursor"},
                       {kChoiceCursorFrame, "windows/choice_cursor"},
                       {kFadeFirstFrame, "windows/fade_first"},
                       {kFadeMiddleFrame, "windows/fade_middle"},
                       {kFadeEndFrame, "windows/fade_end"}};
    std::vector<int> frames;
    for (const Shot& shot : shots)
        frames.push_back(shot.frame);
    const test::RunOutcome outcome = RunWindowsGame(game, WindowsGame(), kInput, frames, 90);
    ASSERT_EQ(outcome.exitCode, 0);

    const test::Json dump = test::Json::Parse(outcome.dump);
    const test::Json& ints = *dump.Get("ints");
    EXPECT_EQ(ints.IntOr("2000001", -1), 12) << "the message closed on the first Z";
    EXPECT_EQ(ints.IntOr("2000002", -1), 4) << "down passes the empty choice: the third case";
    EXPECT_EQ(ints.IntOr("2000003", -1), 10) << "confirm";
    // The frame count runs two ahead of the input's frame numbers: the count of frame 32's press.
    EXPECT_EQ(ints.IntOr("2000004", -1), 34) << "answered by the press after the wait began, not the held Z";
    // System string 25: the last message as expanded, its colour codes in their stored form.
    const test::Json* last = dump.Get("strings")->Get("3000000");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->StringOr("hex", ""), "0106020e0e0f01410106020e0e0e01420106020e0e100143");

    for (const Shot& shot : shots) {
        const RgbaImage image = Screenshot(outcome, shot.frame);
        ASSERT_FALSE(image.pixels.empty()) << shot.golden;
        EXPECT_EQ(test::CompareWithGolden(shot.golden, image.pixels, image.width, image.height), "") << shot.frame;
        // Inside the white "C" of "CBA": the black capture over it at the fade's alpha, countdown * 255 / 30;
        // the text first shows at countdown 27.
        const int countdown = shot.frame == kFadeFirstFrame ? 27 : shot.frame == kFadeMiddleFrame ? 13 : 0;
        if (shot.frame >= kFadeFirstFrame) {
            EXPECT_NEAR(image.pixels[(314 * 640 + 20) * 4], 255 - countdown * 255 / 30, 2) << shot.frame;
        }
    }
}

TEST(TextWindowsRun, BothWindowsInOneFrameAtTwiceTheSize) {
    // The same game at 320 x 240, drawn at 640 x 480, with the message placed at x 128 (system value 1):
    // "ABC" fully shown with its pause cursor, then "AB" fully shown with its choices, the frame faded in and
    // the cursor on "A". Every piece of both windows is drawn at twice its size.
    test::TempDir game;
    constexpr int kPauseFrame = kPauseCursorFrame, kBothWindowsFrame = 19;
    const test::RunOutcome outcome =
        RunWindowsGame(game, WindowsGame(16, R"({"code": 121, "args": [9000001, 128, 0, 4]},)"), kInput,
                       {kPauseFrame, kBothWindowsFrame}, kBothWindowsFrame + 1);
    ASSERT_EQ(outcome.exitCode, 0);
    const RgbaImage paused = Screenshot(outcome, kPauseFrame), both = Screenshot(outcome, kBothWindowsFrame);
    for (const RgbaImage* image : {&paused, &both}) {
        ASSERT_EQ(image->width, 640);
        ASSERT_EQ(image->height, 480);
    }
    EXPECT_EQ(test::CompareWithGolden("windows/both_scale2", both.pixels, both.width, both.height), "");
    // Small parts that the golden's share of outliers would let pass.
    const auto rgb = [](const RgbaImage& image, int x, int y) {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 640 + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> black{0, 0, 0};
    // The pause cursor's 16 x 16 frame (one flat colour) fills 32 x 32 pixels at (x 160 - 8, y 152 + 68) x 2;
    // under the attached choice that place stays black.
    const std::array<int, 3> pause = rgb(paused, 304, 440);
    EXPECT_NE(pause, black);
    for (int y = 436; y < 476; ++y)
        for (int x = 300; x < 340; ++x) {
            const bool inside = x >= 304 && x < 336 && y >= 440 && y < 472;
            ASSERT_EQ(rgb(paused, x, y), inside ? pause : black) << x << "," << y;
            ASSERT_EQ(rgb(both, x, y), black) << x << "," << y;
        }
    // Nothing is drawn left of the placed text (128 x 2), whose first glyph starts there.
    for (const RgbaImage* image : {&paused, &both}) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(rgb(*image, x, y), black) << x << "," << y;
        EXPECT_NE(rgb(*image, 258, 316), black);
    }
}

} // namespace
} // namespace tarn
