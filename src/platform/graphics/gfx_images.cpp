// Image operations of the kit: creation from files and pixels, views, deletion, captures, saving.
#include <algorithm>
#include <cstring>

#include "platform/files/file_stream.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_save.h"
#include "platform/graphics/image_table.h"

namespace tarn {

namespace {

// Decodes the main image and, when given, the image whose red channel becomes its alpha.
bool DecodeWithAlpha(const void* data, int size, const void* alphaData, int alphaSize, RgbaImage& image) {
    // A null pointer or a non-positive size fails before any decoding, so the caller gets -1
    // without touching the image.
    if (!data || size <= 0) return false;
    if (!DecodeImage(static_cast<const uint8_t*>(data), static_cast<size_t>(size), image)) return false;
    // The alpha image is optional, but once given it must decode and match the main image exactly
    // in width and height, or the whole decode fails.
    if (alphaData && alphaSize > 0) {
        RgbaImage alpha;
        if (!DecodeImage(static_cast<const uint8_t*>(alphaData), static_cast<size_t>(alphaSize), alpha) ||
            alpha.width != image.width || alpha.height != image.height)
            return false;
        // Both images are RGBA at four bytes a pixel, so byte i is a pixel's red in the alpha
        // image and byte i + 3 is the same pixel's alpha in the main one; for example, pixel 2
        // takes byte 8 of the alpha image into byte 11.
        for (size_t i = 0; i < image.pixels.size(); i += 4)
            image.pixels[i + 3] = alpha.pixels[i];
    }
    return true;
}

int AddTexture(int width, int height, const uint8_t* pixels, uint8_t clearAlpha) {
    GraphicsBackend* backend = Backend();
    // No texture is made when there is no back end or the size is refused; the caller sees -1.
    if (!backend || !ImageSizeAllowed(width, height)) return -1;
    int texture = backend->CreateTexture(width, height, pixels, clearAlpha);
    // If the table refuses the texture, it is deleted again so that no back-end texture is left
    // without a handle.
    int handle = Images().AddImage(texture, width, height);
    if (handle < 0) backend->DeleteTexture(texture);
    return handle;
}

// The rectangle of an entry that its storage still holds (a recreate can shrink the storage).
bool VisibleRect(const ImageEntry& e, int& x, int& y, int& w, int& h) {
    // A view shares storage with its source, so its rectangle is measured against that storage's
    // current size.
    const ImageStorage& s = Images().StorageOf(e);
    x = e.x, y = e.y;
    // Example: an entry at x = 10 with width 50 on storage 40 wide keeps w = min(50, 30) = 30; on
    // storage 8 wide w = -2, and the call returns false.
    w = std::min(e.width, s.width - e.x);
    h = std::min(e.height, s.height - e.y);
    return w > 0 && h > 0;
}

std::vector<uint8_t> Pack(int width, int height, const uint8_t* rgba, int pitchBytes) {
    // The output rows are packed at width * 4 bytes, while source rows start pitchBytes apart;
    // with width 3 and pitch 16, 12 bytes are copied from offsets 0, 16, 32 and so on.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> out(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + row * y, rgba + static_cast<size_t>(pitchBytes) * y, row);
    return out;
}

} // namespace

int DeleteImageHandle(int handle) {
    GraphicsDevice& d = Device();
    // Unknown handles return -1 and are not logged.
    if (!Images().Find(handle)) return -1;
    RecordCall("HandleDelete", {static_cast<double>(handle)});
    // If the image being deleted is the current draw target, drawing goes back to the screen (-2
    // in the device state, 0 in the back end) before its texture goes away.
    if (d.state.target == handle) {
        d.state.target = -2;
        if (d.backend) d.backend->SetTarget(0);
    }
    int texture = Images().Remove(handle);
    // The back-end texture is deleted only when Remove reports a positive texture id.
    if (texture > 0 && d.backend) d.backend->DeleteTexture(texture);
    return 0;
}

// The last two arguments are ignored. A failed decode returns before logging, but a refused
// texture is logged with handle -1.
int GfxCreateFromMemory(const void* data, int size, const void* alphaData, int alphaSize, int, int) {
    if (!Backend()) return -1;
    RgbaImage image;
    if (!DecodeWithAlpha(data, size, alphaData, alphaSize, image)) return -1;
    int handle = AddTexture(image.width, image.height, image.pixels.data(), 0);
    RecordCall("GfxCreateFromMemory", {static_cast<double>(size), static_cast<double>(handle)});
    return handle;
}

int GfxRecreateFromMemory(const void* data, int size, int handle, const void* alphaData, int alphaSize, int, int) {
    GraphicsBackend* backend = Backend();
    ImageEntry* e = Images().Find(handle);
    if (!backend || !e) return -1;
    RgbaImage image;
    if (!DecodeWithAlpha(data, size, alphaData, alphaSize, image)) return -1;
    // Logging happens only after the new data has decoded.
    RecordCall("GfxRecreateFromMemory", {static_cast<double>(size), static_cast<double>(handle)});
    ImageStorage& s = Images().StorageOf(*e);
    if (e->view) {
        // A view takes the new pixels into its own rectangle, as far as they fit.
        int x, y, w, h;
        if (!VisibleRect(*e, x, y, w, h)) return handle;
        // The write is clipped to both the visible rectangle and the new image, and the pitch
        // stays the new image's width, so its rows line up; a 64x16 image into a 32x32 view writes
        // 32x16 at the view's origin.
        w = std::min(w, image.width), h = std::min(h, image.height);
        backend->UpdateTexture(s.texture, x, y, w, h, image.pixels.data(), image.width * 4);
        return handle;
    }
    // A whole image replaces its storage, and both the storage and entry sizes follow. Views of
    // that storage can then lose area through VisibleRect.
    backend->ReplaceTexture(s.texture, image.width, image.height, image.pixels.data());
    s.width = e->width = image.width;
    s.height = e->height = image.height;
    return handle;
}

int GfxLoadFile(std::string_view path) {
    if (!Backend()) return -1;
    // Through the kit's file layer, so data archives are searched as for every data file.
    int64_t size = FileGetSize(path);
    // Empty files are refused. The upper limit keeps the size within the int that
    // GfxCreateFromMemory takes.
    if (size <= 0 || size > 0x7FFFFFFF) return -1;
    FileHandle file = FileOpenRead(path);
    if (!file) return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    int64_t got = FileRead(bytes.data(), size, file);
    FileClose(file);
    // A short read is a failure rather than a partly decoded image.
    if (got != size) return -1;
    return GfxCreateFromMemory(bytes.data(), static_cast<int>(size));
}

int GfxCreateBlank(int width, int height, int alpha) {
    // A nonzero alpha makes the blank image clear to transparent (clear alpha 0); zero makes it
    // opaque (255).
    int handle = AddTexture(width, height, nullptr, alpha ? 0 : 255);
    RecordCall("GfxCreateBlank", {double(width), double(height), double(alpha), double(handle)});
    return handle;
}

int GfxCreateRenderTarget(int width, int height, int alpha) {
    int handle = AddTexture(width, height, nullptr, alpha ? 0 : 255);
    RecordCall("GfxCreateRenderTarget", {double(width), double(height), double(alpha), double(handle)});
    return handle;
}

int GfxCreateFromPixels(int width, int height, const uint8_t* rgba, int pitchBytes) {
    if (!rgba || width <= 0 || height <= 0) return -1;
    // A pitch of 0 means tightly packed rows. For width 10 that is 40 bytes; a pitch of 48 gets
    // packed, and a pitch of 36 is refused.
    if (pitchBytes == 0) pitchBytes = width * 4;
    if (pitchBytes < width * 4) return -1;
    if (pitchBytes == width * 4) return AddTexture(width, height, rgba, 0);
    std::vector<uint8_t> packed = Pack(width, height, rgba, pitchBytes);
    return AddTexture(width, height, packed.data(), 0);
}

int GfxUpdatePixels(int handle, int x, int y, int width, int height, const uint8_t* rgba, int pitchBytes) {
    GraphicsBackend* backend = Backend();
    ImageEntry* e = Images().Find(handle);
    // x and y are relative to the entry, not to its storage.
    if (!backend || !e || !rgba || width <= 0 || height <= 0 || x < 0 || y < 0) return -1;
    if (pitchBytes == 0) pitchBytes = width * 4;
    int vx, vy, vw, vh;
    // The rectangle must fit wholly inside the visible area, with no partial writes. In a 32x32
    // view at storage (16, 0), x = 4 with width 8 lands at storage x 20.
    if (pitchBytes < width * 4 || !VisibleRect(*e, vx, vy, vw, vh) || x + width > vw || y + height > vh) return -1;
    backend->UpdateTexture(Images().StorageOf(*e).texture, vx + x, vy + y, width, height, rgba, pitchBytes);
    return 0;
}

int GfxDeriveImage(int x, int y, int width, int height, int source) {
    ImageEntry* e = Images().Find(source);
    // The bounds are written as x > width - w rather than x + w > width so the sum cannot
    // overflow. They are checked against the source entry's size.
    if (!Backend() || !e || x < 0 || y < 0 || width <= 0 || height <= 0 || x > e->width - width ||
        y > e->height - height)
        return -1;
    int handle = Images().AddView(*e, x, y, width, height);
    RecordCall("GfxDeriveImage", {double(x), double(y), double(width), double(height), double(source), double(handle)});
    return handle;
}

int GfxGetSize(int handle, int* width, int* height) {
    ImageEntry* e = Images().Find(handle);
    if (!e) return -1;
    // Either output pointer may be null. The size reported is the entry's own size, not its
    // visible part.
    if (width) *width = e->width;
    if (height) *height = e->height;
    return 0;
}

int GfxDeleteAllImages(int) {
    GraphicsDevice& d = Device();
    RecordCall("GfxDeleteAllImages", {});
    std::vector<int> textures = Images().RemoveAll();
    // The target resets to the screen even when there is no back end, but textures are only
    // deleted through an existing back end.
    d.state.target = -2;
    if (d.backend) {
        d.backend->SetTarget(0);
        for (int texture : textures)
            d.backend->DeleteTexture(texture);
    }
    return 0;
}

int GfxCountImages() {
    return Images().Count();
}

bool GfxReadPixels(int handle, std::vector<uint8_t>& out) {
    ImageEntry* e = Images().Find(handle);
    int x, y, w, h;
    // Only the part the storage still holds is read, so `out` covers the visible rectangle.
    if (!Backend() || !e || !VisibleRect(*e, x, y, w, h)) return false;
    return Backend()->ReadPixels(Images().StorageOf(*e).texture, x, y, w, h, out);
}

bool GfxReadScreen(int x, int y, int width, int height, std::vector<uint8_t>& out) {
    // Texture 0 is the screen in the back end's ReadPixels.
    return Backend() && Backend()->ReadPixels(0, x, y, width, height, out);
}

// Clips (x1, y1)-(x2, y2) to a w x h area; false when nothing is left.
static bool ClipRect(int& x1, int& y1, int& x2, int& y2, int w, int h) {
    // The corners may come in either order; x2 and y2 are exclusive. Example: (50,10)-(-5,30) on
    // 40x20 becomes (0,10)-(40,20).
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, w), y2 = std::min(y2, h);
    return x1 < x2 && y1 < y2;
}

