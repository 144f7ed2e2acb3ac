// Picture: one numbered picture (image, shape, window or text) with its value pairs, queue and effects.
#pragma once

// Lifetimes. A `Picture` is a plain value: snapshots and saves copy it whole. Its `image`, `pieces` and
// `previousPieces` are copies of kit handles that the picture image store owns and deletes; a copy that
// outlives the store's entry is a stale handle, which the kit draws as nothing and never reuses. The
// picture keeps no pointer into the store or the manager.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/rich_text.h"

namespace tarn {

using GraphicHandle = int32_t;

// The keep values of the picture commands.
inline constexpr int32_t kPictureKeep = -1000000; // pattern, opacity, zoom, angle
inline constexpr int32_t kPictureKeepBlend = 15;
inline constexpr int32_t kPictureNoColor = 0x1000000; // packed colour bit 24
inline constexpr int32_t kPictureNeutralColor = 0x646464;
// Blend option bits passed with the blend of a show.
inline constexpr int32_t kPictureScrollLink = 0x100;
inline constexpr int32_t kPictureTiledEdges = 0x200;

// Pending-queue kinds.
enum PicturePendingKind : int32_t {
    kPendingShowFile = 0,
    kPendingShowText = 1,
    kPendingChange = 2,
    kPendingErase = 3,
    kPendingShowShape = 4,
    kPendingShowFree = 5,
    kPendingChangeFree = 6,
};

// `target + (start - target) * remaining / total` while remaining > 0 (total at least 1), else the target;
// 64-bit product, truncating toward zero, wrapped back to 32 bits.
int32_t InterpolatePair(int32_t target, int32_t start, int32_t remaining, int32_t total);
// A packed colour channel's tone offset: trunc((c - 100) * 2.55).
int32_t ToneOffset(int32_t channel);
// The packed colour's tone offsets: red, green, blue.
std::array<int32_t, 3> ToneOffsets(int32_t colour);

// The values of a show, change or erase as the commands pass them (before queueing).
struct PictureShowArgs {
    std::string name;
    int32_t splitX = 1, splitY = 1;
    int32_t x = 0, y = 0;
    std::array<int32_t, 8> corners{}; // free corners x1, y1 .. x4, y4 (top-left, top-right, bottom-left, bottom-right)
    int32_t pattern = 1, opacity = 255, blend = 0, frames = 0;
    int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0;
    int32_t colour = kPictureNeutralColor, delay = 0;
    bool relative = false;
};

struct Picture {
    explicit Picture(int32_t number = -1);

    // Fields in the record's order (snapshots and saves copy them in this order).
    GraphicHandle image = 0;
    GraphicHandle previousImage = 0;
    RichText text; // a string picture's text, its layout and typing
    std::vector<GraphicHandle> pieces;
    std::vector<GraphicHandle> previousPieces;
    std::string heldName;
    std::string fileName;
    int32_t x = 0, xStart = 0;
    int32_t y = 0, yStart = 0;
    int32_t pattern = 1, patternStart = 1;
    int32_t opacity = 0, opacityStart = 0;
    int32_t blend = 0, blendStart = 0;
    int32_t remaining = 0;
    int32_t total = 0;
    int32_t angle = 0, angleStart = 0;
    int32_t cellWidth = 0, cellWidthStart = 0;
    int32_t cellHeight = 0, cellHeightStart = 0;
    int32_t zoomX = 100, zoomXStart = 100;
    int32_t zoomY = 100, zoomYStart = 100;
    std::array<int32_t, 3> tone{};
    std::array<int32_t, 3> toneStart{};
    int32_t wrapShiftX = 0, wrapShiftY = 0;
    std::array<int32_t, 4> cornerX{}, cornerXStart{};
    std::array<int32_t, 4> cornerY{}, cornerYStart{};
    bool freeTransform = false;
    std::vector<std::string> pendingTexts;
    std::vector<std::vector<int32_t>> pendingArgs;
    bool isString = false;
    bool isShape = false;
    bool scrollLinked = false;
    bool tiledEdges = false;
    int16_t anchor = 0;
    int16_t anchorStart = 0;
    int32_t number = -1;
    int32_t splitX = 1, splitY = 1;
    bool erasing = false;
    bool erased = false;
    bool hidden = true;
    int32_t drawnLeft = -100, drawnRight = -100, drawnTop = -100, drawnBottom = -100;
    std::array<int32_t, 4> drawnCornerX{}, drawnCornerY{};
    // Effects.
    int32_t flashColor = 0, flashTotal = 0, flashRemaining = 0;
    int32_t toneColor = kPictureNeutralColor, toneColorStart = kPictureNeutralColor;
    int32_t toneTotal = 0, toneRemaining = 0;
    int32_t offsetX = 0, offsetXStart = 0;
    int32_t offsetY = 0, offsetYStart = 0;
    int32_t offsetTotal = 0, offsetRemaining = 0;
    int32_t shakeX = 0, shakeY = 0, shakeSwings = 0, shakeHalfPeriod = 0, shakePhase = 0;
    int32_t focusX = 0, focusXStart = 0;
    int32_t focusY = 0, focusYStart = 0;
    int32_t focusZoom = 100, focusZoomStart = 100;
    int32_t focusTotal = 0, focusRemaining = 0;
    int32_t blinkColor = 0, blinkPeriod = 0, blinkCounter = 0, blinkMode = 0;
    int32_t pulseX = 0, pulseY = 0, pulsePhase = 0, pulseHalfPeriod = 0, pulsePause = 0;
    int32_t animFirst = 0, animLast = 0, animCountdown = 0, animStep = 0, animMode = 0, animCurrent = 0;
    // Where the picture was last shown and changed from.
    int32_t shownMap = -1, shownEvent = -1, shownCommon = -1, shownLine = -1;
    int32_t changedMap = -1, changedEvent = -1, changedCommon = -1, changedLine = -1;
    int32_t shapeCode = -1;
    int32_t shapeParam = -1;
    int32_t filled = 1;

