// ScrollLayer: the panorama and fog layers' change, file text, per-frame scroll and wrapped draw.
#include "presentation/scroll_layer.h"

#include <algorithm>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "presentation/map_zoom.h"
#include "presentation/stored_byte_codes.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int32_t kImageList = 13; // "SysDataBase" type of the panorama and fog images

} // namespace

// One layer's view of its settings in SystemState and GameSystem, and of its own offset and drift.
struct ScrollLayer::Settings {
    int32_t& number;
    int32_t& speedX;
    int32_t& speedY;
    int32_t& link;
    std::string& fileText;
    uint8_t& changed;
    int64_t& offsetX;
    int64_t& offsetY;
    int64_t& driftX;
    int64_t& driftY;
    // Translation keys for the error reports made by Change and LoadFile.
    const char* missingNumber;
    const char* missingFile;
    const char* tooSmall;
};

// Every member refers into the current runtime or into this layer. Writes through a Settings
// therefore change that state directly, and a Settings must not outlive them.
ScrollLayer::Settings ScrollLayer::SettingsOf(bool fog) {
    Runtime& runtime = CurrentRuntime();
    SystemState& s = runtime.systemState;
    GameSystem& g = runtime.gameSystem;
    if (fog)
        return {s.fogNumber,     s.fogScrollX,      s.fogScrollY, s.fogScrollLink,         s.fogFile,
                g.fogChanged,    pairBX,            pairBY,       pairAX,                  pairAY,
                kMsgFogImageMissingNumber, kMsgFogImageMissing, kMsgFogImageTooSmall};
    return {s.panoramaNumber,    s.panoramaScrollX, s.panoramaScrollY, s.panoramaScrollLink,    s.panoramaFile,
            g.panoramaChanged,   pairAX,            pairAY,            pairBX,                  pairBY,
            kMsgPanoramaImageMissingNumber, kMsgPanoramaImageMissing, kMsgPanoramaImageTooSmall};
}

