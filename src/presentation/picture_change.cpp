// Picture: change, change of the free corners, and erase.
#include <algorithm>

#include "data/script_arithmetic.h"
#include "presentation/picture.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The distance from a picture's position to its left (or top) edge for that anchor, size and zoom.
double AnchorShift(int32_t anchor, int32_t size, int32_t zoom, bool vertical) {
    // Anchor 1 is the centre; 3 and 4 take the far edge horizontally, 2 and 4 vertically; any
    // other anchor gives 0. Example: anchor 1, size 64, zoom 150 gives 64 / 2 * 150 / 100 = 48.
    const bool centre = anchor == 1;
    const bool far = vertical ? (anchor == 2 || anchor == 4) : (anchor == 3 || anchor == 4);
    if (centre) return size / 2.0 * zoom / 100.0;
    if (far) return static_cast<double>(size) * zoom / 100.0;
    return 0.0;
}

} // namespace

void Picture::ComputeDrawnBox() {
    // Half a pixel is added to the right and bottom edges before truncation, and only when the
    // screen scale is 1.
    const double e = CurrentRuntime().ScreenScale == 1 ? 0.5 : 0.0;
    double left = x - AnchorShift(anchor, cellWidth, zoomX, false);
    double top = y - AnchorShift(anchor, cellHeight, zoomY, true);
    int32_t zx = zoomX, zy = zoomY;
    // While a change runs, the box is blended from the start box toward the target by remaining /
    // total. For example, 15 of 30 frames left lands halfway. `total` is raised to at least 1 so
    // the division is defined.
    if (remaining > 0) {
        const double startLeft = xStart - AnchorShift(anchorStart, cellWidthStart, zoomXStart, false);
        const double startTop = yStart - AnchorShift(anchorStart, cellHeightStart, zoomYStart, true);
        const double part = static_cast<double>(remaining) / std::max(1, total);
        left = left + (startLeft - left) * part;
        top = top + (startTop - top) * part;
        zx = CurrentZoomX();
        zy = CurrentZoomY();
    }
    // Width and height come from the target cell size times the zoom in use, so only position and
    // zoom follow the blend.
    drawnLeft = TruncToInt32(left);
    drawnTop = TruncToInt32(top);
    drawnRight = TruncToInt32(left + static_cast<double>(cellWidth) * zx / 100.0 + e);
    drawnBottom = TruncToInt32(top + static_cast<double>(cellHeight) * zy / 100.0 + e);
}

void Picture::Change(const PictureShowArgs& args) {
    // A delayed change is queued, not applied. An empty entry is pushed to `pendingTexts` with
    // every `pendingArgs` entry, so the two lists keep equal length. `relative` is stored as 1 or
    // 0.
    if (args.delay >= 1) {
        pendingTexts.emplace_back();
        pendingArgs.push_back({args.delay, kPendingChange, args.x, args.y, args.pattern, args.opacity, args.blend,
                               args.frames, args.zoomX, args.zoomY, args.angle, args.colour, args.relative ? 1 : 0});
        return;
    }
    TickTimer();
    // In free-corner mode a position change moves the corners rather than x and y.
    if (freeTransform) {
        RestartCorners(false);
        MoveCornersTo(args.x, args.y, args.relative);
    } else {
        RestartPairs(true, false);
        // A relative change adds to `xStart`/`yStart`, as they stand after `RestartPairs`.
        x = args.relative ? WrapAdd(xStart, args.x) : args.x;
        y = args.relative ? WrapAdd(yStart, args.y) : args.y;
    }
    SetTargets(args, true);
    // A text's cell size is measured again after the new targets are set.
    if (isString) text.Measure(cellWidth, cellHeight);
    // If the pattern check fails, `remaining` and `total` keep their old values.
    if (PatternCheckFails()) return;
    // With 0 frames `remaining` is 0, so `ComputeDrawnBox` uses the targets at once.
    remaining = total = args.frames;
}

void Picture::ChangeFreeTransform(const PictureShowArgs& args) {
    if (args.delay >= 1) {
        pendingTexts.emplace_back();
        // Entry layout: delay, kind, then the corner values (x, y per corner, read as pairs
        // below), then the remaining arguments.
        std::vector<int32_t> entry{args.delay, kPendingChangeFree};
        entry.insert(entry.end(), args.corners.begin(), args.corners.end());
        entry.insert(entry.end(), {args.pattern, args.opacity, args.blend, args.frames, args.zoomX, args.zoomY,
                                   args.angle, args.colour, args.relative ? 1 : 0});
        pendingArgs.push_back(std::move(entry));
        return;
    }
    // Here the delay is already below 1, so `Change` applies the first corner at once.
    if (isString || isShape) {
        // Texts, shapes and windows take no free corners: the first corner becomes the position.
        PictureShowArgs plain = args;
        plain.x = args.corners[0];
        plain.y = args.corners[1];
        Change(plain);
        return;
    }
    // On first entry into free-corner mode, the drawn box is worked out so `BoxCorners` can start
    // the corners from it.
    if (!freeTransform) {
        ComputeDrawnBox();
        BoxCorners();
    }
    TickTimer();
    RestartCorners(true);
    // Corner k takes `corners[2k]` as x and `corners[2k+1]` as y; relative values add to the start
    // corners.
    for (size_t k = 0; k < 4; ++k) {
        cornerX[k] = args.relative ? WrapAdd(cornerXStart[k], args.corners[2 * k]) : args.corners[2 * k];
        cornerY[k] = args.relative ? WrapAdd(cornerYStart[k], args.corners[2 * k + 1]) : args.corners[2 * k + 1];
    }
    SetTargets(args, true);
    if (PatternCheckFails()) return;
    remaining = total = args.frames;
    // The mode is set last, so a failed pattern check returns before it and leaves the mode as it
    // was.
    freeTransform = true;
}

void Picture::Erase(int32_t frames, int32_t delay, int32_t colour) {
    if (delay >= 1) {
        pendingTexts.emplace_back();
        // Entry layout: delay, kind, frames, colour.
        pendingArgs.push_back({delay, kPendingErase, frames, colour});
        return;
    }
    // An erase already under way ignores further erases.
    if (erasing) return;
    remaining = total = frames;
    toneStart = tone;
    // The tone is replaced only when the colour lacks the `kPictureNoColor` bit; `toneStart` keeps
    // the old one either way.
    if ((colour & kPictureNoColor) == 0) tone = ToneOffsets(colour);
    erasing = true;
    // With 0 or fewer frames the picture is erased at once and both image handles are cleared.
    if (remaining <= 0) {
        // The image stays in the store until a release of its name or the pictures' reset.
        erased = true;
        image = previousImage = 0;
    }
}

} // namespace tarn
