// The interface between the kit's drawing operations and a back end (OpenGL or recording).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace tarn {

// What a vertex asks of the one shader.
enum class VertexKind : uint8_t {
    Textured = 0, // sample the texture at uv
    Tiled = 1,    // sample at uv wrapped into the region (a view's rectangle of its texture)
    Masked = 2,   // textured, alpha shaped by the rule texture at uv2 (border and range in extra)
    Solid = 3,    // colour only
};

// Positions in target pixels (origin top-left); uv, region and uv2 in texels of their textures.
struct Vertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a; // brightness (or primitive colour) and blend parameter
    float regionX, regionY, regionW, regionH;
    float u2, v2;
    float kind;   // a VertexKind
    float border; // rule border 0..255 (masked)
    float range;  // rule soft range (masked)
    float opaque; // 1: the texture's alpha is ignored (drawn without transparency)
};

// The state a batch shares; any change flushes the batch.
struct BatchKey {
    int texture = 0; // back-end texture id, 0 none
    int rule = 0;    // rule texture of masked draws, 0 none
    int blendMode = 0;
    int filter = 0; // 0 point, 1 linear
    bool operator==(const BatchKey&) const = default;
};

enum class ShaderChoice { PerBatch, FullOnly, PlainOnly };

// Settings that the window and the screen target start with.
struct ScreenConfig {
    int width = 640; // drawing surface
    int height = 480;
    bool linearScaling = true; // how the surface is scaled to the window
};

class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;

    // `window` is null for back ends that need none. Returns false when the device cannot start.
    virtual bool Start(SDL_Window* window, const ScreenConfig& config) = 0;
    virtual void Stop() = 0;
    virtual void ResizeScreen(int width, int height) = 0;
    virtual void SetPresentScaling(bool linear) = 0;

    // Textures hold RGBA8, rows top to bottom. Null pixels: cleared to (0, 0, 0, clearAlpha).
    virtual int CreateTexture(int width, int height, const uint8_t* pixels, uint8_t clearAlpha) = 0;
    virtual void ReplaceTexture(int texture, int width, int height, const uint8_t* pixels) = 0;
    virtual void UpdateTexture(int texture, int x, int y, int width, int height, const uint8_t* pixels,
                               int pitchBytes) = 0;
    virtual void DeleteTexture(int texture) = 0;

    // Draw target: 0 the screen, else a texture.
    virtual void SetTarget(int texture) = 0;
    virtual void ClearTarget() = 0;
    virtual void Submit(const BatchKey& key, const Vertex* vertices, size_t count) = 0;
    virtual void Flush() = 0;
    virtual void Present() = 0;

    // Reads a rectangle of a texture (0: the screen) as RGBA8, rows top to bottom.
    virtual bool ReadPixels(int texture, int x, int y, int width, int height, std::vector<uint8_t>& out) = 0;
    // Copies a rectangle of the screen into a texture at (dx, dy).
    virtual bool CopyScreenToTexture(int sx, int sy, int width, int height, int texture, int dx, int dy) = 0;

    virtual std::string Name() const = 0;

    // Which shader draws a batch: the variant it needs (the player's way); the full shader for every batch (tests
    // compare the two pictures); or a plain texture x colour shader whatever the batch asks for (benchmarks: the
    // floor of the per-pixel cost, the picture wrong wherever a batch needs more). Back ends without shaders
    // ignore it.
    virtual void SetShaderChoice(ShaderChoice) {}

    // Waits for the driver's warm-up worker, if one still runs (before the process forks).
    virtual void JoinWarmUp() {}

    // Batches handed to the device so far (benchmarks compare draw paths by it).
    int64_t FlushCount() const { return flushes_; }

protected:
    int64_t flushes_ = 0;
};

std::unique_ptr<GraphicsBackend> MakeGlBackend();
std::unique_ptr<GraphicsBackend> MakeRecordingBackend();

} // namespace tarn
