// Character sprites: sheet layouts and frame choice, opacity and blend, shadow, colour effect, half-hide,
// and the subject resolved at each draw.
#include "presentation/character_sprite.h"

#include "data/database.h"
#include "events/store_fakes.h"
#include "presentation/map_draw_fixture.h"

namespace tarn::test {
namespace {

// Each test starts on a 20 x 15 map with event 0 at x 2, y 0. Sheet sizes are chosen so that each
// layout cuts into frames of known size. A system database with 10 types stands in for
// SysDataBase, and its type 9 holds the shadow sheet's name.
class Sprites : public MapDrawTest {
protected:
    void SetUp() override {
        MapDrawTest::SetUp();
        // Sheets named after their layout: 8-direction plain (6 columns of 24), 4-direction plain (3),
        // kind 1 4-direction (4), kind 2 8-direction (12), a single image, a shadow sheet (6 x 4 of 16 x 8).
        Images({{"plain8.png", 144, 128},
                {"plain4.png", 72, 128},
                {"stepT.png", 96, 128},
                {"walkTX.png", 288, 128},
                {"single$.png", 40, 50},
                {"shadow.png", 96, 32},
                {"tiles.png", 256, 64}});
        SmallMap small(20, 15);
        half = small.Tile(0x40);
        small.Event({.id = 0, .x = 2, .y = 0});
        small.Install(runtime());
        map().tilesetImage = "tiles.png";
        // Type 9 gets a single string item, and data 1 of that type holds "shadow.png". The shadow
        // test expects pieces of that sheet.
        shadows.kind = kDatabaseKindSystem;
        shadows.types.assign(10, DatabaseType{});
        shadows.types[9].itemCodes = {kItemKindString * 1000};
        shadows.SetDataCount(9, 2);
        shadows.WriteString(9, 1, 0, "shadow.png");
        runtime().links.SysDataBase = &shadows;
    }
    Character& event() { return map().events[0]; }
    // Shows `sheet` on event 0 and draws it once; the calls of that draw are recorded.
    CharacterSprite& Draw(const std::string& sheet) {
        event().SetGraphic(sheet);
        if (!sprite) sprite.emplace(SpriteSubject{SpriteSubject::Event, 0});
        GfxClearRecordedCalls();
        sprite->DrawCharacterSprite();
        return *sprite;
    }

