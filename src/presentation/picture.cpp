// Picture: the record's defaults, the timer, image loading and the show operations (files, shapes, texts).
#include "presentation/picture.h"

#include <algorithm>
#include <cstdlib>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "presentation/picture_image_store.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The split's piece count must stay below 10000. The kit's image count plus those pieces must stay
// below 32000.
constexpr int64_t kPieceLimit = 10000;
constexpr int64_t kImageLimit = 32000;

bool HasColour(int32_t colour) {
    // Bit 24 set marks a show that passes no colour, so the tone is left alone.
    return (colour & kPictureNoColor) == 0;
}

// The current value with the product taken in floating point, as the angle is.
int32_t InterpolateFloat(int32_t target, int32_t start, int32_t remaining, int32_t total) {
    if (remaining <= 0) return target;
    // InterpolateFloat(90, 0, 1, 4) gives 90 - 22.5 = 67.5, truncated to 67. InterpolatePair gives
    // 90 + (-90 / 4 = -22) = 68.
    const double value =
        target + (static_cast<double>(start) - target) * remaining / static_cast<double>(std::max(1, total));
    return TruncToInt32(value);
}

// The map scroll in pixels, for scroll-linked pictures.
void MapScrollPixels(int32_t& s, int32_t& t) {
    const link::MapState* map = CurrentRuntime().links.mapState;
    // With no map state the scroll counts as 0. The map's scroll is divided by 4 to give pixels.
    s = map ? map->ScrollX() / 4 : 0;
    t = map ? map->ScrollY() / 4 : 0;
}

// (w / 2, h / 2) for the centre, (0, h) bottom-left, (w, 0) top-right, (w, h) bottom-right, else (0, 0).
void AnchorOffset(int32_t anchor, int32_t w, int32_t h, int32_t& ox, int32_t& oy) {
    ox = anchor == 1 ? w / 2 : (anchor == 3 || anchor == 4 ? w : 0);
    oy = anchor == 1 ? h / 2 : (anchor == 2 || anchor == 4 ? h : 0);
}

int32_t CornerAverage(const std::array<int32_t, 4>& corners) {
    // The 64-bit sum keeps four large corners from overflowing. The division truncates toward
    // zero, so corners -1, -2, -2, -2 average to -7 / 4 = -1.
    int64_t sum = 0;
    for (int32_t value : corners)
        sum += value;
    return static_cast<int32_t>(sum / 4);
}

void ReportAtLocation(const std::string& message, const std::string& detail) {
    ReportError(message, detail, FormatErrorLocation());
}

// The shape table: false (after its report) for a text that names no shape.
bool ParseShape(const std::string& name, int32_t& shapeCode, int32_t& shapeParam, int32_t& filled) {
    auto startsWith = [&](const char* word) { return name.rfind(word, 0) == 0; };
    if (startsWith("<SQUARE>")) {
        shapeCode = 0;
    } else if (startsWith("<LINE>")) {
        shapeCode = 1;
    } else if (startsWith("<CIRCLE>")) {
        shapeCode = 2;
    } else if (startsWith("<TRI-")) {
        shapeCode = 3;
        static const char* const kWords[] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
        bool found = false;
        for (int32_t k = 0; k < 4 && !found; ++k)
            if (name.compare(5, std::char_traits<char>::length(kWords[k]), kWords[k]) == 0) {
                shapeParam = k + 1;
                found = true;
            }
        if (!found) ReportAtLocation(Translate(kMsgPictureTriangleDirection), name);
    } else if ((startsWith("<GRADX-") || startsWith("<GRADY-")) && name.size() == 15) {
        shapeCode = startsWith("<GRADX-") ? 4 : 5;
        // The six digits read as one number with atoi's rules (a non-digit ends it).
        const std::string digits = name.substr(7, 3) + name.substr(11, 3);
        shapeParam = std::atoi(digits.c_str());
    } else {
        ReportAtLocation(std::string(Translate(kMsgPictureNoShapeMode)) + "FileName",
                         Translate(kMsgPictureShapeExamples));
        return false;
    }
    // "FRAME" anywhere in the name unfills squares, circles and triangles; lines and gradients
    // ignore it.
    if (shapeCode == 0 || shapeCode == 2 || shapeCode == 3)
        if (name.find("FRAME") != std::string::npos) filled = 0;
    return true;
}

