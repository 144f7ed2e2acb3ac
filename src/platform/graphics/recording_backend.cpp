// The recording back end: keeps texture pixels in memory and draws nothing; the kit's front end
// logs every call with the state in force while this back end runs.
#include "platform/graphics/graphics_backend.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tarn {

namespace {

// In-memory RGBA8 pixels of one texture or of the screen.
struct CpuTexture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

class RecordingBackend final : public GraphicsBackend {
public:
    bool Start(SDL_Window*, const ScreenConfig& config) override {
        ResizeScreen(config.width, config.height);
        return true;
    }
    // Textures are dropped, but nextId_ keeps counting, so ids are not handed out again after
    // Stop.
    void Stop() override { textures_.clear(); }
    // The screen becomes opaque black: RGB 0 and alpha 255.
    void ResizeScreen(int width, int height) override {
        screen_.width = width, screen_.height = height;
        screen_.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        for (size_t i = 3; i < screen_.pixels.size(); i += 4)
            screen_.pixels[i] = 255;
    }
    void SetPresentScaling(bool) override {}

    // Ids start at 1, which leaves 0 free to name the screen in Find.
    int CreateTexture(int width, int height, const uint8_t* pixels, uint8_t clearAlpha) override {
        int id = nextId_++;
        CpuTexture& t = textures_[id];
        Fill(t, width, height, pixels, clearAlpha);
        return id;
    }
    // Unknown ids are ignored. A replacement with null pixels gets alpha 0.
    void ReplaceTexture(int texture, int width, int height, const uint8_t* pixels) override {
        auto it = textures_.find(texture);
        if (it != textures_.end()) Fill(it->second, width, height, pixels, 0);
    }
    // Copies width * 4 bytes per row from a source whose rows lie pitchBytes apart into the
    // texture's packed rows. Unknown ids are ignored.
    void UpdateTexture(int texture, int x, int y, int width, int height, const uint8_t* pixels,
                       int pitchBytes) override {
        auto it = textures_.find(texture);
        if (it == textures_.end()) return;
        for (int row = 0; row < height; ++row)
            std::memcpy(it->second.pixels.data() + (static_cast<size_t>(y + row) * it->second.width + x) * 4,
                        pixels + static_cast<size_t>(row) * pitchBytes, static_cast<size_t>(width) * 4);
    }
    void DeleteTexture(int texture) override { textures_.erase(texture); }

    void SetTarget(int) override {}
    void ClearTarget() override {}
    void Submit(const BatchKey&, const Vertex*, size_t) override {}
    void Flush() override {}
    void Present() override {}

    // Texture 0 reads the screen. The rectangle must lie wholly inside the texture; otherwise the
    // call returns false and out is untouched.
    bool ReadPixels(int texture, int x, int y, int width, int height, std::vector<uint8_t>& out) override {
        const CpuTexture* t = Find(texture);
        if (!t || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > t->width || y + height > t->height)
            return false;
        out.resize(static_cast<size_t>(width) * height * 4);
        for (int row = 0; row < height; ++row)
            std::memcpy(out.data() + static_cast<size_t>(row) * width * 4,
                        t->pixels.data() + (static_cast<size_t>(y + row) * t->width + x) * 4,
                        static_cast<size_t>(width) * 4);
        return true;
    }
    // Reads the rectangle from the screen and writes it at dx, dy with a packed pitch of width *
    // 4. Returns false only when the screen read is out of range.
    bool CopyScreenToTexture(int sx, int sy, int width, int height, int texture, int dx, int dy) override {
        std::vector<uint8_t> block;
        if (!ReadPixels(0, sx, sy, width, height, block)) return false;
        UpdateTexture(texture, dx, dy, width, height, block.data(), width * 4);
        return true;
    }
    std::string Name() const override { return "record"; }

private:
    // With pixels, copies width * height * 4 bytes. Without them, RGB is 0 and alpha is
    // clearAlpha.
    static void Fill(CpuTexture& t, int width, int height, const uint8_t* pixels, uint8_t clearAlpha) {
        t.width = width, t.height = height;
        size_t bytes = static_cast<size_t>(width) * height * 4;
        if (pixels) {
            t.pixels.assign(pixels, pixels + bytes);
        } else {
            t.pixels.assign(bytes, 0);
            for (size_t i = 3; i < bytes; i += 4)
                t.pixels[i] = clearAlpha;
        }
    }
    const CpuTexture* Find(int texture) const {
        if (texture == 0) return &screen_;
        auto it = textures_.find(texture);
        return it == textures_.end() ? nullptr : &it->second;
    }

    CpuTexture screen_;
    std::unordered_map<int, CpuTexture> textures_;
    int nextId_ = 1;
};

} // namespace

std::unique_ptr<GraphicsBackend> MakeRecordingBackend() {
    return std::make_unique<RecordingBackend>();
}

} // namespace tarn
