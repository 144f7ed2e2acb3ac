// Changing, erasing and querying pictures, free corners, and the picture effects.
#include "presentation/picture_fixture.h"

namespace tarn::test {
namespace {

using PictureChange = PictureTest;

// The range 1 to 10 holds only pictures 3 and 7. Each range command reaches both of them, and the
// size check shows that none of the commands creates pictures for the empty numbers.
TEST_F(PictureChange, ChangesActOnExistingPicturesOnly) {
    Images({{"a.png", 8, 8}});
    Show(3, Args("a.png"));
    Show(7, Args("a.png"));
    // The fourth value of the command place, 4, is what changedLine records for every picture the
    // change reaches.
    pictures().ChangePictures(1, 10, Args("", 40, 50, 0), PictureCommandPlace{1, 2, 3, 4});
    pictures().ErasePictures(1, 10, 30, 0, kPictureNoColor);
    pictures().SetEffect(1, 10, 0, 0, 0, 0, 5);
    ASSERT_EQ(pictures().pictures.size(), 2u);
    EXPECT_EQ(At(3).x, 40);
    EXPECT_EQ(At(7).y, 50);
    EXPECT_EQ(At(7).changedLine, 4);
    EXPECT_TRUE(At(3).erasing);
    EXPECT_EQ(At(7).flashTotal, 5);
}

// The change keeps zoomY, and that drags zoomX along with it. The later changes show where a
// change in progress restarts from.
TEST_F(PictureChange, ChangeKeepsZoomAsAPairAndRestartsFromCurrentValues) {
    Images({{"a.png", 8, 8}});
    Show(1, Args("a.png", 0, 0, 0));
    PictureShowArgs change = Args("", 100, 0, 20);
    change.zoomX = 150;
    change.zoomY = kPictureKeep;
    change.opacity = 55;
    Change(1, change);
    Picture& picture = At(1);
    EXPECT_EQ(picture.zoomX, 100); // one kept value keeps both
    EXPECT_EQ(picture.zoomY, 100);
    EXPECT_EQ(picture.opacity, 55);
    picture.remaining = 10; // halfway: x at 50, opacity at 155
    EXPECT_EQ(picture.GetProperty(0), 50);
    change.x = 0;
    change.relative = true;
    change.opacity = kPictureKeep;
    Change(1, change);
    // With the move from 100 to 0 over 20 frames, the new start is 100 + (-100) * 9 / 20 = 55.
    // Relative x 0 then makes the target equal to that start.
    EXPECT_EQ(picture.xStart, 100 + (0 - 100) * 9 / 20);
    EXPECT_EQ(picture.x, picture.xStart);
    // The opacity is kept, so its target stays 55, but its start moves to 55 + 200 * 9 / 20 = 145.
    EXPECT_EQ(picture.opacityStart, 55 + (255 - 55) * 9 / 20); // a change restarts the opacity too
    EXPECT_EQ(picture.opacity, 55);
    change.frames = 0;
    change.x = 7;
    change.relative = false;
    Change(1, change);
    EXPECT_EQ(picture.GetProperty(0), 7); // frames 0: at once
}

// scrollX 400 is 100 pixels, so map x 100 reads as screen x 0 through code 0. The stored x is the
// map value.
TEST_F(PictureChange, ScrollLinkedPicturesChangeInMapPixels) {
    Images({{"a.png", 8, 8}});
    map.scrollX = 400;
    PictureShowArgs linked = Args("a.png");
    linked.blend = kPictureScrollLink;
    Show(1, linked);
    Change(1, Args("", 100, 0));
    EXPECT_EQ(At(1).x, 100);
    EXPECT_EQ(At(1).GetProperty(0), 0);
}

TEST_F(PictureChange, EraseAtOnceWithAFadeAndTwice) {
    Images({{"a.png", 8, 8}});
    Show(1, Args("a.png"));
    Show(2, Args("a.png"));
    // Zero frames erases at once. The picture drops its image and code 9 reads 0, but the picture
    // stays findable.
    pictures().ErasePictures(1, 1, 0, 0, kPictureNoColor);
    EXPECT_TRUE(At(1).erased);
    EXPECT_EQ(At(1).image, 0);
    EXPECT_EQ(At(1).GetProperty(9), 0);
    EXPECT_EQ(store().entries().size(), 1u); // the image stays in the store

    pictures().ErasePictures(2, 2, 30, 0, 0x00C864); // tints toward (0, 200, 100) while it fades
    Picture& fading = At(2);
    EXPECT_TRUE(fading.erasing);
    EXPECT_FALSE(fading.erased);
    EXPECT_EQ(fading.remaining, 30);
    EXPECT_EQ(fading.tone, (std::array<int32_t, 3>{-255, 255, 0}));
    // Code 9 reads 1 throughout the fade. Setting remaining to 0 by hand stands for its last
    // frame.
    EXPECT_EQ(fading.GetProperty(9), 1);
    pictures().ErasePictures(2, 2, 0, 0, kPictureNoColor); // ignored during the fade
    EXPECT_FALSE(fading.erased);
    EXPECT_EQ(fading.remaining, 30);
    fading.remaining = 0;
    EXPECT_EQ(fading.GetProperty(9), 0);
}

// A 64 x 48 picture at (10, 20) spans 10 to 74 and 20 to 68.
TEST_F(PictureChange, FreeCorners) {
    Images({{"a.png", 64, 48}});
    Show(1, Args("a.png", 10, 20));
    PictureShowArgs corners = Args("");
    corners.corners = {0, 0, 100, 0, 0, 80, 100, 80};
    pictures().ChangePicturesFreeTransform(1, 1, corners, place);
    Picture& picture = At(1);
    EXPECT_TRUE(picture.freeTransform);
    // The box it stood in (ScreenScale 1 adds half a pixel to the far edges) is where the corners start.
    EXPECT_EQ(picture.drawnLeft, 10);
    EXPECT_EQ(picture.drawnTop, 20);
    EXPECT_EQ(picture.drawnRight, 74);
    EXPECT_EQ(picture.drawnBottom, 68);
    // The corners start from the old box and glide to the target corners. Only x is checked at its
    // start and only y at its target.
    EXPECT_EQ(picture.cornerXStart, (std::array<int32_t, 4>{10, 74, 10, 74}));
    EXPECT_EQ(picture.cornerY, (std::array<int32_t, 4>{0, 0, 80, 80}));
    // Codes 0 and 1 read the target corners' centre, (100 / 2, 80 / 2). Codes 19 and 20 read 100
    // and 80 for this set.
    EXPECT_EQ(picture.GetProperty(0), 50);
    EXPECT_EQ(picture.GetProperty(1), 40);
    EXPECT_EQ(picture.GetProperty(19), 100);
    EXPECT_EQ(picture.GetProperty(20), 80);

    // A plain change moves the corners' centre, keeping the shape.
    Change(1, Args("", 60, 40));
    // The centre moves from x 50 to 60, so each target x gains 10: {0, 100, 0, 100} becomes {10,
    // 110, 10, 110}.
    EXPECT_EQ(picture.cornerX, (std::array<int32_t, 4>{10, 110, 10, 110}));
    // Showing another file ends the free corners at their centre.
    Images({{"b.png", 4, 4}});
    Show(1, Args("b.png", 0, 0));
    EXPECT_FALSE(picture.freeTransform);
    EXPECT_EQ(picture.xStart, 60);
    // Once the corners end, code 13 reads -1 again.
    EXPECT_EQ(picture.GetProperty(13), -1);

    // Texts take no free corners: the first corner becomes the position.
    pictures().ShowStringPictures(2, 2, Args("text"), place);
    pictures().ChangePicturesFreeTransform(2, 2, corners, place);
    EXPECT_FALSE(At(2).freeTransform);
    // With every corner at 0 the text stays at x 0. Moving the first corner to 33 shows the
    // position really follows that corner.
    EXPECT_EQ(At(2).x, 0);
    corners.corners[0] = 33;
    pictures().ChangePicturesFreeTransform(2, 2, corners, place);
    EXPECT_EQ(At(2).x, 33);
}

// The corners come as x, y pairs, so x takes the odd places and y the even ones.
TEST_F(PictureChange, ShowOnFreeCorners) {
    Images({{"a.png", 8, 8}});
    PictureShowArgs args = Args("a.png");
    args.corners = {1, 2, 3, 4, 5, 6, 7, 8};
    args.angle = kPictureKeep;
    pictures().ShowPicturesFreeTransform(1, 1, args, place);
    Picture& picture = At(1);
    EXPECT_TRUE(picture.freeTransform);
    EXPECT_EQ(picture.cornerX, (std::array<int32_t, 4>{1, 3, 5, 7}));
    EXPECT_EQ(picture.cornerYStart, (std::array<int32_t, 4>{2, 4, 6, 8}));
    // A kept angle on a fresh picture starts at 0.
    EXPECT_EQ(picture.angleStart, 0);
    args.relative = true;
    pictures().ShowPicturesFreeTransform(1, 1, args, place);
    // Relative corners add to the current ones: 1 + 1, 3 + 3, 5 + 5, 7 + 7.
    EXPECT_EQ(picture.cornerX, (std::array<int32_t, 4>{2, 6, 10, 14}));
}

TEST_F(PictureChange, PropertyQueries) {
    Images({{"a.png", 64, 48}});
    // With no pictures at all, code 0 gives -1 and code 9 gives 0.
    EXPECT_EQ(pictures().GetPictureInfo(5, 0), -1); // no pictures at all
    EXPECT_EQ(pictures().GetPictureInfo(5, 9), 0);
    Show(1, Args("a.png", 0, 0, 0));
    PictureShowArgs move = Args("", 100, 0, 20);
    move.zoomX = 100;
    move.zoomY = 250;
    move.angle = 900;
    Change(1, move);
    Picture& picture = At(1);
    // Ten of 20 frames left is halfway. Code 0 reads 50 of 100 and code 6 reads 450 of 900. Codes
    // 7 and 12 read 175, halfway from 100 to 250. Code 11 reads 100, since zoomX 100 did not
    // change.
    picture.remaining = 10;
    struct Case {
        int32_t code, expected;
    };
    for (const Case& c :
         {Case{0, 50}, Case{2, 64}, Case{3, 48}, Case{4, 1}, Case{5, 255}, Case{6, 450}, Case{7, 175}, Case{9, 1},
          Case{10, -1}, Case{11, 100}, Case{12, 175}, Case{13, -1}, Case{21, -1}, Case{-1, -1}})
        EXPECT_EQ(pictures().GetPictureInfo(1, c.code), c.expected) << "code " << c.code;
    // An unused number gives -1 for code 0. Number 0 gives 0 for code 9, the same as when no
    // pictures exist.
    EXPECT_EQ(pictures().GetPictureInfo(2, 0), -1);
    EXPECT_EQ(pictures().GetPictureInfo(0, 9), 0);
    picture.remaining = 0;
    picture.zoomX = 150;
    // At rest, code 7 follows the zoomX just set.
    EXPECT_EQ(picture.GetProperty(7), 150);

    // Scroll link: map x 500 with the map scrolled by 800 quarter pixels is screen x 300.
    map.scrollX = 800;
    picture.scrollLinked = true;
    picture.x = 500;
    EXPECT_EQ(picture.GetProperty(0), 300);

    // The mouse against the box placed for this frame, edges included; a queued show still has the
    // default box.
    picture.scrollLinked = false;
    picture.remaining = -1;
    picture.x = 10;
    picture.y = 5;
    picture.zoomX = picture.zoomY = 100;
    runtime.inputState.mouseX = 10 + 64;
    runtime.inputState.mouseY = 5 + 48;
    // The far edge x 10 + 64 still counts as over the picture; one pixel more does not.
    EXPECT_EQ(picture.GetProperty(8), 1);
    runtime.inputState.mouseX = 10 + 65;
    EXPECT_EQ(picture.GetProperty(8), 0);
    PictureShowArgs queued = Args("a.png");
    queued.delay = 3;
    Show(4, queued);
    EXPECT_EQ(At(4).GetProperty(9), 1);
    runtime.inputState.mouseX = runtime.inputState.mouseY = -100;
    // The queued picture's box includes x -100 but not -99.
    EXPECT_EQ(At(4).GetProperty(8), 1);
    runtime.inputState.mouseX = -99;
    EXPECT_EQ(At(4).GetProperty(8), 0);
    At(1).erased = true; // positions, not references, survive the insertion above
    EXPECT_EQ(At(1).GetProperty(8), 0);
}

TEST_F(PictureChange, Effects) {
    Picture picture(1);
    picture.SetEffect(0, 200, 0, -200, 30);
    EXPECT_EQ(picture.flashColor, 200 << 16 | 100 << 8 | 0);
    EXPECT_EQ(picture.flashRemaining, 30);
    picture.SetEffect(0, 500, 0, 0, 30);
    EXPECT_EQ(picture.flashColor >> 16, 200);

    runtime.FrameStepFactor = 2;
    picture.SetEffect(1, 200, 200, 200, 30);
    // At FrameStepFactor 2, 30 frames become a toneTotal of 15. A blink of 1 frame still keeps a
    // period of 1 rather than 0.
    EXPECT_EQ(picture.toneTotal, 15);
    picture.SetEffect(5, 0, 0, 0, 1);
    EXPECT_EQ(picture.blinkPeriod, 1);
    runtime.FrameStepFactor = 1;

    // A second tone starts from the colour reached so far: 5 of 15 frames left of 100 -> 200.
    picture.toneRemaining = 5;
    picture.SetEffect(1, 0, 0, 0, 10);
    EXPECT_EQ(picture.toneColorStart, 167 << 16 | 167 << 8 | 167);
    // Inputs of 0, 0, 0 give the neutral colour as the new target.
    EXPECT_EQ(picture.toneColor, kPictureNeutralColor);

    picture.SetEffect(2, 10, 20, 0, 4);
    picture.offsetRemaining = 2;
    picture.SetEffect(2, 0, 0, 0, 4);
    // The offset (10, 20) has 2 of 4 frames left, so the new start is the halfway point (5, 10).
    EXPECT_EQ(picture.offsetXStart, 5);
    EXPECT_EQ(picture.offsetYStart, 10);

    picture.SetEffect(3, 4, 5, 6, 0);
    EXPECT_EQ(picture.shakeHalfPeriod, 1);
    EXPECT_EQ(picture.shakePhase, 2);
    // Zero frames still leaves a half period of 1. The third value, 6, becomes the swing count.
    EXPECT_EQ(picture.shakeSwings, 6);

    picture.SetEffect(4, 30, 40, 150, 10); // from 100 percent the centre jumps
    EXPECT_EQ(picture.focusXStart, 30);
    EXPECT_EQ(picture.focusZoomStart, 100);
    picture.focusRemaining = 5;
    picture.SetEffect(4, 90, 80, 200, 10); // during the first the centre glides from where it is
    // Five of 10 frames are left on the way from 100 to 150, so the zoom reached is 150 - 50 * 5 /
    // 10 = 125.
    EXPECT_EQ(picture.focusZoomStart, 125);
    EXPECT_EQ(picture.focusXStart, 30);
    EXPECT_EQ(picture.focusYStart, 40);

    picture.SetEffect(6, 0, 0, 0, 9);
    EXPECT_EQ(picture.blinkMode, 1);
    picture.SetEffect(7, 10, 20, 3, 6);
    EXPECT_EQ(picture.pulsePhase, 12);
    picture.SetEffect(10, 2, 5, 0, 4);
    EXPECT_EQ(picture.animMode, 2);
    EXPECT_EQ(picture.animCurrent, 2);
    EXPECT_EQ(picture.animCountdown, 4);

    // The copy lets the test compare after types 11 and -1. Both leave the flash and the animation
    // fields as they were.
    const Picture before = picture;
    picture.SetEffect(11, 1, 2, 3, 4);
    picture.SetEffect(-1, 1, 2, 3, 4);
    EXPECT_EQ(picture.flashColor, before.flashColor);
    EXPECT_EQ(picture.animFirst, before.animFirst);
}

} // namespace
} // namespace tarn::test
