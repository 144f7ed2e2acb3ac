// The graphics cache's edge list, divided images, the restore sequences, and the fonts and icons cache.
#include "presentation/graphic_cache.h"

#include <gtest/gtest.h>

#include "data/archive_file_layer.h"
#include "data/language.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/handle.h"
#include "platform/system/window.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "platform/text/pinned_fonts.h"
#include "presentation/font_icon_cache.h"
#include "shell/runtime.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/image_writer.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Encodes a solid w x h PNG. The pixel callback ignores its coordinates and returns the same
// colour for every pixel.
std::vector<uint8_t> Png(int w, int h, uint32_t colour = 0x336699FF) {
    return test::WritePng(test::MakeTestImage(w, h, [&](int, int) { return colour; }));
}

// A started kit on the recording back end, a fresh Runtime and a fresh game folder with recorded reports.
class KitFixture : public ::testing::Test {
protected:
    // Kit setup for every test: the recording back end is selected and the screen mode set before
    // SysInitialize. The archive layer is reset, and the archive extension is set to "tarn", which
    // BasicData.tarn in IconListFileInsideAnArchive relies on.
    KitFixture() {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        started = SysInitialize() == 0;
        ResetArchiveFileLayer();
        SetArchiveExtension("tarn");
    }
    // Releases the cached images, the icons and the fonts while the kit is still started, then
    // shuts the kit down. Finally the back end is switched back to OpenGl for later tests.
    ~KitFixture() override {
        runtime.graphicCache.ReleaseAllGraphics();
        runtime.fontIconCache.ReleaseIcons();
        ResetArchiveFileLayer();
        FontDeleteAll();
        if (started) SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        test::WriteBinaryFile(recorder.folder() / relative, bytes);
    }
    void Remove(const std::string& relative) { std::filesystem::remove(recorder.folder() / relative); }
    GraphicCache& cache() { return runtime.graphicCache; }

    test::ReportRecorder recorder;
    Runtime runtime;
    ScopedRuntime scope{runtime};
    bool started = false;
};

using GraphicCacheTest = KitFixture;

