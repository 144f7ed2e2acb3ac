// The picture image store: sharing, release, the too-large split, cutting, failures and both reloads.
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_fixture.h"

namespace tarn::test {
namespace {

using PictureStore = PictureTest;

PictureShowArgs Split(const std::string& name, int32_t sx, int32_t sy) {
    PictureShowArgs args;
    args.name = name;
    args.splitX = sx;
    args.splitY = sy;
    return args;
}

TEST_F(PictureStore, PicturesShareEntriesAndTheLastUserGivesTheFileBack) {
    Images({{"a.png", 8, 8}, {"b.png", 4, 4}});
    Show(1, Split("a.png", 4, 1));
    Show(2, Split("a.png", 4, 1));
    Show(3, Split("a.png", 2, 2));
    ASSERT_EQ(store().entries().size(), 2u);
    EXPECT_EQ(gPictureFileReads, 2); // one read per entry: the second picture reuses the first
    EXPECT_EQ(At(1).image, At(2).image);
    EXPECT_NE(At(1).image, At(3).image);

    // A fading erase of the 2 x 2 picture keeps both entries while the others show the file.
    pictures().ErasePictures(3, 3, 30, 0, kPictureNoColor);
    EXPECT_EQ(store().entries().size(), 2u);

    // The last pictures that show "a.png" move to another file: both splits go.
    Show(1, Split("b.png", 1, 1));
    EXPECT_EQ(store().entries().size(), 3u); // picture 2 (and 3) still name "a.png"
    Show(2, Split("b.png", 1, 1));
    Show(3, Split("b.png", 1, 1));
    ASSERT_EQ(store().entries().size(), 1u);
    EXPECT_EQ(store().entry(0).name, "b.png");
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(PictureStore, ASplitLargerThanTheImageCutsOneWholePieceAndKeepsItsKey) {
    Images({{"thin.png", 4, 4}});
    Show(1, Split("thin.png", 8, 1));
    ASSERT_EQ(Reports(), 1u);
    EXPECT_NE(recorder.reports[0].message.find("8"), std::string::npos);
    ASSERT_EQ(store().entries().size(), 1u);
    const PictureImageEntry& entry = store().entry(0);
    EXPECT_EQ(entry.splitX, 8); // the key as requested
    EXPECT_EQ(entry.splitY, 1);
    EXPECT_EQ(entry.pieces.size(), 1u);
    EXPECT_EQ(entry.pieceWidth, 4);
    EXPECT_EQ(At(1).splitX, 8); // the picture keeps the requested split too
    EXPECT_EQ(At(1).cellWidth, 4);

    // A second show with the same split finds the entry: no second read, no second report.
    Show(2, Split("thin.png", 8, 1));
    EXPECT_EQ(gPictureFileReads, 1);
    EXPECT_EQ(Reports(), 1u);
    EXPECT_EQ(store().entries().size(), 1u);
}

TEST_F(PictureStore, PiecesAreCutRowByRowAndTheRemainderIsLeftOut) {
    Images({{"wide.png", 100, 30}});
    Show(1, Split("wide.png", 3, 2));
    const Picture& picture = At(1);
    ASSERT_EQ(picture.pieces.size(), 6u);
    EXPECT_EQ(picture.cellWidth, 33);
    EXPECT_EQ(picture.cellHeight, 15);
    // Pixel (x, y) of the image is red x, green y: each piece's first pixel tells where it was cut.
    const int expected[6][2] = {{0, 0}, {33, 0}, {66, 0}, {0, 15}, {33, 15}, {66, 15}};
    for (size_t k = 0; k < 6; ++k) {
        int w = 0, h = 0;
        ASSERT_EQ(GfxGetSize(picture.pieces[k], &w, &h), 0);
        EXPECT_EQ(w, 33);
        EXPECT_EQ(h, 15);
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(GfxReadPixels(picture.pieces[k], pixels));
        EXPECT_EQ(pixels[0], expected[k][0]) << "piece " << k;
        EXPECT_EQ(pixels[1], expected[k][1]) << "piece " << k;
    }
}

TEST_F(PictureStore, MissingAndUndecodableFilesLeaveThePictureErased) {
    Json spec = Json::Object();
    Json files = Json::Array();
    Json broken = Json::Object();
    broken.Set("path", "Data/broken.png");
    broken.Set("hex", "89504e470d0a1a0a0000");
    files.Push(broken);
    spec.Set("files", files);
    WriteGameFiles(BuildGameFiles(spec), recorder.folder());
    for (const char* name : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        recorder.reports.clear();
        Show(1, Split(name, 1, 1));
        EXPECT_TRUE(At(1).erased);
        EXPECT_EQ(At(1).image, 0);
        EXPECT_TRUE(store().entries().empty());
        ASSERT_EQ(Reports(), 1u);
        EXPECT_EQ(recorder.reports[0].message, Translate(kMsgPictureFileReadError));
        EXPECT_NE(recorder.reports[0].detail.find(std::string("Data/") + name), std::string::npos);
    }
    // "<<ERROR>>" and an empty name fail without a report.
    recorder.reports.clear();
    Show(2, Split("<<ERROR>>", 1, 1));
    EXPECT_TRUE(At(2).erased);
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(PictureStore, ReloadModeZeroKeepsEveryHandleNumber) {
    Images({{"a.png", 8, 8}});
    Show(1, Split("a.png", 2, 2));
    const Picture before = At(1);
    const PictureImageEntry entry = store().entry(0);
    // The file changes on disk (a device loss would lose the pixels); mode 0 loads it into the same handles.
    PlainImage("a.png", 8, 8, 0x11223344);
    pictures().RePictureControl(0);
    EXPECT_EQ(store().entry(0).whole, entry.whole);
    EXPECT_EQ(store().entry(0).pieces, entry.pieces);
    EXPECT_EQ(At(1).image, before.image);
    EXPECT_EQ(At(1).pieces, before.pieces);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(GfxReadPixels(At(1).pieces[3], pixels));
    EXPECT_EQ(pixels[0], 0x11); // the piece sees the reloaded image
}

TEST_F(PictureStore, ReloadModeOneRecutsWithTheTooLargeRuleAndRepointsPictures) {
    Images({{"thin.png", 4, 4}, {"frame.png", 12, 12}});
    Show(1, Split("thin.png", 8, 1));
    Show(2, Split("frame.png", 40, 30), true); // a window picture: a 3 x 3 split, its own size kept
    const GraphicHandle oldWhole = store().entry(0).whole;
    const size_t reportsBefore = Reports();
    pictures().RePictureControl(1);
    EXPECT_EQ(Reports(), reportsBefore); // the too-large split was reported at the first load only
    ASSERT_EQ(store().entries().size(), 2u);
    const PictureImageEntry& thin = store().entry(0);
    EXPECT_NE(thin.whole, oldWhole);
    ASSERT_EQ(thin.pieces.size(), 1u);
    EXPECT_EQ(thin.pieceWidth, 4);
    EXPECT_EQ(At(1).image, thin.whole);
    EXPECT_EQ(At(1).pieces, thin.pieces);
    EXPECT_EQ(At(1).splitX, 8);
    EXPECT_EQ(At(2).splitX, 40);
    EXPECT_EQ(At(2).splitY, 30);
    EXPECT_EQ(At(2).pieces.size(), 9u);
    EXPECT_EQ(At(2).image, store().entry(1).whole);
    // The old handles are gone; pictures' stale copies would draw nothing.
    int w = 0, h = 0;
    EXPECT_EQ(GfxGetSize(oldWhole, &w, &h), -1);
}

// Both restore sequences reload the shown pictures: the device-loss callback into the same handles, the
// full reload into new ones, which the picture follows.
TEST_F(PictureStore, BothRestoreSequencesShowTheRewrittenFile) {
    Images({{"a.png", 8, 8}});
    Show(1, Split("a.png", 2, 2));
    const GraphicHandle first = At(1).image;
    ScreenSetRestoreCallback(&OnGraphicsRestored);
    struct Case {
        const char* restore;
        uint32_t colour;
        bool sameHandle;
    };
    for (const Case& c : {Case{"device restore", 0x11223344u, true}, Case{"full reload", 0x55667788u, false}}) {
        SCOPED_TRACE(c.restore);
        PlainImage("a.png", 8, 8, c.colour);
        if (c.sameHandle)
            ScreenRunRestoreCallback();
        else
            ReloadAllGraphics();
        EXPECT_EQ(At(1).image == first, c.sameHandle);
        for (const GraphicHandle handle : {At(1).image, At(1).pieces.back()}) {
            std::vector<uint8_t> pixels;
            ASSERT_TRUE(GfxReadPixels(handle, pixels));
            ASSERT_FALSE(pixels.empty());
            EXPECT_EQ(pixels[0], c.colour >> 24);
            EXPECT_EQ(pixels[pixels.size() - 2], (c.colour >> 8) & 0xFF);
        }
    }
    ScreenSetRestoreCallback(nullptr);
    EXPECT_EQ(Reports(), 0u);
}

TEST_F(PictureStore, ResetWithReleaseDeletesEveryImage) {
    Images({{"a.png", 8, 8}});
    Show(1, Split("a.png", 2, 2));
    EXPECT_EQ(GfxCountImages(), 5);
    pictures().Reset(true);
    EXPECT_TRUE(pictures().pictures.empty());
    EXPECT_TRUE(store().entries().empty());
    EXPECT_EQ(GfxCountImages(), 0);
}

TEST_F(PictureStore, HugeSplitsAreRefusedWithoutOverflow) {
    Images({{"a.png", 8, 8}});
    Show(1, Split("a.png", 100000, 100000));
    EXPECT_TRUE(At(1).erased);
    ASSERT_EQ(Reports(), 1u);
    EXPECT_EQ(recorder.reports[0].detail, Translate(kMsgPictureNotShownDivisions));
    EXPECT_TRUE(store().entries().empty());
    EXPECT_EQ(gPictureFileReads, 0);
    // 100 x 99 pieces is below the limit; 100 x 100 is not.
    recorder.reports.clear();
    Show(2, Split("a.png", 100, 100));
    EXPECT_TRUE(At(2).erased);
    EXPECT_EQ(Reports(), 1u);
}

} // namespace
} // namespace tarn::test