    int32_t half = 0;
    Database shadows;
    std::optional<CharacterSprite> sprite;
};

// Piece 0 of a sheet is the whole image, so the expected frame is 1 + row * columns + column. For
// plain4 facing 4 with pattern 2, that is 1 + 1 * 3 + 2 = 6. For walkTX facing 3, pattern 1 and
// moving, it is 1 + 12 + (6 + 3 + 1) = 23.
TEST_F(Sprites, FramesFollowTheSheetLayoutDirectionPatternAndMotion) {
    struct Case {
        const char* sheet;
        bool eight;
        int16_t direction, pattern;
        bool moving;
        int32_t columns, frame;
    };
    const Case cases[] = {
        {"plain4.png", false, 4, 2, false, 3, 6},  // row 1, column 2
        {"plain4.png", false, 9, 0, false, 3, 10}, // a diagonal on a 4-direction sheet: row 3
        {"plain8.png", true, 7, 0, false, 6, 16},  // row 2 of the right half
        {"plain8.png", true, 2, 1, true, 6, 2},
        {"stepT.png", false, 2, 1, false, 4, 1}, // standing: column 0
        {"stepT.png", false, 2, 1, true, 4, 3},  // moving: columns 1 .. P
        {"walkTX.png", true, 2, 0, true, 12, 4},
        {"walkTX.png", true, 3, 1, true, 12, 23}, // diagonal, moving: right half plus a quarter
        {"single$.png", true, 6, 2, true, 1, 1},
    };
    for (const Case& c : cases) {
        // Resetting forces a fresh sprite, so no layout decided for the previous case carries
        // over.
        sprite.reset();
        event().eightDirGraphics = c.eight;
        event().direction = c.direction;
        event().pattern = c.pattern;
        event().betweenTiles = c.moving;
        const CharacterSprite& s = Draw(c.sheet);
        EXPECT_EQ(s.columns, c.columns) << c.sheet;
        EXPECT_EQ(s.frame, c.frame) << c.sheet << " d" << c.direction << " p" << c.pattern;
    }
    // The frame size reaches the character.
    sprite.reset();
    event().eightDirGraphics = true;
    Draw("plain8.png");
    // 144 / 6 columns = 24 and 128 / 4 rows = 32.
    EXPECT_EQ(std::pair(event().frameWidth, event().frameHeight), std::pair(24, 32));
}

// Releasing the cache makes the sheet be cut again under the changed option. One pattern on an
// 8-direction sheet leaves 2 columns of 144 / 2 = 72 pixels.
TEST_F(Sprites, APatternCountBelowOneCountsAsOne) {
    for (int8_t count : {0, -1}) {
        runtime().gameBasicInfo.options[AnimationPatterns] = count;
        sprite.reset();
        runtime().graphicCache.ReleaseAllGraphics();
        const CharacterSprite& s = Draw("plain8.png");
        EXPECT_EQ(s.columns, 2) << int(count);
        EXPECT_EQ(s.frameWidth, 72) << int(count);
    }
}

// The expected pair is the mode and parameter passed to GfxSetBlendMode. Blends 0, 1, 2 and 3 map
// to modes 0, 2, 3 and 11, with the opacity as the parameter. Soft mode turns a full-opacity plain
// draw into mode 1 with 254. An opacity of 0 draws nothing at all.
TEST_F(Sprites, OpacityAndBlendChooseTheKitBlend) {
    struct Case {
        int32_t soft;
        int16_t opacity, blend;
        std::vector<double> expected;
    };
    for (const Case& c : {Case{0, 255, 0, {0, 255}}, Case{1, 255, 0, {1, 254}}, Case{0, 128, 1, {2, 128}},
                          Case{0, 200, 2, {3, 200}}, Case{0, 90, 3, {11, 90}}}) {
        runtime().gameIni.SoftModeFlag = c.soft;
        event().opacity = c.opacity;
        event().blendMode = c.blend;
        Draw("plain8.png");
        ASSERT_FALSE(Calls("GfxSetBlendMode").empty());
        EXPECT_EQ(Calls("GfxSetBlendMode")[0].args, c.expected) << c.soft << " " << c.opacity << " " << c.blend;
        EXPECT_EQ(Calls("GfxDrawImage").size(), 1u);
    }
    event().opacity = 0;
    Draw("plain8.png");
    EXPECT_TRUE(Drawn().empty());
}

// With height 12, the 16 x 8 shadow is narrowed by 3 on each side and its top lowered by 1. That
// gives x from 43 to 53 and y from 25 to 31 around feet at (48, 32).
TEST_F(Sprites, TheShadowNarrowsAndRisesWithHeight) {
    runtime().gameBasicInfo.options[CharacterShadows] = 1;
    event().extraBytes[0] = 1;
    event().height = 12;
    Draw("plain8.png");
    const std::vector<GfxCall> stretched = Calls("GfxDrawImageStretched");
    ASSERT_EQ(stretched.size(), 1u);
    // Feet at x 48, depth 32; a shadow half width of 8 and height 8.
    EXPECT_EQ(std::vector<double>(stretched[0].args.begin(), stretched[0].args.begin() + 4),
              (std::vector<double>{48 - 8 + 3, 32 - 8 + 1, 48 + 8 - 3, 32 - 1}));
    EXPECT_EQ(PieceName(int(stretched[0].args[4])), "shadow.png#2"); // facing down, pattern 1
    // Shadow number 255 draws none.
    event().extraBytes[0] = 255;
    Draw("plain8.png");
    EXPECT_TRUE(Calls("GfxDrawImageStretched").empty());
}

// The effect value packs red 200, green 100 and blue 100. The sprite is drawn once normally, then
// a second time with blend mode 2 and brightness on the red channel only. The final brightness
// call restores 255, 255, 255, so later draws are not tinted.
TEST_F(Sprites, ARedColourEffectAddsTheFullChannelInASecondDraw) {
    event().SetColourEffect((200 << 16) | (100 << 8) | 100, 10);
    Draw("plain8.png");
    std::vector<std::string> sequence;
    for (const GfxCall& call : GfxRecordedCalls()) {
        std::string line = call.name;
        for (double a : call.args)
            line += " " + std::to_string(int(a));
        if (call.name != "GfxDrawImage") sequence.push_back(line);
        else sequence.push_back("draw");
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"GfxSetBlendMode 0 255", "GfxSetBrightness 255 255 255", "draw",
                                                  "GfxSetBlendMode 2 255", "GfxSetBrightness 255 0 0", "draw",
                                                  "GfxSetBrightness 255 255 255"}));
}