// A picture that was showing starts from its new size and anchor: its start position already holds the
// anchor's compensation, so the old anchor and size would apply it a second time.
void ShowingPictureStarts(Picture& picture) {
    picture.cellWidthStart = picture.cellWidth;
    picture.cellHeightStart = picture.cellHeight;
    picture.anchorStart = picture.anchor;
}

} // namespace

int32_t InterpolatePair(int32_t target, int32_t start, int32_t remaining, int32_t total) {
    if (remaining <= 0) return target;
    // Target 100, start 0, remaining 1, total 4 gives a step of -100 * 1 / 4 = -25, so the result
    // is 75. A total of 0 counts as 1.
    const int64_t step = (static_cast<int64_t>(start) - target) * remaining / std::max(1, total);
    return static_cast<int32_t>(static_cast<int64_t>(target) + step);
}

int32_t ToneOffset(int32_t channel) {
    // (c - 100) x 2.55 in whole numbers, so that 0 and 200 reach -255 and 255 exactly.
    return (channel - 100) * 255 / 100;
}

std::array<int32_t, 3> ToneOffsets(int32_t colour) {
    return {ToneOffset((colour >> 16) & 0xFF), ToneOffset((colour >> 8) & 0xFF), ToneOffset(colour & 0xFF)};
}

Picture::Picture(int32_t number) : Picture(DefaultTag{}) {
    // The tag constructor leaves number at -1, so it is set afterwards.
    this->number = number;
}

void Picture::Reset() {
    *this = Picture(DefaultTag{});
}

void Picture::TickTimer() {
    remaining = WrapSub(remaining, std::max(1, CurrentRuntime().FrameStepFactor));
    // A finished timer reads -1, not some larger negative number: remaining 1 with factor 2 ends
    // at -1.
    if (remaining < 0) remaining = -1;
}

bool Picture::PictureControl(const std::string& name, int32_t requestX, int32_t requestY) {
    PictureImageStore& store = CurrentRuntime().pictureImageStore;
    int32_t index = store.Find(name, requestX, requestY);
    // An entry already loaded for the same name and split is reused; a load happens only when Find
    // misses.
    if (index < 0) index = store.Load(name, requestX, requestY);
    if (index < 0) return false;
    const PictureImageEntry& entry = store.entry(index);
    image = entry.whole;
    // The old pieces move to previousPieces, and the size starts keep the old cell size, so a size
    // change can run from the old size.
    previousPieces = std::move(pieces);
    pieces = entry.pieces;
    cellWidthStart = cellWidth;
    cellHeightStart = cellHeight;
    cellWidth = entry.pieceWidth;
    cellHeight = entry.pieceHeight;
    // shapeCode -1 marks an image picture rather than a shape.
    shapeCode = -1;
    filled = 1;
    splitX = entry.cutX;
    splitY = entry.cutY;
    return true;
}

void Picture::ApplyScrollLink(int32_t blendWithOptions, bool relative, int32_t* xs, int32_t* ys, size_t count) {
    int32_t s = 0, t = 0;
    MapScrollPixels(s, t);
    if (blendWithOptions & kPictureScrollLink) {
        // A relative move on a picture that is already linked already carries the scroll, so the
        // scroll is added only to absolute positions or on the first link. For example, a map
        // scroll of 256 adds 64.
        if (!relative || !scrollLinked)
            for (size_t k = 0; k < count; ++k) {
                xs[k] = WrapAdd(xs[k], s);
                ys[k] = WrapAdd(ys[k], t);
            }
        scrollLinked = true;
    } else if (scrollLinked) {
        scrollLinked = false;
        // Unlinking subtracts the scroll only from relative moves.
        if (relative)
            for (size_t k = 0; k < count; ++k) {
                xs[k] = WrapSub(xs[k], s);
                ys[k] = WrapSub(ys[k], t);
            }
    }
    tiledEdges = (blendWithOptions & kPictureTiledEdges) != 0;
}