// 64 x 32 cut into 16 x 16 pieces gives 4 across by 2 down: 8 pieces plus the whole image. A
// second load of the same name with another split returns true but keeps the first cut. An empty
// name returns true and adds no image.
TEST_F(GraphicCacheTest, LoadKeepsTheFirstSplitAndCutsRowByRow) {
    ASSERT_TRUE(started);
    Put("Data/tiles.png", Png(64, 32));
    ASSERT_TRUE(cache().LoadGraphic("tiles.png", 16, 16, 1));
    EXPECT_TRUE(cache().LoadGraphic("tiles.png", 1, 1, 0)); // the earlier split stays
    EXPECT_TRUE(cache().LoadGraphic("", 1, 1, 0));
    const int32_t image = cache().ImageNumber("tiles.png");
    EXPECT_EQ(image, 0);
    EXPECT_EQ(cache().ImageCount(), 1);
    ASSERT_EQ(cache().PieceCount(image), 1 + 8);
    EXPECT_EQ(cache().piecesAcross[0], 4);
    EXPECT_EQ(cache().piecesDown[0], 2);
    int w = 0, h = 0;
    GfxGetSize(cache().Handle(image, 5), &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    // Bounds-checked lookups.
    EXPECT_EQ(cache().Handle(image, 9), -1);
    EXPECT_EQ(cache().Handle(1, 0), -1);
    EXPECT_EQ(cache().Handle(-1, 0), -1);
    EXPECT_EQ(cache().WholeImageHandle("none.png"), -1);
}

// Each case would give pieces larger than the 8 x 8 image, or 0 pixels wide or high, so only piece
// 0, the whole image, is kept. That holds whether the split is given as a piece size in mode 1 or
// as a count in mode 0.
TEST_F(GraphicCacheTest, SplitsBelowOneOrZeroPixelPiecesKeepTheWholeImageOnly) {
    ASSERT_TRUE(started);
    Put("Data/small.png", Png(8, 8));
    struct Case {
        const char* name;
        int32_t a, b, mode;
    } cases[] = {{"small.png", 16, 16, 1}, {"Small.png", 0, 2, 0}, {"SMALL.png", 9, 1, 0}, {"small.PNG", 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cache().LoadGraphic(c.name, c.a, c.b, c.mode));
        const int32_t image = cache().ImageNumber(c.name);
        EXPECT_EQ(cache().PieceCount(image), 1);
        EXPECT_GT(cache().Handle(image, 0), 0);
    }
    // The same rule on a full reload.
    EXPECT_TRUE(cache().ReLoadGraphic(1));
    for (const Case& c : cases)
        EXPECT_EQ(cache().PieceCount(cache().ImageNumber(c.name)), 1);
}

// Neither failure adds an image. Each failure adds one report: the missing file's name appears in
// the detail, and the undecodable file's name is in extra.
TEST_F(GraphicCacheTest, FailuresReportAndAddNothing) {
    ASSERT_TRUE(started);
    Put("Data/broken.png", {1, 2, 3, 4});
    EXPECT_FALSE(cache().LoadGraphic("missing.png", 1, 1, 0));
    EXPECT_FALSE(cache().LoadGraphic("broken.png", 1, 1, 0));
    EXPECT_EQ(cache().ImageCount(), 0);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_NE(recorder.reports[0].detail.find("missing.png"), std::string::npos);
    EXPECT_EQ(recorder.reports[1].extra, "broken.png");
}

// The files were loaded as c, a, b, but the reload visits a, then b. When b is missing the reload
// stops: a already has new handles, c keeps its old ones, and the missing file adds one report. A
// 2 x 2 cut gives 5 pieces.
TEST_F(GraphicCacheTest, ReloadWalksNamesInByteOrderAndStopsAtAMissingFile) {
    ASSERT_TRUE(started);
    for (const char* name : {"c.png", "a.png", "b.png"})
        Put(std::string("Data/") + name, Png(4, 4));
    for (const char* name : {"c.png", "a.png", "b.png"})
        ASSERT_TRUE(cache().LoadGraphic(name, 2, 2, 0));
    const int a = cache().WholeImageHandle("a.png"), c = cache().WholeImageHandle("c.png");
    Remove("Data/b.png");
    EXPECT_FALSE(cache().ReLoadGraphic(1));
    EXPECT_NE(cache().WholeImageHandle("a.png"), a); // made again
    EXPECT_EQ(cache().WholeImageHandle("c.png"), c); // not reached
    EXPECT_EQ(cache().PieceCount(cache().ImageNumber("a.png")), 5);
    EXPECT_EQ(recorder.reports.size(), 1u);

    // An image that no longer decodes keeps no handles rather than a -1.
    Put("Data/b.png", Png(4, 4));
    Put("Data/a.png", {9, 9, 9});
    // With every file present the reload succeeds, yet a.png, which no longer decodes, ends with 0
    // pieces and no whole-image handle.
    EXPECT_TRUE(cache().ReLoadGraphic(1));
    EXPECT_EQ(cache().PieceCount(cache().ImageNumber("a.png")), 0);
    EXPECT_EQ(cache().WholeImageHandle("a.png"), -1);
    EXPECT_TRUE(cache().ReLoadGraphic(0));

    // Mode 0 keeps the handles and the pixels follow the file.
    const int c2 = cache().WholeImageHandle("c.png");
    Put("Data/c.png", Png(4, 4, 0xFF0000FF));
    EXPECT_TRUE(cache().ReLoadGraphic(0));
    EXPECT_EQ(cache().WholeImageHandle("c.png"), c2);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(GfxReadPixels(cache().Handle(cache().ImageNumber("c.png"), 1), pixels));
    EXPECT_EQ(pixels[0], 0xFF);

    EXPECT_TRUE(cache().ReleaseAllGraphics());
    EXPECT_EQ(cache().ImageCount(), 0);
    EXPECT_TRUE(cache().nameIndex.empty());
}

// The caller owns every handle made here and deletes them at the end. A 1 x 1 split leaves the
// vector untouched, so the 42 remains. A 2 x 2 split replaces the vector with 5 handles, the first
// being the returned one.
TEST_F(GraphicCacheTest, DividedImagesOutsideTheCache) {
    ASSERT_TRUE(started);
    Put("Data/skin.png", Png(8, 4));
    std::vector<int> pieces{42};
    const int whole = LoadDividedGraphic("skin.png", 1, 1, &pieces, false);
    EXPECT_GT(whole, 0);
    EXPECT_EQ(pieces, std::vector<int>{42}); // 1 x 1 leaves the list alone
    const int divided = LoadDividedGraphic("skin.png", 2, 2, &pieces, false);
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0], divided);
    EXPECT_EQ(LoadDividedGraphic("", 2, 2, &pieces, false), -1);
    // With the last argument true, a missing file returns -1 without a report. With it false, the
    // same failure adds one report.
    EXPECT_EQ(LoadDividedGraphic("gone.png", 2, 2, &pieces, true), -1);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(LoadDividedGraphic("gone.png", 2, 2, &pieces, false), -1);
    EXPECT_EQ(recorder.reports.size(), 1u);
    HandleDelete(whole);
    for (int handle : pieces)
        HandleDelete(handle);
}