// The lower 16 rows are drawn first at alpha 85 and the upper 32 - 16 rows at full opacity. While
// jumpRemaining is above 0, the whole frame is drawn once instead.
TEST_F(Sprites, AHalfHideTileDrawsTheLowerHalfFaintUnlessJumping) {
    SmallMap small(20, 15);
    const int32_t tile = small.Tile(0x40);
    small.Set(0, 1, 0, tile);
    small.Event({.id = 0, .x = 2, .y = 0});
    small.Install(runtime());
    map().tilesetImage = "tiles.png";
    ASSERT_TRUE(map().IsOnHalfHideTile(2, 0));
    Draw("plain8.png");
    const std::vector<GfxCall> parts = Calls("GfxDrawImagePart");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].state.blendMode, kBlendAlpha);
    EXPECT_EQ(parts[0].state.blendParam, 85);
    EXPECT_EQ(parts[0].args[5], 16); // the lower half tile first
    EXPECT_EQ(parts[1].state.blendParam, 255);
    EXPECT_EQ(parts[1].args[5], 32 - 16);
    event().jumpRemaining = 3;
    Draw("plain8.png");
    EXPECT_TRUE(Calls("GfxDrawImagePart").empty());
    EXPECT_EQ(Calls("GfxDrawImage").size(), 1u);
}

// The sprite stores only a subject kind and number and looks the character up at each draw. A
// missing event, or an event list cleared after the first draw, simply draws nothing.
TEST_F(Sprites, TheSubjectIsResolvedAtEachDraw) {
    CharacterSprite far(SpriteSubject{SpriteSubject::Event, 7});
    far.DrawCharacterSprite(); // no such event: nothing, and no dangling reference
    EXPECT_TRUE(Drawn().empty());
    Draw("plain8.png");
    map().events.clear();
    GfxClearRecordedCalls();
    sprite->DrawCharacterSprite();
    EXPECT_TRUE(Drawn().empty());
    // A missing sheet disables the sprite until it is rebuilt.
    CharacterSprite hero(SpriteSubject{SpriteSubject::Hero, 0});
    // The hero's sheet cannot be loaded, so the draw sets disabled.
    runtime().hero.SetGraphic("missing.png");
    hero.DrawCharacterSprite();
    EXPECT_TRUE(hero.disabled);
}

// Tile graphic 9 maps to piece 10, since piece 0 of tiles.png is the whole image. It is drawn at x
// 48 - 16.
TEST_F(Sprites, ATileGraphicDrawsThatTileOfTheTileset) {
    event().tileGraphic = 9;
    sprite.emplace(SpriteSubject{SpriteSubject::Event, 0});
    GfxClearRecordedCalls();
    sprite->DrawCharacterSprite();
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0], (DrawnPiece{"GfxDrawImage", "tiles.png#10", 48 - 16, 0}));
}

} // namespace
} // namespace tarn::test
