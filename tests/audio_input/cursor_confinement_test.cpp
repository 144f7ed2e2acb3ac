// The cursor lock by window mode, allowance and mode, and the clip rectangle through the window scale.
#include "audio_input/cursor_confinement.h"

#include "platform/input/window_cursor.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct Clip {
    bool clipped = false;
    CursorClipRect rect;
};
Clip CurrentClip() {
    Clip clip;
    clip.clipped = WinGetCursorClip(&clip.rect);
    return clip;
}

TEST(CursorConfinement, ClipsOnlyInAWindowWithTheLockOnAndAllowed) {
    struct Row {
        int windowMode, allowed, modeBefore, mode;
        int modeAfter;
        bool clipped;
    };
    const Row rows[] = {
        {1, 1, 0, 1, 1, true},   {1, 1, 1, -1, 1, true},  {1, 1, 1, 0, 0, false},
        {1, 0, 1, -1, 1, false}, // on but not allowed: freed
        {0, 1, 0, 1, 1, false},  // full screen: never clipped
        {-1, 1, 0, 1, 1, true},  // the second full-screen kind clips as a window does
        {1, 1, 0, 7, 1, true},   {1, 1, 1, -5, 0, false}, {1, 1, 0, -1, 0, false},
    };
    InputSetWindowMapping({});
    for (const Row& row : rows) {
        CursorConfineSettings settings;
        settings.WindowModeFlag = row.windowMode;
        settings.CursorLockAllowed = row.allowed;
        int mode = row.modeBefore;
        ConfineCursor(row.mode, mode, settings);
        EXPECT_EQ(mode, row.modeAfter) << row.windowMode << " " << row.allowed << " " << row.mode;
        EXPECT_EQ(CurrentClip().clipped, row.clipped) << row.windowMode << " " << row.allowed << " " << row.mode;
    }
    int mode = 0;
    ConfineCursor(0, mode, {});
}

TEST(CursorConfinement, ClipAreaIsTheScaledScreen) {
    CursorConfineSettings settings;
    settings.CursorLockAllowed = 1;
    int mode = 1;
    InputSetWindowMapping({nullptr, 2.0, 2.0, 0, 0});
    ConfineCursor(-1, mode, settings);
    EXPECT_EQ(CurrentClip().rect, (CursorClipRect{0, 0, 1280, 960}));
    InputSetWindowMapping({nullptr, 1.5, 1.5, 0, 0});
    settings.ScreenWidth = 321;
    settings.ScreenHeight = 241;
    ConfineCursor(-1, mode, settings);
    EXPECT_EQ(CurrentClip().rect, (CursorClipRect{0, 0, 481, 361})); // cut toward zero
    InputSetWindowMapping({});
    ConfineCursor(0, mode, settings);
}

} // namespace
} // namespace tarn