void Picture::RestartRunning(bool floatAngle) {
    const int32_t zx = CurrentZoomX(), zy = CurrentZoomY();
    zoomXStart = zx;
    zoomYStart = zy;
    // With floatAngle the angle is taken in floating point; the other pairs use integer
    // interpolation.
    angleStart = floatAngle ? InterpolateFloat(angle, angleStart, remaining, total) : CurrentAngle();
    for (size_t c = 0; c < 3; ++c)
        toneStart[c] = InterpolatePair(tone[c], toneStart[c], remaining, total);
}

void Picture::RestartAtRest() {
    patternStart = pattern;
    opacityStart = opacity;
    blendStart = blend;
    zoomXStart = zoomX;
    zoomYStart = zoomY;
    angleStart = angle;
    toneStart = tone;
}

void Picture::RestartPairs(bool withOpacity, bool floatAngle) {
    if (remaining > 0) {
        // The current values are read before xStart and yStart are overwritten, because CurrentX
        // and CurrentY read them. While a change runs and withOpacity is false, opacityStart keeps
        // its value.
        const int32_t cx = CurrentX(), cy = CurrentY(), co = CurrentOpacity();
        xStart = cx;
        yStart = cy;
        if (withOpacity) opacityStart = co;
        RestartRunning(floatAngle);
    } else {
        xStart = x;
        yStart = y;
        RestartAtRest();
    }
    anchorStart = anchor;
}

void Picture::RestartCorners(bool floatAngle) {
    if (remaining > 0) {
        for (size_t k = 0; k < 4; ++k) {
            const int32_t cx = CurrentCornerX(k), cy = CurrentCornerY(k);
            cornerXStart[k] = cx;
            cornerYStart[k] = cy;
        }
        RestartRunning(floatAngle);
    } else {
        cornerXStart = cornerX;
        cornerYStart = cornerY;
        RestartAtRest();
    }
    anchorStart = anchor;
}

void Picture::SetTargets(const PictureShowArgs& args, bool zoomAsPair) {
    if (args.pattern != kPictureKeep) pattern = args.pattern;
    if (args.opacity != kPictureKeep) opacity = args.opacity;
    if (zoomAsPair) {
        // As a pair, the zoom changes only when both values are given.
        if (args.zoomX != kPictureKeep && args.zoomY != kPictureKeep) {
            zoomX = args.zoomX;
            zoomY = args.zoomY;
        }
    } else {
        if (args.zoomX != kPictureKeep) zoomX = args.zoomX;
        if (args.zoomY != kPictureKeep) zoomY = args.zoomY;
    }
    if (args.angle != kPictureKeep) angle = args.angle;
    // Only the low 4 bits carry the blend, and 15 keeps it; the higher bits are the scroll-link
    // and tiled-edge options.
    if ((args.blend & 15) != kPictureKeepBlend) blend = args.blend & 15;
    if (HasColour(args.colour)) tone = ToneOffsets(args.colour);
}

bool Picture::PatternCheckFails() {
    // Only image pictures with pieces are checked. The pattern counts from 1: with 4 pieces,
    // pattern 4 passes and pattern 5 fails.
    if (isShape || isString || pieces.empty() || static_cast<int64_t>(pieces.size()) >= pattern) return false;
    ReportAtLocation(
        FormatText(Translate(kMsgPicturePatternTooLarge), number, pattern, static_cast<int>(pieces.size())),
        Translate(kMsgPictureDelayNote));
    return true;
}

void Picture::StopFreeTransform() {
    for (size_t k = 0; k < 4; ++k) {
        const int32_t cx = CurrentCornerX(k), cy = CurrentCornerY(k);
        cornerXStart[k] = cx;
        cornerYStart[k] = cy;
    }
    // The corners freeze where they are now, and the plain position becomes their centre.
    xStart = x = CornerAverage(cornerXStart);
    yStart = y = CornerAverage(cornerYStart);
    freeTransform = false;
}

