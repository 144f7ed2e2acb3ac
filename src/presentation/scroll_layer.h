// ScrollLayer: the panorama behind the map and the fog over it, each one image that drifts, follows the map
// scroll, shakes with the map and wraps around itself.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// Lifetimes: the layer keeps an image number of the graphics cache, valid until the cache is released (the
// scene then initialises new layers). Its settings live in SystemState; the layer notices changes at its
// draw. Offsets and drifts are in eighth pixels, 64-bit and reduced into one image size, so no speed makes
// them overflow.
class ScrollLayer {
public:
    void InitPanorama();
    void InitFog();
    // Once per frame: drift, map follow and shake.
    void ScrollPanorama();
    void ScrollFog();
    void DrawPanorama();
    void DrawFog();
    // The number in SystemState differs from the layer's: the image of the list entry (or the file text).
    void ChangePanorama();
    void ChangeFog();
    // The file text changed: its name and numbers.
    void LoadPanoramaFile();
    void LoadFogFile();

    // Fields, in the record's order.
    int32_t number = -1; // >= 0 a list entry, -1 none, -2 by file name
    int32_t image = -1;
    int32_t width = 0;
    int32_t height = 0;
    int64_t pairAX = 0, pairAY = 0; // panorama: offset; fog: drift
    int64_t pairBX = 0, pairBY = 0; // panorama: drift; fog: offset

private:
    struct Settings;
    Settings SettingsOf(bool fog);
    void Init(bool fog);
    void Scroll(bool fog);
    void Draw(bool fog);
    void Change(bool fog);
    void LoadFile(bool fog);
};

// A file text's lines: the name, then optionally speed x, speed y and the scroll link. Carriage returns
// are dropped; numbers saturate; the link is clamped to -999 .. 999. Fields without their line are absent.
struct LayerFileText {
    std::string name;
    bool hasSpeedX = false, hasSpeedY = false, hasLink = false;
    int32_t speedX = 0, speedY = 0, link = 0;
};
LayerFileText ParseLayerFileText(const std::string& text);

} // namespace tarn
