// The pictures' frame: the delay queue, effect counters, pattern animations, erases and removal from the list.
#include "presentation/picture_fixture.h"

namespace tarn::test {
namespace {

// Before each test the fixture registers two images: an 8 by 8 "a.png" and a 16 by 16 "sheet.png",
// which PatternAnimations splits 2 by 2 into patterns 1 to 4.
class PictureUpdate : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        Images({{"a.png", 8, 8}, {"sheet.png", 16, 16}});
    }
    // The update after which the picture first shows (not hidden), counting from 1; 0 when it never does.
    int32_t UpdatesUntilShown(int32_t number, int32_t limit = 20) {
        for (int32_t update = 1; update <= limit; ++update) {
            pictures().UpdateAll();
            const Picture* picture = pictures().Find(number);
            // A picture that is not in the list yet does not end the loop; only one that is found
            // and not hidden does.
            if (picture && !picture->hidden) return update;
        }
        return 0;
    }
};

TEST_F(PictureUpdate, DelayedCommandsActAfterTheirDelay) {
    struct Case {
        int32_t delay, factor, update;
    };
    // Each case shows at update ceil(delay / factor) + 1: the first updates count the delay down
    // to 0 and the next one runs the show. For example, delay 4 at factor 3 gives 4 -> 1 -> 0,
    // then the show at update 3.
    for (const Case& c : {Case{3, 1, 4}, Case{3, 2, 3}, Case{1, 1, 2}, Case{4, 3, 3}}) {
        // The pictures are reset between cases so that each case starts from an empty list.
        pictures().Reset(true);
        runtime.FrameStepFactor = c.factor;
        PictureShowArgs args = Args("a.png", 5, 6);
        args.delay = c.delay;
        Show(1, args);
        EXPECT_EQ(UpdatesUntilShown(1), c.update) << c.delay << " at factor " << c.factor;
        EXPECT_EQ(At(1).x, 5);
        EXPECT_TRUE(At(1).pendingArgs.empty());
    }
}

TEST_F(PictureUpdate, EveryQueuedKindReplaysInOrderAndUnknownOrShortEntriesAreDropped) {
    PictureShowArgs args = Args("a.png", 1, 2);
    args.delay = 1;
    Show(1, args);
    args.name = "";
    args.x = 30;
    pictures().ChangePictures(1, 1, args, place);
    pictures().ErasePictures(1, 1, 0, 2, kPictureNoColor);
    Picture& p = At(1);
    // Each entry starts with its delay, so this entry of unknown kind 7 is due at the next update.
    p.pendingArgs.push_back({0, 7, 1, 2, 3});
    p.pendingTexts.emplace_back();
    p.pendingArgs.push_back({0, 2, 5}); // a change too short for its kind
    p.pendingTexts.emplace_back();
    pictures().UpdateAll(); // delays 1 -> 0; the two bad entries are due and dropped
    // The entries left are the show, the change and the erase.
    ASSERT_EQ(p.pendingArgs.size(), 3u);
    EXPECT_TRUE(p.hidden);
    pictures().UpdateAll(); // the show and the change run in queue order in one frame
    EXPECT_FALSE(p.hidden);
    EXPECT_EQ(p.x, 30);
    ASSERT_EQ(p.pendingArgs.size(), 1u);
    pictures().UpdateAll(); // the erase (delay 2, now 0) runs; erased with nothing queued, it leaves the list
    EXPECT_EQ(pictures().Find(1), nullptr);
    // Dropping the unknown and short entries raises no report.
    EXPECT_TRUE(recorder.reports.empty());

    PictureShowArgs free = Args("a.png");
    free.delay = 1;
    free.corners = {0, 0, 8, 0, 0, 8, 8, 8};
    pictures().ShowPicturesFreeTransform(2, 2, free, place);
    free.corners = {1, 1, 9, 1, 1, 9, 9, 9};
    pictures().ChangePicturesFreeTransform(2, 2, free, place);
    PictureShowArgs text = Args("Hello", 3, 4);
    text.delay = 1;
    pictures().ShowStringPictures(3, 3, text, place);
    PictureShowArgs shape = Args("<CIRCLE>", 3, 4);
    shape.delay = 1;
    shape.splitX = shape.splitY = 9;
    Show(4, shape, true);
    // Each of these was queued with delay 1, so it runs at the second update.
    pictures().UpdateAll();
    pictures().UpdateAll();
    EXPECT_TRUE(At(2).freeTransform);
    EXPECT_EQ(At(2).cornerX[3], 9);
    EXPECT_TRUE(At(3).isString);
    EXPECT_EQ(At(3).text.source, "Hello");
    EXPECT_EQ(At(4).shapeCode, 2);
    EXPECT_EQ(At(4).splitX, 9);
}