TEST_F(GraphicCacheTest, IconsFromTheFolderInNameOrder) {
    ASSERT_TRUE(started);
    // The number is read from the digits with leading zeros dropped, so 012 becomes 12 and 007
    // becomes 7. The expected list gives which names are kept and in what order. "icon0999.png",
    // "icon12345.png" and the text file are not in it.
    const auto matched = MatchIconFiles(
        {"icon1234.png", "icon012.png", "icon0999.png", "icon5.png", "ICON007.PNG", "icon12345.png", "note.txt"});
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"ICON007.PNG", 7}, {"icon012.png", 12}, {"icon5.png", 5}, {"icon1234.png", 1234}};
    EXPECT_EQ(matched, expected);

    Put("Data/BasicData/icon012.png", Png(24, 24));
    Put("Data/BasicData/icon1234.png", Png(16, 8));
    Put("Data/BasicData/icon0999.png", Png(16, 8));
    FontIconCache& icons = runtime.fontIconCache;
    icons.LoadIcons();
    EXPECT_GT(icons.IconHandle(12), 0);
    EXPECT_EQ(icons.iconWidths[12], 24);
    EXPECT_GT(icons.IconHandle(1234), 0);
    EXPECT_EQ(icons.iconHeights[1234], 8);
    // icon0999.png is on disk but was not accepted by the matcher, so icon 999 gets no handle. The
    // width table always has 10000 entries, indexed by icon number.
    EXPECT_EQ(icons.IconHandle(999), 0);
    EXPECT_EQ(icons.iconWidths.size(), 10000u);

    // The restore sequences reload the cache and the icons.
    const int before = icons.IconHandle(12);
    // Both restore sequences load the icons again. After OnGraphicsRestored, icon 12 has a live
    // handle that differs from the one before.
    OnGraphicsRestored();
    EXPECT_GT(icons.IconHandle(12), 0);
    EXPECT_NE(icons.IconHandle(12), before);
    ReloadAllGraphics();
    EXPECT_GT(icons.IconHandle(1234), 0);
}

// Inside the archive the list file names the icons. Blank lines, whether ended by CRLF or LF, add
// nothing. The icon number is read from characters 4 to 7 of each listed path, so
// "sub/icon0004.png" lands at icon 0. icon0005.png, which is only in the folder, is not loaded.
TEST_F(GraphicCacheTest, IconListFileInsideAnArchive) {
    ASSERT_TRUE(started);
    const std::string list = "icon0003.png\r\n\r\nsub/icon0004.png\n";
    Put("Data/BasicData.tarn", test::BuildArchive({{"EncodedIconList.xxxxx", {list.begin(), list.end()}},
                                                   {"icon0003.png", Png(10, 12)},
                                                   {"sub/icon0004.png", Png(6, 6)}}));
    Put("Data/BasicData/icon0005.png", Png(6, 6)); // the list wins over the folder
    FontIconCache& icons = runtime.fontIconCache;
    icons.LoadIcons();
    EXPECT_GT(icons.IconHandle(3), 0);
    EXPECT_EQ(icons.iconHeights[3], 12);
    EXPECT_EQ(icons.IconHandle(4), 0); // characters 4 to 7 of "sub/icon0004.png" are "icon"
    EXPECT_GT(icons.IconHandle(0), 0);
    EXPECT_EQ(icons.IconHandle(5), 0);
}

