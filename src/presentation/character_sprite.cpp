// CharacterSprite: sheet loading, frame choice and the draw with shadow, blend, colour effect, zoom and
// the half-hide tile.
#include "presentation/character_sprite.h"

#include <algorithm>
#include <array>

#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "presentation/draw_order.h"
#include "presentation/map_zoom.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// ReadString below takes the shadow graphic's name from this list; kNoShadow is the shadow number
// that turns the shadow off.
constexpr int32_t kShadowList = 9; // "SysDataBase" type of the shadow graphics
constexpr int32_t kNoShadow = 255;

// The per-channel colour deltas of a character's colour effect and colour cycle. Each step scales by
// exactly 255 / 100, so a full +100 gives 255.
std::array<int64_t, 3> ColourDeltas(const Character& c) {
    // Channel k of a packed value: 0 is bits 16..23, 1 is bits 8..15, 2 is bits 0..7. A channel of
    // 100 is neutral, so each delta is (channel - 100) scaled.
    const auto channel = [](int32_t packed, int k) {
        return static_cast<int64_t>((static_cast<uint32_t>(packed) >> (16 - 8 * k)) & 0xFF);
    };
    std::array<int64_t, 3> delta{};
    // The tint fades as tintRemaining falls, counted in thousandths. With a red channel of 200 and
    // remaining equal to total, the red delta is 100 * 1000 / 1000 * 255 / 100 = 255.
    int64_t ratio = int64_t{c.tintRemaining} * 1000 / std::max<int64_t>(c.tintTotal, 1);
    for (int k = 0; k < 3; ++k)
        delta[static_cast<size_t>(k)] = (channel(c.tintColour, k) - 100) * ratio / 1000 * 255 / 100;
    const int64_t period = std::max<int64_t>(c.cyclePeriod, 1);
    // Mode 0 follows |phase - period| and mode 1 follows (period - phase); any other mode reuses
    // the tint ratio.
    if (c.cycleMode == 0) ratio = std::abs(int64_t{c.cyclePhase} - c.cyclePeriod) * 1000 / period;
    else if (c.cycleMode == 1) ratio = (int64_t{c.cyclePeriod} - c.cyclePhase) * 1000 / period;
    for (int k = 0; k < 3; ++k) {
        int64_t& d = delta[static_cast<size_t>(k)];
        // The cycle delta is added to the tint delta. A cycle red of 150 at ratio 500, with a tint
        // delta of 0, gives (50 * 500 / 1000 * 255) / 100 = 63.
        d = ((channel(c.cycleColour, k) - 100) * ratio / 1000 * 255 + d * 100) / 100;
    }
    return delta;
}

// Caps the value at 255 from above only; negative values pass through.
int BrightnessOf(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, 255));
}

// A part of `whole` drawn at (x, y) unscaled, or cut as a temporary view and stretched into (x, y, w, h).
void DrawSheetPart(int whole, int64_t srcX, int64_t srcY, int64_t srcW, int64_t srcH, int64_t x, int64_t y,
                   int64_t w, int64_t h, bool scaled) {
    // An empty source part draws nothing; the upper part of the half-hide split is empty when the
    // frame is no taller than half a tile.
    if (srcW <= 0 || srcH <= 0) return;
    if (!scaled) {
        GfxDrawImagePart(ClampToInt(x), ClampToInt(y), ClampToInt(srcX), ClampToInt(srcY), ClampToInt(srcW),
                         ClampToInt(srcH), whole, 1);
        return;
    }
    // The stretched path needs the part as an image of its own. The derived handle is deleted
    // right after drawing, so such images do not build up from frame to frame.
    const int part = GfxDeriveImage(ClampToInt(srcX), ClampToInt(srcY), ClampToInt(srcW), ClampToInt(srcH), whole);
    if (part == -1) return;
    GfxDrawImageStretched(ClampToInt(x), ClampToInt(y), ClampToInt(x + w), ClampToInt(y + h), part, 1);
    HandleDelete(part);
}

} // namespace

int32_t AnimationPatternCount() {
    // At least 1, so the column and frame arithmetic never works with zero patterns.
    return std::max<int32_t>(1, CurrentRuntime().gameBasicInfo.option(AnimationPatterns));
}

Character* ResolveSpriteSubject(const SpriteSubject& subject) {
    Runtime& runtime = CurrentRuntime();
    const size_t i = static_cast<size_t>(subject.index);
    switch (subject.kind) {
    case SpriteSubject::Hero:
        return &runtime.hero;
    case SpriteSubject::Party:
        // Party and event indices are checked against the live vectors; an index out of range
        // resolves to null, and the sprite then does nothing.
        return subject.index >= 0 && i < runtime.hero.party.size() ? &runtime.hero.party[i] : nullptr;
    case SpriteSubject::Event:
        return subject.index >= 0 && i < runtime.mapState.events.size() ? &runtime.mapState.events[i] : nullptr;
    default:
        return nullptr;
    }
}