void Picture::MoveCornersTo(int32_t toX, int32_t toY, bool relative) {
    const int32_t averageX = CornerAverage(cornerXStart), averageY = CornerAverage(cornerYStart);
    for (size_t k = 0; k < 4; ++k) {
        // Absolute moves shift each corner by the target minus the start centre. Start x 0, 100,
        // 0, 100 has centre 50; toX 200 gives 150, 250, 150, 250.
        cornerX[k] = WrapAdd(cornerXStart[k], relative ? toX : WrapSub(toX, averageX));
        cornerY[k] = WrapAdd(cornerYStart[k], relative ? toY : WrapSub(toY, averageY));
    }
}

// Shared opening of the image and shape shows: false when the split refuses the show.
bool Picture::CheckSplit(int32_t& requestX, int32_t& requestY) {
    Runtime& runtime = CurrentRuntime();
    // A split below 1 is raised to 1 and reported only in test play. A split of 200 by 50 gives
    // 10000 pieces, which refuses the show.
    if (requestX <= 0 || requestY <= 0) {
        if (runtime.TestPlayFlag)
            ReportAtLocation(FormatText(Translate(kMsgPictureDivisionNotPositive), number, requestX, requestY),
                             Translate(kMsgPictureDelayPositionNote));
        requestX = std::max(1, requestX);
        requestY = std::max(1, requestY);
    }
    const int64_t pieceCount = static_cast<int64_t>(requestX) * requestY;
    if (pieceCount >= kPieceLimit) {
        ReportAtLocation(FormatText(Translate(kMsgPictureDivisionOverLimit), number, requestX, requestY),
                         Translate(kMsgPictureNotShownDivisions));
        erased = true;
        return false;
    }
    if (GfxCountImages() + pieceCount >= kImageLimit) {
        ReportError(Translate(kMsgSpriteCountExceeded), FormatErrorLocation(), "");
        erased = true;
        return false;
    }
    return true;
}

void Picture::AdoptFile(const std::string& name, int32_t requestX, int32_t requestY) {
    splitX = requestX;
    splitY = requestY;
    // A different file gives back the held name's image and ends any free transform. Showing the
    // same file again keeps both.
    if (name != fileName) {
        CurrentRuntime().pictureManager.ReleasePictureImage(heldName, false, number);
        if (freeTransform) StopFreeTransform();
    }
    fileName = name;
    heldName = fileName;
    TickTimer();
}

void Picture::NewPictureStarts(const PictureShowArgs& args, int32_t angleFrom) {
    patternStart = args.pattern;
    // Opacity starts at 0, so a new picture fades in. The zoom starts copy targets that SetTargets
    // has already set.
    opacityStart = 0;
    blendStart = args.blend & 15;
    zoomXStart = zoomX;
    zoomYStart = zoomY;
    angleStart = angleFrom;
    cellWidthStart = cellWidth;
    cellHeightStart = cellHeight;
    anchorStart = anchor;
    if (HasColour(args.colour)) toneStart = ToneOffsets(args.colour);
}