int GfxCopyScreenRect(int x1, int y1, int x2, int y2, int handle, int) {
    GraphicsDevice& d = Device();
    ImageEntry* e = Images().Find(handle);
    // The call is logged before any check, so failed copies appear in the log too.
    RecordCall("GfxCopyScreenRect", {double(x1), double(y1), double(x2), double(y2), double(handle)});
    int vx, vy, vw, vh;
    if (!d.backend || !e || !VisibleRect(*e, vx, vy, vw, vh)) return -1;
    if (!ClipRect(x1, y1, x2, y2, d.config.width, d.config.height)) return -1;
    // The copy is cut to the destination's visible size and lands at the view's origin in the
    // shared storage.
    int w = std::min(x2 - x1, vw), h = std::min(y2 - y1, vh);
    return d.backend->CopyScreenToTexture(x1, y1, w, h, Images().StorageOf(*e).texture, vx, vy) ? 0 : -1;
}

namespace {

// The PNG keeps an alpha channel only when some pixel is not opaque.
int SavePixelsPng(const EncodedImageSink& write, const std::vector<uint8_t>& pixels, int width, int height, int level) {
    bool alpha = false;
    // The scan stops at the first alpha byte that is not 255.
    for (size_t i = 3; i < pixels.size() && !alpha; i += 4)
        alpha = pixels[i] != 255;
    std::vector<uint8_t> bytes;
    // Because of the short-circuit, nothing is written if encoding fails; 0 means both steps
    // succeeded.
    return EncodePng(pixels.data(), width, height, alpha, level, bytes) && write(bytes) ? 0 : -1;
}

EncodedImageSink ToFile(const std::string& path) {
    // The path is captured by value, so the sink does not depend on the caller's string staying
    // alive.
    return [path](std::span<const uint8_t> bytes) { return WriteWholeFile(path, bytes); };
}

} // namespace

