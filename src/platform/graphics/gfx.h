// The kit's image and drawing operations: image handles and views, the sticky draw state, image
// and primitive drawing, captures and image saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image_save.h"
#include "platform/system/handle.h"

namespace tarn {

// A colour as GfxMakeColor makes it: 0x00RRGGBB.
using ColorValue = uint32_t;

// Blend modes as the callers pass them.
enum BlendModeValue : int {
    kBlendNone = 0,
    kBlendAlpha = 1,
    kBlendAdd = 2,
    kBlendSubtract = 3,
    kBlendMultiply = 4,
    kBlendInvertedSource = 10,
    kBlendFadedMultiply = 11,
};

// ---- Images ---------------------------------------------------------------------------------
// Every operation that makes an image answers its handle (above 0) or -1. An image made before
// the kit started, or from data that does not decode, is -1.

// Decodes PNG, JPEG, TIFF or BMP data; alpha is kept. `alphaData`, when given, is a second image
// of the same size whose red channel becomes the alpha. The last two arguments are kept for the
// callers' form (textures are always made; images are never flipped).
int GfxCreateFromMemory(const void* data, int size, const void* alphaData = nullptr, int alphaSize = 0,
                        int textureFlag = 1, int reverseFlag = 0);
// Decodes into an existing image in place: every view of it sees the new pixels. Answers the
// handle, or -1 (the image then keeps its old pixels).
int GfxRecreateFromMemory(const void* data, int size, int handle, const void* alphaData = nullptr, int alphaSize = 0,
                          int textureFlag = 1, int reverseFlag = 0);
// Reads a game path through the kit's file layer (archives too) and decodes it.
int GfxLoadFile(std::string_view path);
// A black image; with `alpha` 0 it is opaque, else fully transparent. It can be a draw target.
int GfxCreateBlank(int width, int height, int alpha);
// An image that can be a draw target (`ScreenSetDrawTarget`) and a capture destination.
int GfxCreateRenderTarget(int width, int height, int alpha);
// An image from RGBA8 pixels (rows top to bottom, `pitchBytes` apart; 0 means width * 4).
int GfxCreateFromPixels(int width, int height, const uint8_t* rgba, int pitchBytes = 0);
// Writes RGBA8 pixels into a rectangle of an image (or of a view, relative to the view).
int GfxUpdatePixels(int handle, int x, int y, int width, int height, const uint8_t* rgba, int pitchBytes = 0);
// A view of the rectangle (x, y, w, h) of `source`: it shares the source's pixels, sees every
// recreate of it and lives on after the source is deleted. The rectangle must lie inside.
int GfxDeriveImage(int x, int y, int width, int height, int source);
int GfxGetSize(int handle, int* width, int* height);
// Deletes every image and view. The argument is kept for the callers' form.
int GfxDeleteAllImages(int unused = 0);
// Live image handles, views included.
int GfxCountImages();
// Reads an image's pixels (RGBA8, rows top to bottom); false for a stale handle.
bool GfxReadPixels(int handle, std::vector<uint8_t>& out);

// ---- Draw state (sticky until changed) ------------------------------------------------------
int GfxSetBlendMode(int mode, int param);
int GfxSetBrightness(int r, int g, int b);
int GfxSetFilterMode(int mode); // 0 point, 1 linear
ColorValue GfxMakeColor(int r, int g, int b);
// Kept for the callers' form: images are always drawn with their alpha, never a colour key.
int GfxSetUseColorKey(int flag);
int GfxSetCreateFlag(int flag);

struct GfxDrawState {
    int blendMode;
    int blendParam;
    int r, g, b;
    int filter;
    int target; // -2 the screen, else an image handle
};
GfxDrawState GfxGetDrawState();

// ---- Drawing --------------------------------------------------------------------------------
// Every draw answers 0, or -1 for a stale handle or an unusable argument (nothing is drawn).
// `trans` 1 draws with the image's alpha; 0 draws it opaque.
int GfxDrawImage(int x, int y, int handle, int trans);
int GfxDrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int handle, int trans, int reverseX = 0,
                     int reverseY = 0);
// A part of an image stretched into (x1, y1)-(x2, y2).
int GfxDrawImagePartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int handle,
                              int trans);
// Reversed corners (x2 < x1 or y2 < y1) mirror the image.
int GfxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int trans);
// The image's centre at (x, y), scaled and turned clockwise by `angle` radians.
int GfxDrawImageRotated(double x, double y, double scale, double angle, int handle, int trans, int reverseX = 0,
                        int reverseY = 0);
// The image's point (cx, cy) at (x, y), scaled per axis and turned about that point.
int GfxDrawImageRotatedXY(double x, double y, double cx, double cy, double scaleX, double scaleY, double angle,
                          int handle, int trans, int reverseX = 0, int reverseY = 0);
// Corners top-left, top-right, bottom-right, bottom-left; drawn as two affine triangles split
// along the top-right to bottom-left diagonal.
int GfxDrawImageQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int handle, int trans);
// Fills (x1, y1)-(x2, y2) with the image repeated: the pattern is shifted by (ox, oy) image pixels,
// scaled and turned by `angle` radians about the rectangle's centre.
int GfxDrawImageTiled(int x1, int y1, int x2, int y2, int ox, int oy, double scale, double angle, int handle,
                      int trans);
// The rule-image transition: the image at (x, y), its alpha shaped by the rule image stretched
// over it. Rule pixels darker than the border vanish first; `range` is the soft width.
int GfxDrawImageMasked(int x, int y, int handle, int trans, int rule, int border, int range);
// Right and bottom edges excluded.
int GfxDrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill);
int GfxDrawLine(int x1, int y1, int x2, int y2, ColorValue color, int thickness = 1);
int GfxDrawEllipse(int cx, int cy, int rx, int ry, ColorValue color, int fill, int thickness = 1);
int GfxDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, ColorValue color, int fill);

// ---- Captures and saving --------------------------------------------------------------------
// Copies (x1, y1)-(x2, y2) of the screen as it stands (the last composed frame, or the frame
// being drawn) into `handle` at its top-left. The last argument is kept for the callers' form.
int GfxCopyScreenRect(int x1, int y1, int x2, int y2, int handle, int useClient = 1);
// Saves (x1, y1)-(x2, y2) of an image as PNG at a real path; zlib level 0..9.
int GfxSavePng(int handle, int x1, int y1, int x2, int y2, const std::string& path, int level);
// Saves (x1, y1)-(x2, y2) of the screen as it stands as PNG, read straight from the screen.
int GfxSaveScreenPng(int x1, int y1, int x2, int y2, const std::string& path, int level);
// Saves (x1, y1)-(x2, y2) of the screen as JPEG; `subsample` 1 halves the colour planes across.
int GfxSaveScreenJpeg(int x1, int y1, int x2, int y2, const std::string& path, int quality, int subsample);
// The same two, handing the encoded file to `write` (a write into a folder held open, say) instead of a path;
// `shown` names it in the recording back end's log.
int GfxSaveScreenPng(int x1, int y1, int x2, int y2, const std::string& shown, const EncodedImageSink& write,
                     int level);
int GfxSaveScreenJpeg(int x1, int y1, int x2, int y2, const std::string& shown, const EncodedImageSink& write,
                      int quality, int subsample);
// Reads the screen (RGBA8, rows top to bottom).
bool GfxReadScreen(int x, int y, int width, int height, std::vector<uint8_t>& out);

} // namespace tarn