void Picture::Show(const PictureShowArgs& args, int32_t kind) {
    if (args.delay >= 1) {
        // The queued entry holds delay, kind, split x and y, position, pattern, opacity, blend,
        // frames, zoom, angle, anchor, colour and the relative flag as 1 or 0.
        pendingTexts.push_back(args.name);
        pendingArgs.push_back({args.delay, kind, args.splitX, args.splitY, args.x, args.y, args.pattern, args.opacity,
                               args.blend, args.frames, args.zoomX, args.zoomY, args.angle, args.anchor, args.colour,
                               args.relative ? 1 : 0});
        return;
    }
    const bool shapeKind = kind == kPendingShowShape;
    hidden = erasing = erased = isString = false;
    isShape = shapeKind;
    filled = 1;
    int32_t requestX = args.splitX, requestY = args.splitY;
    // Shapes skip the split check.
    if (!shapeKind && !CheckSplit(requestX, requestY)) return;
    int32_t showX = args.x, showY = args.y;
    ApplyScrollLink(args.blend, args.relative, &showX, &showY, 1);
    // Taken before PictureControl replaces image. 0 here means nothing was showing, which decides
    // between the fresh starts and ShowingPictureStarts below.
    previousImage = image;

    // A kind-4 name that is not a "<" shape tag loads as an image split 3 by 3.
    if (shapeKind && args.name.rfind('<', 0) != 0) {
        if (!PictureControl(args.name, 3, 3)) {
            erased = true;
            return;
        }
    } else if (shapeKind) {
        if (!ParseShape(args.name, shapeCode, shapeParam, filled)) {
            erased = true;
            return;
        }
    } else if (!PictureControl(args.name, requestX, requestY)) {
        erased = true;
        return;
    }
    // Shapes and windows keep their size here; image pictures their requested split (the store's key).
    AdoptFile(args.name, requestX, requestY);
    if (freeTransform) {
        RestartCorners(true);
        MoveCornersTo(showX, showY, args.relative);
    } else {
        RestartPairs(false, true);
        x = args.relative ? WrapAdd(xStart, showX) : showX;
        y = args.relative ? WrapAdd(yStart, showY) : showY;
        // Changing the anchor from 0 to centre on a 32 by 32 cell gives from (0, 0) and to (16,
        // 16). At zoomXStart 200, xStart moves by -(0 - 16) * 2 = +32; at zoomXStart 50 the factor
        // is 0.
        if (previousImage != 0) {
            int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
            AnchorOffset(anchorStart, cellWidth, cellHeight, fromX, fromY);
            AnchorOffset(args.anchor, cellWidth, cellHeight, toX, toY);
            // Whole-number zoom factors, as the original has them: below 100 percent nothing is compensated.
            xStart = WrapSub(xStart, static_cast<int32_t>(static_cast<int64_t>(fromX - toX) * (zoomXStart / 100)));
            yStart = WrapSub(yStart, static_cast<int32_t>(static_cast<int64_t>(fromY - toY) * (zoomYStart / 100)));
        }
    }
    SetTargets(args, false);
    anchor = static_cast<int16_t>(args.anchor);
    if (previousImage == 0) {
        // A picture that was not showing starts at the show position, overriding what RestartPairs
        // set.
        xStart = showX;
        yStart = showY;
        NewPictureStarts(args, args.angle);
    } else {
        ShowingPictureStarts(*this);
    }
    // A failed check returns before the timer is set, so the new targets get no frames to run.
    if (PatternCheckFails()) return;
    wrapShiftX = wrapShiftY = 0;
    remaining = total = args.frames;
}

void Picture::BoxCorners() {
    // The corner order is top-left, top-right, bottom-left, bottom-right, as in
    // PictureShowArgs::corners.
    cornerX = {drawnLeft, drawnRight, drawnLeft, drawnRight};
    cornerY = {drawnTop, drawnTop, drawnBottom, drawnBottom};
}