class FontSetupTest : public test::PinnedFonts {
protected:
    // LanguageIndex is a global that the cases change, so it is put back to 1 before the fonts are
    // released.
    void TearDown() override {
        LanguageIndex = 1;
        test::PinnedFonts::TearDown();
    }
    Runtime runtime;
    ScopedRuntime scope{runtime};
};

// Setup picks the default face from the character-set byte, the language and the font files
// present. That face fills slot 0, and slot 2 takes the game's own font-name string. The charset
// recorded for slot 0 follows the byte. The size percentage and the anti-aliasing default come out
// as 100 and 1 in every case.
TEST_F(FontSetupTest, DefaultFaceChain) {
    const std::string msGothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
    struct Case {
        const char* name;
        int charsetByte;
        int language;
        std::vector<std::string> fonts;
        std::string face;
        int charset;
    } cases[] = {
        {"Japanese", 1, 0, {test::kIpaGothic, test::kIpaPGothic}, msGothic, 1},
        {"English", 1, 1, {test::kIpaGothic, test::kIpaPGothic}, "MS UI Gothic", 1},
        {"DejaVu only", 1, 0, {test::kDejaVuSans}, "Meiryo UI", 1},
        {"Korean without Korean fonts", 2, 0, {test::kDejaVuSans}, "Malgun Gothic", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageIndex = c.language;
        FontUseOnlyFiles(c.fonts);
        runtime.gameBasicInfo.options[CharacterSet] = static_cast<int8_t>(c.charsetByte);
        runtime.gameBasicInfo.strings[GameFontName0 + 2] = "DejaVu Sans";
        FontIconCache& cache = runtime.fontIconCache;
        cache.Setup();
        EXPECT_EQ(cache.defaultFace, c.face);
        EXPECT_EQ(cache.faces[0], c.face);
        EXPECT_EQ(cache.faces[2], "DejaVu Sans");
        EXPECT_EQ(cache.charsets[0], c.charset);
        EXPECT_EQ(cache.fontPercent, 100);
        EXPECT_EQ(cache.defaultAntiAlias, 1);
    }
}

// Sizes 10 to 45 make 36 fonts, and asking again for an existing font neither creates nor counts
// one. Font 37 deletes all earlier fonts, so first becomes stale, and restarts the count at 1.
// After that, the lookup for size 10 returns 0.
TEST_F(FontSetupTest, TheThirtySeventhFontStartsAgain) {
    FontIconCache& cache = runtime.fontIconCache;
    cache.Setup();
    const int first = cache.GetFont(0, 10, 5, 0, 0);
    ASSERT_GT(first, 0);
    for (int size = 11; size < 45; ++size)
        ASSERT_GT(cache.GetFont(0, size, 5, 0, 0), 0);
    EXPECT_EQ(cache.GetFont(0, 10, 5, 0, 0), first); // already made: no new font
    EXPECT_GT(cache.GetFont(0, 45, 5, 0, 0), 0);
    EXPECT_EQ(cache.createdCount, 36);
    EXPECT_TRUE(FontIsLive(first));
    EXPECT_GT(cache.GetFont(0, 46, 5, 0, 0), 0);
    EXPECT_EQ(cache.createdCount, 1);
    EXPECT_FALSE(FontIsLive(first));
    EXPECT_EQ(cache.Handle(0, 0, 0, 10), 0);
    // -1 takes the default anti-aliasing; sizes above 400 are 400.
    const int large = cache.GetFont(1, 999, 5, 2, -1);
    EXPECT_EQ(large, cache.Handle(1, 2, 1, 400));
}

} // namespace
} // namespace tarn
