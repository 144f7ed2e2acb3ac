// Showing pictures: the list and its index, fades, anchors, relative moves, scroll link, shapes, splits, queues.
#include "presentation/picture_fixture.h"
#include "support/picture_dump.h"

namespace tarn::test {
namespace {

using PictureShow = PictureTest;

// A new record starts hidden, fully transparent and unshown, with its drawn edges parked at -100.
// The timer cases show that TickTimer takes FrameStepFactor off remaining but never goes below -1:
// 1 at factor 2 lands on -1, 2 at factor 2 on 0, 5 at factor 1 on 4, and 0 or -1 both end at -1.
TEST_F(PictureShow, AFreshRecordAndTheTimer) {
    const Picture picture(7);
    EXPECT_EQ(picture.number, 7);
    EXPECT_EQ(picture.pattern, 1);
    EXPECT_EQ(picture.zoomX, 100);
    EXPECT_EQ(picture.zoomY, 100);
    EXPECT_EQ(picture.opacity, 0);
    EXPECT_EQ(picture.remaining, 0);
    EXPECT_TRUE(picture.hidden);
    EXPECT_EQ(picture.drawnLeft, -100);
    EXPECT_EQ(picture.drawnBottom, -100);
    EXPECT_EQ(picture.toneColor, kPictureNeutralColor);
    EXPECT_EQ(picture.focusZoom, 100);

    struct Case {
        int32_t remaining, factor, expected;
    };
    for (const Case& c : {Case{1, 2, -1}, Case{2, 2, 0}, Case{5, 1, 4}, Case{0, 1, -1}, Case{-1, 1, -1}}) {
        runtime.FrameStepFactor = c.factor;
        Picture timed(1);
        timed.remaining = c.remaining;
        timed.TickTimer();
        EXPECT_EQ(timed.remaining, c.expected) << c.remaining << " at factor " << c.factor;
    }
}

// FindFirstAtOrAbove gives the index of the first picture whose number is at least its argument,
// or the list size when there is none. With numbers 1 to 64, asking for 40 gives index 39 and
// asking for 65 gives 64, one past the end.
TEST_F(PictureShow, TheIndexAndTheSearch) {
    EXPECT_EQ(pictures().FindFirstAtOrAbove(5), 0); // empty list
    for (int32_t n = 1; n <= 64; ++n)
        pictures().pictures.emplace_back(n);
    pictures().RebuildIndex();
    EXPECT_EQ(pictures().bucketStart[0], 3);
    EXPECT_EQ(pictures().bucketStart[30], 63);
    EXPECT_EQ(pictures().bucketStart[31], 0);
    EXPECT_EQ(pictures().FindFirstAtOrAbove(1), 0);
    EXPECT_EQ(pictures().FindFirstAtOrAbove(40), 39);
    EXPECT_EQ(pictures().FindFirstAtOrAbove(65), 64);
    // A stale index (built for 64 pictures, 4 left) never answers beyond the list, nor past the answer.
    pictures().pictures.resize(4);
    EXPECT_EQ(pictures().FindFirstAtOrAbove(60), 4);
    EXPECT_EQ(pictures().FindFirstAtOrAbove(3), 2);
}

// Picture 6 is shown first, so the range 5 to 7 must put 5 in front of it and 7 after it, keeping
// the list ordered by number.
TEST_F(PictureShow, RangesInsertAroundExistingNumbersAndRecordTheCommand) {
    Images({{"a.png", 8, 8}});
    Show(6, Args("a.png", 50));
    // Every picture the range touches records the command's place, including picture 6, which
    // already existed.
    pictures().ShowPictures(5, 7, Args("a.png", 10), false, PictureCommandPlace{9, 8, 2, 11});
    ASSERT_EQ(pictures().pictures.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        const Picture& picture = pictures().pictures[static_cast<size_t>(k)];
        EXPECT_EQ(picture.number, 5 + k);
        EXPECT_EQ(picture.shownMap, 9);
        EXPECT_EQ(picture.shownEvent, 8);
        EXPECT_EQ(picture.shownCommon, 2);
        EXPECT_EQ(picture.shownLine, 11);
    }
    EXPECT_EQ(At(6).xStart, 50); // re-shown from where it stood, not started afresh
    EXPECT_EQ(At(5).xStart, 10);
    EXPECT_EQ(pictures().count, 3);
}

// The refused range must be reported with its two ends and must leave the list untouched.
TEST_F(PictureShow, RangesOfTenThousandOrMoreAreReportedAndRefused) {
    Images({{"a.png", 2, 2}});
    pictures().ShowPictures(0, 2000000000, Args("a.png"), false, place);
    ASSERT_EQ(Reports(), 1u);
    EXPECT_EQ(recorder.reports[0].message, Translate(kMsgPictureCountOverLimit));
    EXPECT_EQ(recorder.reports[0].detail, "0 - 2000000000");
    EXPECT_TRUE(pictures().pictures.empty());
    // Capacity 0 shows that the refusal happens before any space is reserved for two billion
    // records.
    EXPECT_EQ(pictures().pictures.capacity(), 0u); // nothing was allocated for the refused range

    // 0 to 10000 spans 10001 pictures and is refused; 0 to 9999 is exactly 10000 and is accepted.
    pictures().ShowPictures(0, 10000, Args("a.png"), false, place);
    EXPECT_EQ(Reports(), 2u);
    EXPECT_TRUE(pictures().pictures.empty());

    pictures().ShowPictures(0, 9999, Args("a.png"), false, place);
    EXPECT_EQ(Reports(), 2u);
    EXPECT_EQ(pictures().pictures.size(), 10000u);
    // All 10000 pictures name the same file and split, so they share a single store entry.
    EXPECT_EQ(store().entries().size(), 1u);
}

// A new picture fades in at its target position. A re-show at rest glides from its current values.
// A re-show during a running change starts from the point it has reached.
TEST_F(PictureShow, FadesStartFromZeroFromRestOrFromTheRunningChange) {
    Images({{"a.png", 8, 8}});
    Show(1, Args("a.png", 10, 20, 30));
    Picture& picture = At(1);
    EXPECT_EQ(picture.opacityStart, 0); // new: fades in at its target position
    EXPECT_EQ(picture.opacity, 255);
    EXPECT_EQ(picture.xStart, 10);
    EXPECT_EQ(picture.x, 10);
    EXPECT_EQ(picture.remaining, 30);
    EXPECT_FALSE(picture.hidden);

    picture.remaining = 0; // the fade has ended
    PictureShowArgs again = Args("a.png", 100, 20, 30);
    again.opacity = 128;
    Show(1, again);
    EXPECT_EQ(picture.opacityStart, 255); // at rest: from its current values
    EXPECT_EQ(picture.xStart, 10);
    EXPECT_EQ(picture.x, 100);
    EXPECT_EQ(picture.opacity, 128);

    picture.remaining = 15; // halfway
    again.opacity = 0;
    Show(1, again);
    // With remaining 15 of 30 the start becomes 100 + (-90 × 14) / 30 = 100 - 42 = 58. The opacity
    // start is not interpolated in the same way: it keeps the running change's starting opacity.
    EXPECT_EQ(picture.xStart, 100 + (10 - 100) * 14 / 30); // the position from where it is
    EXPECT_EQ(picture.opacityStart, 255);                  // the opacity from the running change's start
}

// Switching to anchor 1 on a 64 x 48 image moves the start by half the zoomed size. At zoom 100
// that is 32, 24 and at zoom 200 it is 64, 48. At zoom 50 nothing is compensated, so the start
// stays 0, 0.
TEST_F(PictureShow, AnchorChangesCompensateAtWholeZoomFactors) {
    Images({{"a.png", 64, 48}});
    struct Case {
        int32_t zoom, startX, startY;
    };
    for (const Case& c : {Case{100, 32, 24}, Case{50, 0, 0}, Case{200, 64, 48}}) {
        SCOPED_TRACE(c.zoom);
        pictures().Reset(false);
        PictureShowArgs args = Args("a.png");
        args.zoomX = args.zoomY = c.zoom;
        Show(1, args);
        args.anchor = 1;
        Show(1, args);
        EXPECT_EQ(At(1).xStart, c.startX);
        EXPECT_EQ(At(1).yStart, c.startY);
        EXPECT_EQ(At(1).anchor, 1);
    }
}

// Frame by frame, a showing picture glides from where it stood, whatever its new anchor or image size.
TEST_F(PictureShow, AShowingPictureStartsFromItsNewAnchorAndSizeWithoutAJump) {
    // Each case checks drawnLeft and drawnTop at chosen values of remaining, so only the
    // interpolation inside Draw decides the result.
    Images({{"a.png", 64, 48}, {"b.png", 128, 96}});
    struct Frame {
        int32_t remaining, left, top;
    };
    auto glide = [&](const char* what, const std::vector<Frame>& frames) {
        Picture& picture = At(1);
        for (const Frame& f : frames) {
            picture.remaining = f.remaining;
            picture.Draw(false);
            EXPECT_EQ(picture.drawnLeft, f.left) << what << ", " << f.remaining << " frames left";
            EXPECT_EQ(picture.drawnTop, f.top) << what << ", " << f.remaining << " frames left";
        }
    };
    auto show = [&](const char* name, int32_t x, int32_t y, int32_t anchor, int32_t zoom, int32_t frames) {
        PictureShowArgs args = Args(name, x, y, frames);
        args.anchor = anchor;
        args.zoomX = args.zoomY = zoom;
        Show(1, args);
    };

    // Resting at left 100, top 100, then centred over 60 frames: on the spot, or on to a new centre.
    show("a.png", 100, 100, 0, 100, 0);
    // 132, 124 is the centre of the 64 x 48 image resting at 100, 100. The picture therefore does
    // not move on any frame.
    show("a.png", 132, 124, 1, 100, 60);
    glide("centred on the spot", {{60, 100, 100}, {30, 100, 100}, {1, 100, 100}, {0, 100, 100}});
    pictures().Reset(false);
    show("a.png", 100, 100, 0, 100, 0);
    // The centre moves to 200, 124, so the final left edge is 200 - 32 = 168. With 30 of 60 frames
    // left the left edge is 100 + 68 / 2 = 134; with 15 left it is 100 + 68 × 45 / 60 = 151.
    show("a.png", 200, 124, 1, 100, 60);
    glide("centred and moved", {{60, 100, 100}, {30, 134, 100}, {15, 151, 100}, {0, 168, 100}});

    // At zoom 50 nothing is compensated: the new anchor places the start at once.
    pictures().Reset(false);
    // At zoom 50 the image is 32 x 24 on screen. Centring at 100, 100 therefore places the left
    // edge at 84 and the top at 88 from the first frame, with no glide.
    show("a.png", 100, 100, 0, 50, 0);
    show("a.png", 100, 100, 1, 50, 60);
    glide("centred at zoom 50", {{60, 84, 88}, {30, 84, 88}, {0, 84, 88}});

    // A centred picture given a larger image grows about its centre from the first frame.
    pictures().Reset(false);
    show("a.png", 100, 100, 1, 100, 0);
    glide("centred 64 x 48", {{0, 68, 76}});
    // The start size is taken from the new 128 x 96 image. The picture therefore sits at 100 - 64
    // = 36, 100 - 48 = 52 for the whole change instead of growing out of the old size.
    show("b.png", 100, 100, 1, 100, 60);
    EXPECT_EQ(At(1).cellWidthStart, 128);
    EXPECT_EQ(At(1).cellHeightStart, 96);
    glide("centred 128 x 96", {{60, 36, 52}, {30, 36, 52}, {0, 36, 52}});
}

// A relative show adds its x to the current x: 40 + 10 = 50.
TEST_F(PictureShow, RelativeShowsAndTheScrollLink) {
    Images({{"a.png", 8, 8}});
    Show(1, Args("a.png", 40, 0));
    PictureShowArgs relative = Args("a.png", 10, 0);
    relative.relative = true;
    Show(1, relative);
    EXPECT_EQ(At(1).x, 50);

    // The map scroll is stored at four times pixel scale, as the comments note. A scrollX of 400
    // therefore moves a linked picture by 100 pixels, and a scrollY of 80 by 20.
    map.scrollX = 400; // 100 pixels
    map.scrollY = 80;  // 20 pixels
    PictureShowArgs linked = Args("a.png", 10, 0);
    linked.blend = kPictureScrollLink;
    Show(2, linked);
    EXPECT_TRUE(At(2).scrollLinked);
    EXPECT_EQ(At(2).x, 110);
    EXPECT_EQ(At(2).y, 20);
    // The scroll-link bit is taken out of blend and kept as the scrollLinked flag, so the stored
    // blend is 0.
    EXPECT_EQ(At(2).blend, 0);
    linked.relative = true;
    Show(2, linked); // already linked: no second scroll
    EXPECT_EQ(At(2).x, 120);
    PictureShowArgs unlinked = Args("a.png", 10, 0);
    unlinked.relative = true;
    Show(2, unlinked); // the link goes and the scroll comes off once
    EXPECT_FALSE(At(2).scrollLinked);
    // Unlinking removes the 100-pixel scroll once, after the relative 10 is added: 120 + 10 - 100
    // = 30.
    EXPECT_EQ(At(2).x, 120 + 10 - 100);

    PictureShowArgs tiled = Args("a.png");
    // The tiled-edges bit is split off in the same way, leaving blend 2 and no scroll link.
    tiled.blend = kPictureTiledEdges | 2;
    Show(3, tiled);
    EXPECT_TRUE(At(3).tiledEdges);
    EXPECT_FALSE(At(3).scrollLinked);
    EXPECT_EQ(At(3).blend, 2);
}

// Each case starts from a reset list, so unparsed fields keep a fresh record's values. A
// lower-case triangle direction is reported, but the picture stays shown with parameter -1. An
// unknown or badly formed name is both reported and erased.
TEST_F(PictureShow, TheShapeTable) {
    struct Case {
        const char* name;
        int32_t code, param, filled;
        bool reported, erased;
    };
    const Case cases[] = {
        {"<SQUARE>", 0, -1, 1, false, false},
        {"<SQUARE>FRAME", 0, -1, 0, false, false},
        {"<LINE>FRAME", 1, -1, 1, false, false},
        {"<CIRCLE>", 2, -1, 1, false, false},
        {"<TRI-LEFT>", 3, 2, 1, false, false},
        {"<TRI-UP>FRAME", 3, 4, 0, false, false},
        {"<TRI-left>", 3, -1, 1, true, false},
        {"<GRADX-999-000>", 4, 999000, 1, false, false},
        {"<GRADY-911-119>", 5, 911119, 1, false, false},
        {"<GRADX-9a9-000>", 4, 9, 1, false, false},
        {"<GRADX-999-00>", -1, -1, 1, true, true},
        {"<STAR>", -1, -1, 1, true, true},
        {" <SQUARE>", -1, -1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures().Reset(false);
        recorder.reports.clear();
        PictureShowArgs args = Args(c.name, 5, 6, 10);
        args.splitX = 40;
        args.splitY = 30;
        Show(1, args, true);
        Picture& picture = At(1);
        EXPECT_EQ(picture.shapeCode, c.code);
        EXPECT_EQ(picture.shapeParam, c.param);
        EXPECT_EQ(picture.filled, c.filled);
        EXPECT_EQ(Reports(), c.reported ? 1u : 0u);
        EXPECT_EQ(picture.erased, c.erased);
        EXPECT_TRUE(picture.isShape);
        // Shapes keep the requested 40 x 30 split as their size and always fade in from 0, because
        // no image entry is reused.
        if (!c.erased) {
            EXPECT_EQ(picture.splitX, 40);
            EXPECT_EQ(picture.splitY, 30);
            EXPECT_EQ(picture.opacityStart, 0); // shapes hold no image: every show starts afresh
            EXPECT_EQ(picture.GetProperty(2), 40);
        }
    }
    // A bad triangle keeps the parameter it had.
    Show(1, Args("<TRI-DOWN>"), true);
    // A bad direction does not overwrite the parameter set by the earlier valid "<TRI-DOWN>" show.
    Show(1, Args("<TRI-down>"), true);
    EXPECT_EQ(At(1).shapeParam, 1);
}

// A zero split is raised to 1 in every case. The report appears only once TestPlayFlag is set.
TEST_F(PictureShow, SplitsOfZeroAndPatternsBeyondThePieces) {
    Images({{"a.png", 8, 8}});
    PictureShowArgs args = Args("a.png");
    args.splitX = 0;
    Show(1, args);
    EXPECT_EQ(At(1).splitX, 1);
    EXPECT_EQ(Reports(), 0u); // quietly raised outside test play
    runtime.TestPlayFlag = 1;
    Show(2, args);
    EXPECT_EQ(At(2).splitX, 1);
    ASSERT_EQ(Reports(), 1u);
    EXPECT_EQ(recorder.reports[0].detail, Translate(kMsgPictureDelayPositionNote));

    PictureShowArgs twoByTwo = Args("a.png", 0, 0, 0);
    twoByTwo.splitX = twoByTwo.splitY = 2;
    Show(3, twoByTwo);
    // A 2 x 2 split has 4 pieces, so pattern 5 is reported with picture 3, pattern 5 and limit 4.
    // The change is then dropped: total stays 0 and remaining is not set to 30.
    twoByTwo.pattern = 5;
    twoByTwo.frames = 30;
    Show(3, twoByTwo);
    ASSERT_EQ(Reports(), 2u);
    EXPECT_EQ(recorder.reports[1].message, FormatText(Translate(kMsgPicturePatternTooLarge), 3, 5, 4));
    EXPECT_EQ(At(3).total, 0); // the timer is not set
    EXPECT_NE(At(3).remaining, 30);
}

// A delay only queues the command. The picture stays hidden with no image, and the arguments are
// packed into pendingArgs with the file name kept alongside in pendingTexts.
TEST_F(PictureShow, DelayedCommandsOnlyQueue) {
    Images({{"a.png", 8, 8}});
    PictureShowArgs args = Args("a.png", 10, 20, 30);
    args.delay = 5;
    args.splitX = 2;
    args.colour = 0x010203;
    Show(1, args);
    const Picture& picture = At(1);
    EXPECT_TRUE(picture.hidden);
    EXPECT_EQ(picture.image, 0);
    ASSERT_EQ(picture.pendingArgs.size(), 1u);
    EXPECT_EQ(picture.pendingTexts[0], "a.png");
    EXPECT_EQ(picture.pendingArgs[0],
              (std::vector<int32_t>{5, 0, 2, 1, 10, 20, 1, 255, 0, 30, 100, 100, 0, 0, 0x010203, 0}));
    // Change and erase commands queue behind the show with their own shorter packings. The erase
    // queues an empty text.
    pictures().ChangePictures(1, 1, args, place);
    pictures().ErasePictures(1, 1, 7, 3, kPictureNoColor);
    EXPECT_EQ(picture.pendingArgs[1], (std::vector<int32_t>{5, 2, 10, 20, 1, 255, 0, 30, 100, 100, 0, 0x010203, 0}));
    EXPECT_EQ(picture.pendingArgs[2], (std::vector<int32_t>{3, 3, 7, kPictureNoColor}));
    EXPECT_EQ(picture.pendingTexts[2], "");
    EXPECT_EQ(picture.changedLine, 7);
    // Cancelling empties both queues together without applying anything, so x is still the fresh
    // 0.
    pictures().CancelPending(1, 1);
    EXPECT_TRUE(picture.pendingArgs.empty());
    EXPECT_TRUE(picture.pendingTexts.empty());
    EXPECT_EQ(picture.x, 0); // cancelling changes no value
}

// A string picture gives back the file image it showed before and clears its file name. The store
// entry survives, because the picture still named the file at release time.
TEST_F(PictureShow, StringPicturesStartAfreshEveryTime) {
    Images({{"a.png", 8, 8}});
    Show(1, Args("a.png", 5, 5));
    PictureShowArgs text = Args("Hello", 30, 40, 20);
    pictures().ShowStringPictures(1, 1, text, place);
    Picture& picture = At(1);
    EXPECT_TRUE(picture.isString);
    EXPECT_EQ(picture.text.source, "Hello");
    EXPECT_EQ(picture.image, 0);
    EXPECT_TRUE(picture.fileName.empty());
    EXPECT_EQ(store().entries().size(), 1u); // it still named the file when it gave it back
    EXPECT_EQ(picture.opacityStart, 0);

    picture.remaining = 0;
    text.x = 70;
    // Unlike an image picture at rest, a string picture re-shown jumps to the new x, fades in
    // again from 0, and restarts its 20-frame timer.
    pictures().ShowStringPictures(1, 1, text, place);
    EXPECT_EQ(picture.opacityStart, 0); // fades in again, unlike an image picture
    EXPECT_EQ(picture.xStart, 70);
    EXPECT_DOUBLE_EQ(picture.text.x, 70.0);
    EXPECT_EQ(picture.remaining, 20);
}

} // namespace
} // namespace tarn::test

namespace tarn::test {
namespace {

// The dump writes fields in the record's own order, from image to filled. It counts only the
// pictures actually shown, here 2 and 3.
TEST_F(PictureShow, DumpPicturesListsEveryFieldInTheRecordsOrder) {
    Images({{"a.png", 8, 8}});
    Show(2, Args("a.png", 11, 12));
    pictures().ShowStringPictures(3, 3, Args("\x82\xa0"), place);
    const Json dump = DumpPictures(pictures());
    EXPECT_EQ(dump.Get("count")->AsInt(), 2);
    const Json& first = (*dump.Get("pictures"))[0];
    const auto& members = first.Members();
    ASSERT_GE(members.size(), 100u);
    EXPECT_EQ(members.front().first, "image");
    EXPECT_EQ(members[1].first, "previousImage");
    EXPECT_EQ(members[2].first, "text");
    EXPECT_EQ(members.back().first, "filled");
    EXPECT_EQ(first.Get("number")->AsInt(), 2);
    EXPECT_EQ(first.Get("x")->AsInt(), 11);
    EXPECT_EQ(first.Get("fileName")->AsString(), "a.png");
    // A text whose bytes are not plain ASCII is dumped as the hex of its raw bytes.
    EXPECT_EQ((*dump.Get("pictures"))[1].Get("text")->Get("source")->Get("hex")->AsString(), "82a0");
}

} // namespace
} // namespace tarn::test