void Picture::ShowFreeTransform(const PictureShowArgs& args, int32_t kind) {
    if (args.delay >= 1) {
        pendingTexts.push_back(args.name);
        // The queued entry holds delay, kind and split, then the eight corners, then the same
        // values as a plain show.
        std::vector<int32_t> entry{args.delay, kind, args.splitX, args.splitY};
        entry.insert(entry.end(), args.corners.begin(), args.corners.end());
        entry.insert(entry.end(), {args.pattern, args.opacity, args.blend, args.frames, args.zoomX, args.zoomY,
                                   args.angle, args.anchor, args.colour, args.relative ? 1 : 0});
        pendingArgs.push_back(std::move(entry));
        return;
    }
    hidden = erasing = erased = isString = isShape = false;
    shapeCode = -1;
    filled = 1;
    int32_t requestX = args.splitX, requestY = args.splitY;
    if (!CheckSplit(requestX, requestY)) return;
    // A picture not yet in free transform starts its corners from the box it was last drawn in.
    if (!freeTransform) BoxCorners();
    // The args interleave x and y; they are split here into x and y arrays.
    std::array<int32_t, 4> givenX{args.corners[0], args.corners[2], args.corners[4], args.corners[6]};
    std::array<int32_t, 4> givenY{args.corners[1], args.corners[3], args.corners[5], args.corners[7]};
    ApplyScrollLink(args.blend, args.relative, givenX.data(), givenY.data(), 4);
    previousImage = image;
    if (!PictureControl(args.name, requestX, requestY)) {
        erased = true;
        return;
    }
    AdoptFile(args.name, requestX, requestY);
    RestartCorners(true);
    for (size_t k = 0; k < 4; ++k) {
        cornerX[k] = args.relative ? WrapAdd(cornerXStart[k], givenX[k]) : givenX[k];
        cornerY[k] = args.relative ? WrapAdd(cornerYStart[k], givenY[k]) : givenY[k];
    }
    SetTargets(args, false);
    anchor = static_cast<int16_t>(args.anchor);
    if (previousImage == 0) {
        cornerX = cornerXStart = givenX;
        cornerY = cornerYStart = givenY;
        // A kept angle starts at 0 for a picture that was not showing.
        NewPictureStarts(args, args.angle == kPictureKeep ? 0 : args.angle);
    } else {
        ShowingPictureStarts(*this);
    }
    if (PatternCheckFails()) return;
    // freeTransform is set only once the show has succeeded.
    freeTransform = true;
    wrapShiftX = wrapShiftY = 0;
    remaining = total = args.frames;
}

void Picture::SetText(const std::string& source) {
    // An emptied copy of the laid-out source makes the next render lay the text out afresh; the text types
    // at the string pictures' speed.
    text.instant = false;
    text.source = source;
    text.laidOutSource.clear();
    text.speed = static_cast<double>(CurrentRuntime().systemState.stringPictureSpeed);
}

void Picture::ShowString(const PictureShowArgs& args) {
    if (args.delay >= 1) {
        pendingTexts.push_back(args.name);
        // A string picture's queued entry has no split: delay and kind are followed directly by
        // the position.
        pendingArgs.push_back({args.delay, kPendingShowText, args.x, args.y, args.pattern, args.opacity, args.blend,
                               args.frames, args.zoomX, args.zoomY, args.angle, args.anchor, args.colour,
                               args.relative ? 1 : 0});
        return;
    }
    hidden = erasing = erased = isShape = false;
    isString = true;
    shapeCode = -1;
    filled = 1;
    int32_t showX = args.x, showY = args.y;
    ApplyScrollLink(args.blend, args.relative, &showX, &showY, 1);
    SetText(args.name);
    // A text picture holds no image, so any held file is given back and both image handles are
    // cleared.
    if (!heldName.empty()) {
        // With countAll set this picture still counts by the file name it shows until just below.
        CurrentRuntime().pictureManager.ReleasePictureImage(heldName, true, -1);
        heldName.clear();
        fileName.clear();
        previousImage = image = 0;
    }
    TickTimer();
    RestartPairs(false, false);
    // At rest the text fades in from 0.
    if (remaining <= 0) opacityStart = 0;
    x = args.relative ? WrapAdd(xStart, showX) : showX;
    y = args.relative ? WrapAdd(yStart, showY) : showY;
    SetTargets(args, false);
    anchor = static_cast<int16_t>(args.anchor);
    // A string picture holds no image, so it always starts afresh.
    xStart = showX;
    yStart = showY;
    NewPictureStarts(args, args.angle);
    // The text is placed at the start position.
    text.x = static_cast<float>(xStart);
    text.y = static_cast<float>(yStart);
    remaining = total = args.frames;
    // The measured text size becomes both the cell size and its start, so no size change runs.
    text.Measure(cellWidth, cellHeight);
    cellWidthStart = cellWidth;
    cellHeightStart = cellHeight;
    wrapShiftX = wrapShiftY = 0;
}

} // namespace tarn
