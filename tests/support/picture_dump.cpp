// The picture list as JSON, field by field in the record's order.
#include "support/picture_dump.h"

#include <array>
#include <string>
#include <vector>

namespace tarn::test {

namespace {

// Checks every byte against printable ASCII, 0x20 to 0x7E, so an empty string counts as printable
// and stays a plain string. Otherwise each byte becomes two lowercase hex digits, high nibble
// first: the bytes 0x01 0x41 give {"hex": "0141"}.
Json Text(const std::string& bytes) {
    bool printable = true;
    for (unsigned char c : bytes)
        printable = printable && c >= 0x20 && c < 0x7F;
    if (printable) return Json(bytes);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    Json text = Json::Object();
    text.Set("hex", hex);
    return text;
}

// Takes any iterable of values that convert to integers, widening each to int64_t, so the array
// has as many entries as the container.
template <class List> Json Numbers(const List& values) {
    Json list = Json::Array();
    for (auto value : values)
        list.Push(static_cast<int64_t>(value));
    return list;
}

// Builds one picture's object by setting members one after another in a fixed order. Scalars go
// through put, which passes each as an int64_t integer; flags go to Set directly and stay
// booleans; lists become arrays of numbers; byte strings go through Text.
Json DumpPicture(const Picture& p) {
    Json o = Json::Object();
    auto put = [&o](const char* name, int64_t value) { o.Set(name, value); };
    put("image", p.image);
    put("previousImage", p.previousImage);
    // The text is a nested object with its own source, position, speed and typed state.
    Json text = Json::Object();
    text.Set("source", Text(p.text.source));
    // The position is passed as a double, so a fractional value is not cut to an integer.
    text.Set("x", static_cast<double>(p.text.x));
    text.Set("y", static_cast<double>(p.text.y));
    text.Set("speed", p.text.speed);
    text.Set("typed", p.text.typed);
    o.Set("text", text);
    o.Set("pieces", Numbers(p.pieces));
    o.Set("previousPieces", Numbers(p.previousPieces));
    // Names can hold bytes outside printable ASCII, so they go through Text just like the text
    // source and the pending texts.
    o.Set("heldName", Text(p.heldName));
    o.Set("fileName", Text(p.fileName));
    put("x", p.x);
    put("xStart", p.xStart);
    put("y", p.y);
    put("yStart", p.yStart);
    put("pattern", p.pattern);
    put("patternStart", p.patternStart);
    put("opacity", p.opacity);
    put("opacityStart", p.opacityStart);
    put("blend", p.blend);
    put("blendStart", p.blendStart);
    put("remaining", p.remaining);
    put("total", p.total);
    put("angle", p.angle);
    put("angleStart", p.angleStart);
    put("cellWidth", p.cellWidth);
    put("cellWidthStart", p.cellWidthStart);
    put("cellHeight", p.cellHeight);
    put("cellHeightStart", p.cellHeightStart);
    put("zoomX", p.zoomX);
    put("zoomXStart", p.zoomXStart);
    put("zoomY", p.zoomY);
    put("zoomYStart", p.zoomYStart);
    // Tone and the corner lists come out as arrays as long as the containers the picture holds.
    o.Set("tone", Numbers(p.tone));
    o.Set("toneStart", Numbers(p.toneStart));
    put("wrapShiftX", p.wrapShiftX);
    put("wrapShiftY", p.wrapShiftY);
    o.Set("cornerX", Numbers(p.cornerX));
    o.Set("cornerXStart", Numbers(p.cornerXStart));
    o.Set("cornerY", Numbers(p.cornerY));
    o.Set("cornerYStart", Numbers(p.cornerYStart));
    // Like the other flags, freeTransform bypasses put and is written as a boolean.
    o.Set("freeTransform", p.freeTransform);
    Json texts = Json::Array();
    for (const std::string& pending : p.pendingTexts)
        texts.Push(Text(pending));
    o.Set("pendingTexts", texts);
    Json args = Json::Array();
    // Each pending argument list becomes its own nested array, so an empty list still shows up as
    // an empty array rather than vanishing.
    for (const std::vector<int32_t>& entry : p.pendingArgs)
        args.Push(Numbers(entry));
    o.Set("pendingArgs", args);
    o.Set("isString", p.isString);
    o.Set("isShape", p.isShape);
    o.Set("scrollLinked", p.scrollLinked);
    o.Set("tiledEdges", p.tiledEdges);
    put("anchor", p.anchor);
    put("anchorStart", p.anchorStart);
    put("number", p.number);
    put("splitX", p.splitX);
    put("splitY", p.splitY);
    o.Set("erasing", p.erasing);
    o.Set("erased", p.erased);
    o.Set("hidden", p.hidden);
    put("drawnLeft", p.drawnLeft);
    put("drawnRight", p.drawnRight);
    put("drawnTop", p.drawnTop);
    put("drawnBottom", p.drawnBottom);
    o.Set("drawnCornerX", Numbers(p.drawnCornerX));
    o.Set("drawnCornerY", Numbers(p.drawnCornerY));
    put("flashColor", p.flashColor);
    put("flashTotal", p.flashTotal);
    put("flashRemaining", p.flashRemaining);
    put("toneColor", p.toneColor);
    put("toneColorStart", p.toneColorStart);
    put("toneTotal", p.toneTotal);
    put("toneRemaining", p.toneRemaining);
    put("offsetX", p.offsetX);
    put("offsetXStart", p.offsetXStart);
    put("offsetY", p.offsetY);
    put("offsetYStart", p.offsetYStart);
    put("offsetTotal", p.offsetTotal);
    put("offsetRemaining", p.offsetRemaining);
    put("shakeX", p.shakeX);
    put("shakeY", p.shakeY);
    put("shakeSwings", p.shakeSwings);
    put("shakeHalfPeriod", p.shakeHalfPeriod);
    put("shakePhase", p.shakePhase);
    put("focusX", p.focusX);
    put("focusXStart", p.focusXStart);
    put("focusY", p.focusY);
    put("focusYStart", p.focusYStart);
    put("focusZoom", p.focusZoom);
    put("focusZoomStart", p.focusZoomStart);
    put("focusTotal", p.focusTotal);
    put("focusRemaining", p.focusRemaining);
    put("blinkColor", p.blinkColor);
    put("blinkPeriod", p.blinkPeriod);
    put("blinkCounter", p.blinkCounter);
    put("blinkMode", p.blinkMode);
    put("pulseX", p.pulseX);
    put("pulseY", p.pulseY);
    put("pulsePhase", p.pulsePhase);
    put("pulseHalfPeriod", p.pulseHalfPeriod);
    put("pulsePause", p.pulsePause);
    put("animFirst", p.animFirst);
    put("animLast", p.animLast);
    put("animCountdown", p.animCountdown);
    put("animStep", p.animStep);
    put("animMode", p.animMode);
    put("animCurrent", p.animCurrent);
    put("shownMap", p.shownMap);
    put("shownEvent", p.shownEvent);
    put("shownCommon", p.shownCommon);
    put("shownLine", p.shownLine);
    put("changedMap", p.changedMap);
    put("changedEvent", p.changedEvent);
    put("changedCommon", p.changedCommon);
    put("changedLine", p.changedLine);
    put("shapeCode", p.shapeCode);
    put("shapeParam", p.shapeParam);
    put("filled", p.filled);
    return o;
}

} // namespace

// Pictures are dumped in the manager's own order; count repeats the list's length as a separate
// member.
Json DumpPictures(const PictureManager& manager) {
    Json list = Json::Array();
    for (const Picture& picture : manager.pictures)
        list.Push(DumpPicture(picture));
    Json dump = Json::Object();
    // The size is cast because put and Set take integers as int64_t.
    dump.Set("count", static_cast<int64_t>(manager.pictures.size()));
    dump.Set("pictures", list);
    return dump;
}

} // namespace tarn::test