int GfxSavePng(int handle, int x1, int y1, int x2, int y2, const std::string& path, int level) {
    ImageEntry* e = Images().Find(handle);
    RecordCall("GfxSavePng", {double(handle), double(x1), double(y1), double(x2), double(y2), double(level)}, path);
    int vx, vy, vw, vh;
    // The corners are relative to the entry's visible rectangle and clipped to it, then offset by
    // its position in the storage.
    if (!Backend() || !e || !VisibleRect(*e, vx, vy, vw, vh) || !ClipRect(x1, y1, x2, y2, vw, vh)) return -1;
    std::vector<uint8_t> pixels;
    if (!Backend()->ReadPixels(Images().StorageOf(*e).texture, vx + x1, vy + y1, x2 - x1, y2 - y1, pixels)) return -1;
    return SavePixelsPng(ToFile(path), pixels, x2 - x1, y2 - y1, level);
}

int GfxSaveScreenPng(int x1, int y1, int x2, int y2, const std::string& path, int level) {
    // The path serves both as the logged text and as the file the sink writes.
    return GfxSaveScreenPng(x1, y1, x2, y2, path, ToFile(path), level);
}

int GfxSaveScreenPng(int x1, int y1, int x2, int y2, const std::string& shown, const EncodedImageSink& write,
                     int level) {
    GraphicsDevice& d = Device();
    // `shown` is used only for the log; the bytes go wherever `write` sends them.
    RecordCall("GfxSaveScreenPng", {double(x1), double(y1), double(x2), double(y2), double(level)}, shown);
    if (!d.backend || !ClipRect(x1, y1, x2, y2, d.config.width, d.config.height)) return -1;
    std::vector<uint8_t> pixels;
    if (!d.backend->ReadPixels(0, x1, y1, x2 - x1, y2 - y1, pixels)) return -1;
    return SavePixelsPng(write, pixels, x2 - x1, y2 - y1, level);
}

int GfxSaveScreenJpeg(int x1, int y1, int x2, int y2, const std::string& path, int quality, int subsample) {
    return GfxSaveScreenJpeg(x1, y1, x2, y2, path, ToFile(path), quality, subsample);
}

int GfxSaveScreenJpeg(int x1, int y1, int x2, int y2, const std::string& shown, const EncodedImageSink& write,
                      int quality, int subsample) {
    GraphicsDevice& d = Device();
    RecordCall("GfxSaveScreenJpeg",
               {double(x1), double(y1), double(x2), double(y2), double(quality), double(subsample)}, shown);
    if (!d.backend || !ClipRect(x1, y1, x2, y2, d.config.width, d.config.height)) return -1;
    std::vector<uint8_t> pixels;
    if (!d.backend->ReadPixels(0, x1, y1, x2 - x1, y2 - y1, pixels)) return -1;
    std::vector<uint8_t> bytes;
    // Any nonzero `subsample` turns subsampling on.
    return EncodeJpeg(pixels.data(), x2 - x1, y2 - y1, quality, subsample != 0, bytes) && write(bytes) ? 0 : -1;
}

} // namespace tarn