    // Every field back to its default (the number too: the constructor sets it afterwards).
    void Reset();
    // `remaining` -= FrameStepFactor; below 0 it becomes -1.
    void TickTimer();

    // Shows (kind 4: window or shape; anything else an image file). With a delay only queues.
    void Show(const PictureShowArgs& args, int32_t kind);
    void ShowFreeTransform(const PictureShowArgs& args, int32_t kind);
    void ShowString(const PictureShowArgs& args);
    // Hands a string picture its text: typed out from the start, laid out afresh at the next render.
    void SetText(const std::string& source);
    void Change(const PictureShowArgs& args);
    void ChangeFreeTransform(const PictureShowArgs& args);
    void Erase(int32_t frames, int32_t delay, int32_t colour);
    void SetEffect(int32_t type, int32_t a, int32_t b, int32_t c, int32_t frames);
    int32_t GetProperty(int32_t code);

    // Works out and records where the picture is this frame (drawn box, corners, wrap shift, text
    // position); with `draw` also renders it through the kit.
    void Draw(bool draw);
    // One frame: due queued commands, typing, effect counters and the timer.
    void Update();
    // The end of an erase: gives the image back to the store and hides the picture.
    void Release();

    // `PictureControl`: loads or reuses the image store's entry for (name, split) and points the picture
    // at it. False when the file cannot be read as an image.
    bool PictureControl(const std::string& name, int32_t splitX, int32_t splitY);

    // Current values of the pairs.
    int32_t CurrentX() const { return InterpolatePair(x, xStart, remaining, total); }
    int32_t CurrentY() const { return InterpolatePair(y, yStart, remaining, total); }
    int32_t CurrentZoomX() const { return InterpolatePair(zoomX, zoomXStart, remaining, total); }
    int32_t CurrentZoomY() const { return InterpolatePair(zoomY, zoomYStart, remaining, total); }
    int32_t CurrentOpacity() const { return InterpolatePair(opacity, opacityStart, remaining, total); }
    int32_t CurrentAngle() const { return InterpolatePair(angle, angleStart, remaining, total); }
    int32_t CurrentCornerX(size_t k) const { return InterpolatePair(cornerX[k], cornerXStart[k], remaining, total); }
    int32_t CurrentCornerY(size_t k) const { return InterpolatePair(cornerY[k], cornerYStart[k], remaining, total); }

private:
    struct DefaultTag {};
    explicit Picture(DefaultTag) {}

    // Starts of the pairs become their current values while a change runs, else their targets.
    void RestartPairs(bool withOpacity, bool floatAngle);
    void RestartCorners(bool floatAngle);
    void RestartRunning(bool floatAngle); // zoom, angle and tone from where they are
    void RestartAtRest();                 // pattern, opacity, blend, zoom, angle and tone from their targets
    void SetTargets(const PictureShowArgs& args, bool zoomAsPair);
    // The pattern check of an image picture; true (after its report) when the pattern has no piece.
    bool PatternCheckFails();
    void ApplyScrollLink(int32_t blendWithOptions, bool relative, int32_t* xs, int32_t* ys, size_t count);
    bool CheckSplit(int32_t& requestX, int32_t& requestY);
    // After a load: the split, the file given back when it changes, the names, the timer.
    void AdoptFile(const std::string& name, int32_t requestX, int32_t requestY);
    // A show on a picture that was not showing starts from its targets and fades in from 0.
    void NewPictureStarts(const PictureShowArgs& args, int32_t angleFrom);
    void StopFreeTransform();
    // Corner targets: relative moves by (toX, toY); absolute moves the corners' centre there.
    void MoveCornersTo(int32_t toX, int32_t toY, bool relative);
    // Corner targets from the drawn box.
    void BoxCorners();
    // The box of the picture as drawn now, into the drawn-box fields.
    void ComputeDrawnBox();
};

} // namespace tarn