CharacterSprite::CharacterSprite(SpriteSubject s) : subject(s) {
    LoadCharacterSheet();
}

// Reloads the graphic only when it changed or the game system asks for event graphics to be
// reloaded. Frame numbers start at 1, because piece 0 of a loaded image is the whole sheet.
void CharacterSprite::LoadCharacterSheet() {
    Character* c = ResolveSpriteSubject(subject);
    if (!c) return;
    Runtime& runtime = CurrentRuntime();
    GraphicCache& cache = runtime.graphicCache;
    const int32_t t = runtime.DrawTileSize;
    const int32_t patterns = AnimationPatternCount();
    const bool fourWay = !c->eightDirGraphics;
    bool sheetLoaded = false;
    if (runtime.gameSystem.reloadEventGraphics || c->tileGraphic != tileGraphic || c->graphicName != sheetName ||
        c->graphicKind != sheetKind) {
        tileGraphic = c->tileGraphic;
        sheetName = c->graphicName.view();
        int w = 0, h = 0;
        // A tile graphic is one t x t piece of the map's tileset: frame tileGraphic + 1, in 8
        // columns.
        if (tileGraphic >= 0) {
            const std::string& tileset = runtime.mapState.tilesetImage;
            image = cache.LoadGraphic(tileset, t, t, 1) ? cache.ImageNumber(tileset) : -1;
            frame = tileGraphic + 1;
            halfWidth = t / 2;
            drawnHeight = frameWidth = frameHeight = t;
            columns = 8;
        } else {
            sheetKind = 0;
            columns = 2 * patterns;
            if (sheetName.empty()) {
                image = shadowImage = -1;
            } else {
                sheetLoaded = true;
                sheetKind = c->graphicKind;
                // Kind 1 has 2 * patterns + 2 columns, kind 2 has 4 * patterns, and the others 2 *
                // patterns. A four-way sheet has half as many, without the diagonal half. With 3
                // patterns, an eight-way kind 1 sheet has 8 columns and a four-way one has 4. A
                // negative kind is one image in one column.
                columns = sheetKind == 1 ? 2 * patterns + 2 : sheetKind == 2 ? 4 * patterns : 2 * patterns;
                if (fourWay) columns /= 2;
                if (sheetKind < 0) columns = 1;
                if (!cache.LoadGraphic(sheetName, columns, sheetKind < 0 ? 1 : 4, 0)) {
                    // A sheet that fails to load disables the sprite for good; DrawCharacterSprite
                    // checks this flag first.
                    disabled = true;
                    return;
                }
                image = cache.ImageNumber(sheetName);
                GfxGetSize(cache.Handle(image, 0), &w, &h);
                if (sheetKind >= 0) {
                    frameWidth = w / columns;
                    frameHeight = h / 4;
                } else {
                    frameWidth = w;
                    frameHeight = h;
                }
                halfWidth = frameWidth / 2;
                drawnHeight = frameHeight;
            }
        }
        c->frameWidth = frameWidth;
        c->frameHeight = frameHeight;
    }
    const int32_t shadow = c->extraBytes.empty() ? 0 : c->extraBytes[0];
    // The shadow is reloaded only when the sheet was just loaded or the character's shadow number
    // changed; without a sheet name nothing is done.
    if (!sheetLoaded && (c->loadedShadow == shadow || sheetName.empty())) return;
    c->loadedShadow = static_cast<int16_t>(shadow);
    shadowColumns = fourWay ? patterns : 2 * patterns;
    shadowImage = -1;
    if (shadow == kNoShadow || runtime.gameBasicInfo.option(CharacterShadows) != 1 || !runtime.links.SysDataBase)
        return;
    const std::string name = runtime.links.SysDataBase->ReadString(kShadowList, shadow, 0);
    if (name.empty() || !cache.LoadGraphic(name, shadowColumns, 4, 0)) return;
    shadowImage = cache.ImageNumber(name);
    int w = 0, h = 0;
    GfxGetSize(cache.Handle(shadowImage, 0), &w, &h);
    // The whole shadow image is split into shadowColumns by 4 rows; the half width centres the
    // shadow under the character.
    shadowHalfWidth = w / shadowColumns / 2;
    shadowHeight = h / 4;
}