TEST_F(PictureUpdate, AFadedEraseThenADelayedShowOfTheSameNumber) {
    Show(1, Args("a.png"));
    pictures().UpdateAll();
    pictures().ErasePictures(1, 1, 20, 0, kPictureNoColor);
    PictureShowArgs again = Args("a.png", 40, 0);
    again.delay = 30;
    // The faded erase takes 20 frames, and this show waits 30, so 10 updates of its delay remain
    // after the loop below.
    Show(1, again);
    for (int32_t update = 1; update <= 20; ++update)
        pictures().UpdateAll();
    ASSERT_NE(pictures().Find(1), nullptr); // invisible, kept for its queued show
    EXPECT_TRUE(At(1).erased);
    EXPECT_EQ(At(1).GetProperty(9), 0);
    // The 10 remaining updates bring the delay to 0, and the 11th runs the queued show.
    EXPECT_EQ(UpdatesUntilShown(1), 11);
    EXPECT_EQ(At(1).x, 40);
    EXPECT_EQ(At(1).GetProperty(9), 1);
}

TEST_F(PictureUpdate, PatternAnimations) {
    PictureShowArgs sheet = Args("sheet.png");
    sheet.splitX = sheet.splitY = 2;
    struct Case {
        int32_t type, first, last;
        std::vector<int32_t> shown; // the pattern drawn after each 2-frame step
    };
    // Type 8 stops on the last pattern, type 9 wraps back to the first, and type 10 turns at each
    // end without drawing that end twice. A first pattern above the last counts down.
    const Case cases[] = {
        {8, 1, 4, {1, 2, 3, 4, 4, 4}},
        {9, 1, 4, {1, 2, 3, 4, 1, 2}},
        {10, 1, 4, {1, 2, 3, 4, 3, 2, 1, 2}},
        {8, 4, 1, {4, 3, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        pictures().Reset(true);
        Show(1, sheet);
        Picture& p = At(1);
        p.SetEffect(c.type, c.first, c.last, 0, 2);
        std::vector<int32_t> shown;
        for (size_t step = 0; step < c.shown.size(); ++step) {
            // While an animation runs, animCurrent is what is drawn; otherwise pattern is.
            shown.push_back(p.animStep > 0 ? p.animCurrent : p.pattern);
            pictures().UpdateAll();
            pictures().UpdateAll();
        }
        EXPECT_EQ(shown, c.shown) << "type " << c.type << " from " << c.first;
    }
}

TEST_F(PictureUpdate, EffectCounters) {
    Show(1, Args("a.png"));
    Picture& p = At(1);
    p.SetEffect(3, 4, 0, 2, 2); // two swings, half period 2
    p.SetEffect(4, 0, 0, 200, 3);
    p.SetEffect(5, 0, 0, 0, 2);  // blink, triangle
    p.SetEffect(7, 10, 0, 1, 2); // pulse with one frame of rest
    std::vector<int32_t> phases, swings, counters, pulses;
    for (int frame = 0; frame < 9; ++frame) {
        pictures().UpdateAll();
        phases.push_back(p.shakePhase);
        swings.push_back(p.shakeSwings);
        counters.push_back(p.blinkCounter);
        pulses.push_back(p.pulsePhase);
    }
    // The shake phase runs 3, 2, 1, 4; each return to 4 costs one swing, and with no swings left
    // the phase stays at 4.
    EXPECT_EQ(phases, (std::vector<int32_t>{3, 2, 1, 4, 3, 2, 1, 4, 4}));
    EXPECT_EQ(swings, (std::vector<int32_t>{2, 2, 2, 1, 1, 1, 1, 0, 0}));
    // The blink counter cycles 0 to 3, which is twice its period of 2.
    EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 0, 1, 2, 3, 0, 1}));
    // The pulse counts 4 down to 0, including its frame of rest, then starts again.
    EXPECT_EQ(pulses, (std::vector<int32_t>{3, 2, 1, 0, 4, 3, 2, 1, 0}));
    // The three-frame effect has ended within the nine updates and keeps its start value of 200.
    EXPECT_EQ(p.focusRemaining, 0);
    EXPECT_EQ(p.focusZoomStart, 200);
}

} // namespace
} // namespace tarn::test