LayerFileText ParseLayerFileText(const std::string& text) {
    LayerFileText parsed;
    // A text without a newline is taken whole as the name, so it carries no speeds and no link.
    if (text.find('\n') == std::string::npos) {
        parsed.name = StripMessageCodes(text);
        return parsed;
    }
    std::string plain;
    plain.reserve(text.size());
    for (char ch : text)
        if (ch != '\r') plain.push_back(ch);
    std::vector<std::string> lines;
    size_t start = 0;
    // At most four lines are taken, and anything after the fourth newline is ignored. For
    // "sky\r\n4\n-2" the name is "sky", speed x is 4, speed y is -2, and the link stays absent.
    for (size_t i = 0; i < 4; ++i) {
        const size_t end = plain.find('\n', start);
        lines.push_back(plain.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    parsed.name = StripMessageCodes(lines[0]);
    if (lines.size() > 1) parsed.hasSpeedX = true, parsed.speedX = TextToInt(lines[1]);
    if (lines.size() > 2) parsed.hasSpeedY = true, parsed.speedY = TextToInt(lines[2]);
    if (lines.size() > 3) parsed.hasLink = true, parsed.link = std::clamp(TextToInt(lines[3]), -999, 999);
    return parsed;
}

// Each public pair forwards to one shared routine: false picks the panorama settings and true
// picks the fog.
void ScrollLayer::InitPanorama() {
    Init(false);
}
void ScrollLayer::InitFog() {
    Init(true);
}
void ScrollLayer::ScrollPanorama() {
    Scroll(false);
}
void ScrollLayer::ScrollFog() {
    Scroll(true);
}
void ScrollLayer::DrawPanorama() {
    Draw(false);
}
void ScrollLayer::DrawFog() {
    Draw(true);
}
void ScrollLayer::ChangePanorama() {
    Change(false);
}
void ScrollLayer::ChangeFog() {
    Change(true);
}
void ScrollLayer::LoadPanoramaFile() {
    LoadFile(false);
}
void ScrollLayer::LoadFogFile() {
    LoadFile(true);
}

void ScrollLayer::Init(bool fog) {
    Settings s = SettingsOf(fog);
    // Resets the layer's own state, the offset and the link; the drift is left as it is.
    number = -1;
    image = -1;
    width = height = 0;
    s.offsetX = s.offsetY = 0;
    s.link = 0;
}

void ScrollLayer::Scroll(bool fog) {
    Settings s = SettingsOf(fog);
    // Nothing to do for an empty layer or for one whose image failed to load.
    if (s.number == -1 || image == -1) return;
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t factor = std::max(1, runtime.FrameStepFactor);
    // A span is one image size in eighth pixels, so a 100-pixel-wide image gives 800.
    const int64_t spanX = 8 * int64_t{width}, spanY = 8 * int64_t{height};
    // The fog's speed is divided by the step factor and the panorama's is multiplied by it; a
    // factor below 1 counts as 1.
    const int64_t stepX = fog ? s.speedX / factor : s.speedX * factor;
    const int64_t stepY = fog ? s.speedY / factor : s.speedY * factor;
    s.driftX += spanX + stepX;
    s.driftY += spanY + stepY;
    // A nonzero link follows the map scroll at -2 / link: ScrollX 160 with link 4 moves the layer
    // by -80 eighths. Link 0 keeps it still.
    const int64_t dx = s.link != 0 ? -2 * int64_t{map.ScrollX} / s.link : 0;
    const int64_t dy = s.link != 0 ? -2 * int64_t{map.ScrollY} / s.link : 0;
    s.offsetX = s.driftX + dx + map.shakeX + spanX;
    s.offsetY = s.driftY + dy + map.shakeY + spanY;
    // Example: width 100 (span 800), drift 0 and step 16. The drift becomes 816 and the offset
    // 1616. The drift then drops by 1600 to -784, the offset folds to 16, and the drift folds to
    // 16.
    if (s.offsetX > spanX) s.driftX -= s.offsetX - FloorMod(s.offsetX, spanX);
    if (s.offsetY > spanY) s.driftY -= s.offsetY - FloorMod(s.offsetY, spanY);
    s.offsetX = FloorMod(s.offsetX, spanX);
    s.offsetY = FloorMod(s.offsetY, spanY);
    // Whole image sizes of drift change no offset: dropping them keeps a fast negative drift from growing.
    s.driftX = FloorMod(s.driftX, spanX);
    s.driftY = FloorMod(s.driftY, spanY);
}

void ScrollLayer::Change(bool fog) {
    Settings s = SettingsOf(fog);
    Runtime& runtime = CurrentRuntime();
    const int32_t n = s.number;
    // A new image starts unscrolled, and width and height are set to 2 until an image is loaded.
    s.offsetX = s.offsetY = s.driftX = s.driftY = 0;
    image = -1;
    width = height = 2;
    // Number -1 removes the layer and forgets its file text.
    if (n == -1) {
        s.fileText.clear();
        number = -1;
        Scroll(fog);
        return;
    }
    std::string name;
    if (n == -2) {
        // -2 reuses the name kept from an earlier file text or load.
        name = StripMessageCodes(s.fileText);
    } else if (const Database* list = runtime.links.SysDataBase) {
        name = list->ReadString(kImageList, n, 0);
        s.speedX = list->ReadInt(kImageList, n, 1);
        s.speedY = list->ReadInt(kImageList, n, 2);
        // The link is read only when GetItemCount reports at least 4 for the list; otherwise the
        // current link stays.
        if (list->GetItemCount(kImageList) >= 4) s.link = list->ReadInt(kImageList, n, 3);
    }
    // With no name the number is still taken, so Draw stops calling Change, but no image is shown.
    if (name.empty()) {
        number = n;
        Scroll(fog);
        return;
    }
    GraphicCache& cache = runtime.graphicCache;
    if (!cache.LoadGraphic(name, 1, 1, 0)) {
        ReportError(FormatText(Translate(s.missingNumber), n), name, "");
        s.fileText.clear();
        // Taking the number even on failure keeps Draw from retrying the load and reporting again
        // on every frame.
        number = n;
        return;
    }
    image = cache.ImageNumber(name);
    int w = 0, h = 0;
    GfxGetSize(cache.Handle(image, 0), &w, &h);
    width = w;
    height = h;
    // The loaded name is kept as the file text, so a later -2 reuses it.
    s.fileText = name;
    number = n;
    Scroll(fog);
}

void ScrollLayer::LoadFile(bool fog) {
    Settings s = SettingsOf(fog);
    Runtime& runtime = CurrentRuntime();
    // The flag is cleared first, so a failed load is not retried on each draw.
    s.changed = 0;
    const LayerFileText parsed = ParseLayerFileText(s.fileText);
    // A multiline text is reduced to its name, so its numbers are applied only once.
    if (s.fileText.find('\n') != std::string::npos) s.fileText = parsed.name;
    if (parsed.hasSpeedX) s.speedX = parsed.speedX;
    if (parsed.hasSpeedY) s.speedY = parsed.speedY;
    if (parsed.hasLink) s.link = parsed.link;
    if (parsed.name.empty()) {
        // Setting the settings number to -1 makes the next Draw call Change, which removes the
        // layer.
        s.number = -1;
        return;
    }
    GraphicCache& cache = runtime.graphicCache;
    if (!cache.LoadGraphic(parsed.name, 1, 1, 0)) {
        ReportError(Translate(s.missingFile), parsed.name, "");
        image = -1;
        return;
    }
    image = cache.ImageNumber(parsed.name);
    int w = 0, h = 0;
    GfxGetSize(cache.Handle(image, 0), &w, &h);
    width = w;
    height = h;
    const int32_t screenW = runtime.GameScreenWidth, screenH = runtime.GameScreenHeight;
    // An image smaller than the game screen in either direction is reported but still used.
    if (screenW > w || screenH > h)
        ReportError(FormatText(Translate(s.tooSmall), w, h, screenW, screenH), parsed.name,
                    Translate(kMsgImageScreenSizeAdvice));
    s.offsetX = s.offsetY = s.driftX = s.driftY = 0;
    // Both numbers become -2, so Draw finds them equal and does not call Change, which would reset
    // the offsets again.
    s.number = -2;
    number = -2;
}

void ScrollLayer::Draw(bool fog) {
    Settings s = SettingsOf(fog);
    // A new number is handled first, then a changed file text; each brings the layer and its
    // settings back in step before drawing.
    if (number != s.number) Change(fog);
    if (s.changed) LoadFile(fog);
    if (s.number == -1 || image == -1) return;
    const Runtime& runtime = CurrentRuntime();
    const int32_t soft = runtime.gameIni.SoftModeFlag;
    if (!fog) {
        // Soft mode 0 draws the panorama opaque and soft mode 1 draws it with alpha 254; other
        // values keep the current blend mode.
        if (soft == 0) GfxSetBlendMode(kBlendNone, 255);
        else if (soft == 1) GfxSetBlendMode(kBlendAlpha, 254);
    } else {
        // Fog opacity is limited to 255 minus the soft-mode flag, so 254 with flag 1. A fogBlend
        // of 0 or less blends by alpha, 1 adds, 2 subtracts, and higher values multiply.
        const int32_t a = std::clamp(runtime.systemState.fogOpacity, 0, std::max(0, 255 - soft));
        const int32_t type = runtime.systemState.fogBlend;
        GfxSetBlendMode(type <= 0 ? kBlendAlpha : type == 1 ? kBlendAdd : type == 2 ? kBlendSubtract : kBlendMultiply,
                        a);
    }
    const int handle = runtime.graphicCache.Handle(image, 0);
    if (handle == -1) return;
    const int trans = fog ? 1 : 0;
    const int64_t w = width, h = height;
    const MapState& map = runtime.mapState;
    const int64_t scale = runtime.ScreenScale, z = map.zoomPercent;
    // Unzoomed at scale 1, four parts wrap the image around the offset. With width 320 and a
    // 100-pixel offset, source x 0..219 is drawn at screen x 100 and source x 220..319 at x 0.
    // Parts of zero size are skipped.
    if (scale * z == 100) {
        const int64_t ox = s.offsetX / 8, oy = s.offsetY / 8;
        const int64_t pieces[4][6] = {{ox, oy, 0, 0, w - ox, h - oy},
                                      {0, 0, w - ox, h - oy, ox, oy},
                                      {0, oy, w - ox, 0, ox, h - oy},
                                      {ox, 0, 0, h - oy, w - ox, oy}};
        for (const auto& p : pieces)
            if (p[4] > 0 && p[5] > 0)
                GfxDrawImagePart(ClampToInt(p[0]), ClampToInt(p[1]), ClampToInt(p[2]), ClampToInt(p[3]),
                                 ClampToInt(p[4]), ClampToInt(p[5]), handle, trans, 0, 0);
        return;
    }
    // In the zoomed path an offset of 4 to 7 eighths counts as a whole pixel; other offsets are
    // used as they are.
    const auto raised = [](int64_t v) { return v >= 4 && v <= 7 ? int64_t{8} : v; };
    const int64_t offX = raised(s.offsetX), offY = raised(s.offsetY);
    const int64_t ox = offX / 8, oy = offY / 8;
    const int64_t cx = map.zoomX, cy = map.zoomY;
    // x0, x1 and x2 are the image's left edge, seam and right edge on screen, scaled around the
    // zoom centre. Scale 1, zoom 200, centre 160, width 320 and offset 0 give -160, -160 and 480,
    // which is twice the width.
    const int64_t x0 = -cx * scale * (z - 100) / 100, y0 = -cy * scale * (z - 100) / 100;
    const int64_t x1 = offX * scale / 8 + (ox - cx) * scale * (z - 100) / 100;
    const int64_t y1 = offY * scale / 8 + (oy - cy) * scale * (z - 100) / 100;
    const int64_t x2 = w * scale + (w - cx) * scale * (z - 100) / 100;
    const int64_t y2 = h * scale + (h - cy) * scale * (z - 100) / 100;
    // Source rectangle, then the screen corners.
    const int64_t pieces[4][8] = {{0, 0, w - ox, h - oy, x1, y1, x2, y2},
                                  {w - ox, h - oy, ox, oy, x0, y0, x1, y1},
                                  {w - ox, 0, ox, h - oy, x0, y1, x1, y2},
                                  {0, h - oy, w - ox, oy, x1, y0, x2, y1}};
    // Each part is cut into a temporary image, stretched between its corners and deleted at once,
    // so no handles pile up across frames.
    for (const auto& p : pieces) {
        if (p[2] <= 0 || p[3] <= 0) continue;
        const int part =
            GfxDeriveImage(ClampToInt(p[0]), ClampToInt(p[1]), ClampToInt(p[2]), ClampToInt(p[3]), handle);
        if (part == -1) continue;
        GfxDrawImageStretched(ClampToInt(p[4]), ClampToInt(p[5]), ClampToInt(p[6]), ClampToInt(p[7]), part, trans);
        HandleDelete(part);
    }
}

} // namespace tarn