void CharacterSprite::ChooseFrame(const Character& c) {
    const int32_t d = c.direction, p = c.pattern, cs = shadowColumns;
    const bool moving = c.IsMoving();
    const int32_t patterns = AnimationPatternCount();
    // Even directions, and every direction on a sheet that is not eight-way, use the left half. On
    // an eight-way sheet, directions 2, 4, 6, 8 take rows 0 to 3, and diagonals 1, 3, 7, 9 also
    // take rows 0 to 3, in the right half.
    const bool straight = d % 2 == 0 || !c.eightDirGraphics;
    // Diagonals sit in the right half of an eight-direction sheet.
    const int32_t row = straight ? (d - 2) / 2 : d < 5 ? (d - 1) / 2 : (d - 3) / 2;
    const int32_t half = straight ? 0 : columns / 2;
    shadowFrame = row * cs + p + 1 + (straight ? 0 : cs / 2);
    const int32_t base = row * columns + half;
    // Kind 0 steps through the patterns. Kind 1 shows column 0 when standing and p + 1 columns
    // further when moving. Kind 2 puts its walk frames after the standing ones. For kind 0 with 3
    // patterns, eight-way, direction 6 and pattern 1: 6 columns, row 2, frame 12 + 1 + 1 = 14.
    switch (sheetKind) {
    case 0:
        frame = base + p + 1;
        break;
    case 1:
        frame = base + (moving ? p + 1 : 0) + 1;
        break;
    case 2: {
        const int32_t walk = !straight ? columns / 4 : c.eightDirGraphics ? patterns : columns / 2;
        frame = base + p + 1 + (moving ? walk : 0);
        break;
    }
    default:
        break;
    }
}

// Reloads the sheet on each draw so graphic changes show at once. It then sets the blend, draws
// the shadow, and draws the frame either whole or, on a half-hide tile, in two parts. A colour
// effect doubles each draw: one pass at brightness 255 + delta, then an additive pass at delta.
void CharacterSprite::DrawCharacterSprite() {
    Character* found = ResolveSpriteSubject(subject);
    if (!found || disabled) return;
    LoadCharacterSheet();
    if (disabled) return;
    const Character& c = *found;
    Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const GraphicCache& cache = runtime.graphicCache;
    const int64_t t = runtime.DrawTileSize, s = runtime.ScreenScale;

    if (tileGraphic < 0) {
        if (sheetKind >= 0) ChooseFrame(c);
        else frame = 1;
    }
    x = ClampToInt(int64_t{c.ScreenX(true)} + map.shakeX);
    y = ClampToInt(int64_t{c.ScreenY(true)} + map.shakeY);
    depth = ClampToInt(int64_t{ComputeSortDepth(c, true)} + map.shakeY);
    // Soft mode lowers the highest opacity by its flag value.
    opacity = std::min<int32_t>(c.opacity, 255 - runtime.gameIni.SoftModeFlag);
    blendType = c.blendMode;
    if (opacity <= 0) return;

    // The character counts as half-hidden only while on such a tile, not jumping and not raised.
    // The first blend then uses a third of the opacity: 255 / 3 = 85.
    const bool halfHidden = map.IsOnHalfHideTile(c.x, c.y) && c.jumpRemaining == 0 && c.height < 1;
    const int32_t q = halfHidden ? 3 : 1;
    switch (blendType) {
    case 0:
        // A fully opaque sprite that is not half-hidden is drawn without blending.
        if (opacity == 255 && !halfHidden) GfxSetBlendMode(kBlendNone, 255);
        else GfxSetBlendMode(kBlendAlpha, opacity / q);
        break;
    case 1:
        GfxSetBlendMode(kBlendAdd, opacity / q);
        break;
    case 2:
        GfxSetBlendMode(kBlendSubtract, opacity / q);
        break;
    case 3:
        GfxSetBlendMode(kBlendFadedMultiply, opacity / q);
        break;
    default:
        break;
    }

    const int handle = cache.Handle(image, frame);
    if (handle == -1) return;
    // Culling looks at x only: a sprite lying more than a tile beyond the left or right screen
    // edge is skipped.
    if (int64_t{x} + halfWidth < -t || int64_t{x} - halfWidth > runtime.GameScreenWidth + t + 1) return;

    // Positions are zoomed about (zoomX, zoomY) and sizes by zoomPercent; at 200, a half width of
    // 24 becomes 48.
    const int64_t z = map.zoomPercent, cx = map.zoomX, cy = map.zoomY;
    const int64_t zx = ZoomAbout(x, cx, z);
    int64_t zy = ZoomAbout(y, cy, z), zdepth = ZoomAbout(depth, cy, z);
    const int64_t zhw = int64_t{halfWidth} * z / 100, zdh = int64_t{drawnHeight} * z / 100;
    const int64_t zsw = int64_t{shadowHalfWidth} * z / 100, zsh = int64_t{shadowHeight} * z / 100;
    const int64_t zfw = int64_t{frameWidth} * z / 100, zfh = int64_t{frameHeight} * z / 100;
    const int64_t zt = t * z / 100;
    zy += runtime.systemState.characterDrawOffset;
    zdepth += runtime.systemState.characterDrawOffset;
    // Any screen scale or zoom forces the stretched draws; otherwise the frame is copied unscaled.
    const bool scaled = s != 1 || z != 100;

    if (shadowImage != -1 && runtime.gameBasicInfo.option(CharacterShadows) == 1) {
        // Clamped to a real piece: at least 1, and at most one below the piece count.
        shadowFrame = std::clamp(shadowFrame, 1, std::max(1, cache.PieceCount(shadowImage) - 1));
        const int shadowHandle = cache.Handle(shadowImage, shadowFrame);
        const int64_t e = std::max<int64_t>(0, c.height);
        // The shadow narrows and lifts as the character rises. At height 40 it loses 10 pixels on
        // each side and 5 at the top and bottom, capped by the shadow's own size.
        const int64_t sx = std::min(zsw * 4 / 5, e / 4), sy = std::min(zsw / 2, e / 8);
        if (shadowHandle != -1)
            GfxDrawImageStretched(ClampToInt((zx - zsw + sx) * s), ClampToInt((zdepth - zsh + sy) * s),
                                  ClampToInt((zx + zsw - sx) * s), ClampToInt((zdepth - sy) * s), shadowHandle, 1);
    }

    const bool effect = c.tintRemaining > 0 || c.cyclePeriod > 0;
    const std::array<int64_t, 3> delta = effect ? ColourDeltas(c) : std::array<int64_t, 3>{};
    if (!halfHidden) {
        const auto drawWhole = [&] {
            if (!scaled) GfxDrawImage(ClampToInt(zx - zhw), ClampToInt(zy - zdh), handle, 1);
            else
                GfxDrawImageStretched(ClampToInt((zx - zhw) * s), ClampToInt((zy - zdh) * s),
                                      ClampToInt((zx + zhw) * s), ClampToInt(zy * s), handle, 1);
        };
        // Brightness 255 + delta darkens for a negative delta; the additive second pass, at the
        // delta itself, brightens for a positive one.
        if (effect)
            GfxSetBrightness(BrightnessOf(255 + delta[0]), BrightnessOf(255 + delta[1]), BrightnessOf(255 + delta[2]));
        drawWhole();
        if (effect) {
            GfxSetBlendMode(kBlendAdd, 255);
            GfxSetBrightness(BrightnessOf(delta[0]), BrightnessOf(delta[1]), BrightnessOf(delta[2]));
            drawWhole();
            runtime.systemState.ApplyTone(false, false, nullptr);
        }
        return;
    }

    // The lower half-tile at a third of the opacity, then the rest in the character's own blend.
    const int whole = cache.Handle(image, 0);
    const int64_t cols = std::max(1, columns);
    // The source origin of the 1-based frame within the whole sheet: frame 14 with 6 columns
    // starts one frame across and two frames down.
    const int64_t srcX = (frame - 1) % cols * frameWidth, srcY = (frame - 1) / cols * frameHeight;
    const int64_t halfT = t / 2;
    const auto drawParts = [&](bool second) {
        if (!scaled) {
            // The lower strip is the bottom half tile of the frame, placed at the frame's bottom
            // edge.
            DrawSheetPart(whole, srcX, srcY + frameHeight - halfT, frameWidth, halfT, zx - zhw,
                          zy - zdh + zfh - halfT, 0, 0, false);
        } else {
            DrawSheetPart(whole, srcX, srcY + frameHeight - halfT, frameWidth, halfT, (zx - zhw) * s,
                          (zy - zdh + zfh - zt / 2) * s, zfw * s, zt / 2 * s, true);
        }
        // After the lower strip, the first pass switches to the character's own blend at full
        // opacity for the upper part; the second pass keeps the additive blend.
        if (!second) GfxSetBlendMode(blendType + 1, opacity);
        if (!scaled) {
            DrawSheetPart(whole, srcX, srcY, frameWidth, frameHeight - halfT, zx - zhw, zy - zdh, 0, 0, false);
        } else {
            DrawSheetPart(whole, srcX, srcY, frameWidth, frameHeight - halfT, (zx - zhw) * s, (zy - zdh) * s,
                          zfw * s, (zfh - zt / 2) * s, true);
        }
    };
    if (effect)
        GfxSetBrightness(BrightnessOf(255 + delta[0]), BrightnessOf(255 + delta[1]), BrightnessOf(255 + delta[2]));
    drawParts(false);
    if (effect) {
        GfxSetBlendMode(kBlendAdd, 255);
        GfxSetBrightness(BrightnessOf(delta[0]), BrightnessOf(delta[1]), BrightnessOf(delta[2]));
        drawParts(true);
        runtime.systemState.ApplyTone(false, false, nullptr);
    }
}

} // namespace tarn
