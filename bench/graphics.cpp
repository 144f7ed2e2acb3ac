// Frame submission cost of the kit's OpenGL back end (headless on Mesa): 1,000 sprites of 64 x 64
// in mixed blend modes plus 200 rotated quads at 1280 x 720, beside the same quads drawn with bare
// glDrawArrays calls in the same run. The difference is the kit's own bookkeeping.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <vector>

#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"

namespace {

constexpr int kSprites = 1000;
constexpr int kRotated = 200;
constexpr int kGroup = 25; // sprites drawn before the blend mode changes
const int kModes[] = {1, 2, 1, 3, 1, 11, 1, 10};

struct Scene {
    int atlas = -1;
    int pieces[4] = {};
    bool started = false;
};

Scene& TheScene() {
    static Scene scene;
    if (!scene.started) {
        tarn::ScreenSetMode(1280, 720, 32, 60);
        if (tarn::SysInitialize() != 0) return scene;
        std::vector<uint8_t> pixels(128 * 128 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + (i >> 9));
        scene.atlas = tarn::GfxCreateFromPixels(128, 128, pixels.data());
        for (int i = 0; i < 4; ++i)
            scene.pieces[i] = tarn::GfxDeriveImage((i % 2) * 64, (i / 2) * 64, 64, 64, scene.atlas);
        scene.started = true;
    }
    return scene;
}

void SetBlend(int mode) {
    switch (mode) {
    case 2:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case 3:
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        return;
    case 11:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
    default:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    glBlendEquation(GL_FUNC_ADD);
}

void BM_KitFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.started) {
        state.SkipWithError("no OpenGL");
        return;
    }
    std::vector<uint8_t> probe;
    for (auto _ : state) {
        tarn::ScreenClear();
        for (int i = 0; i < kSprites; ++i) {
            if (i % kGroup == 0) tarn::GfxSetBlendMode(kModes[(i / kGroup) % 8], 200);
            tarn::GfxDrawImage((i * 37) % 1216, (i * 53) % 656, scene.pieces[i % 4], 1);
        }
        tarn::GfxSetBlendMode(1, 255);
        for (int i = 0; i < kRotated; ++i)
            tarn::GfxDrawImageRotated((i * 61) % 1280, (i * 29) % 720, 0.75, i * 0.1, scene.pieces[i % 4], 1);
        // End of submission: one pixel read back forces the last batch out, as in the bare frame.
        tarn::GfxReadScreen(0, 0, 1, 1, probe);
        state.PauseTiming();
        tarn::ScreenPresent(); // showing the frame is not submission
        state.ResumeTiming();
    }
    state.counters["quads"] = kSprites + kRotated;
}
BENCHMARK(BM_KitFrame)->Unit(benchmark::kMicrosecond);

// The same quads, blend changes and vertex upload with no kit in between: positions and texture
// coordinates computed inline, one glDrawArrays per blend group, the kit's own shader bound.
void BM_BareGlFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.started) {
        state.SkipWithError("no OpenGL");
        return;
    }
    // Draw once through the kit so its program, buffer and target are bound; then reuse them.
    tarn::GfxDrawImage(0, 0, scene.pieces[0], 1);
    tarn::ScreenPresent();
    struct V {
        float x, y, u, v;
        uint8_t r, g, b, a;
        float region[4], u2, v2, params[4];
    };
    std::vector<V> vertices;
    vertices.reserve((kSprites + kRotated) * 6);
    auto quad = [&](const float px[4], const float py[4], float u0, float v0) {
        const int order[6] = {0, 1, 3, 1, 2, 3};
        const float us[4] = {u0, u0 + 64, u0 + 64, u0}, vs[4] = {v0, v0, v0 + 64, v0 + 64};
        for (int k : order)
            vertices.push_back(V{px[k], py[k], us[k], vs[k], 255, 255, 255, 200, {}, 0, 0, {}});
    };
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        vertices.clear();
        size_t groupStart = 0;
        int mode = kModes[0];
        auto flush = [&]() {
            if (vertices.size() == groupStart) return;
            SetBlend(mode);
            // Orphan, then fill: the same streaming pattern the kit uses, at the size needed.
            GLsizeiptr bytes = GLsizeiptr((vertices.size() - groupStart) * sizeof(V));
            glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, &vertices[groupStart]);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() - groupStart));
            groupStart = vertices.size();
        };
        for (int i = 0; i < kSprites; ++i) {
            if (i % kGroup == 0) {
                flush();
                mode = kModes[(i / kGroup) % 8];
            }
            float x = float((i * 37) % 1216), y = float((i * 53) % 656);
            const float px[4] = {x, x + 64, x + 64, x}, py[4] = {y, y, y + 64, y + 64};
            quad(px, py, float((i % 2) * 64), float((i % 4) / 2 * 64));
        }
        flush();
        mode = 1;
        for (int i = 0; i < kRotated; ++i) {
            float cx = float((i * 61) % 1280), cy = float((i * 29) % 720), c = std::cos(i * 0.1f),
                  s = std::sin(i * 0.1f);
            float px[4], py[4];
            const float lx[4] = {-24, 24, 24, -24}, ly[4] = {-24, -24, 24, 24};
            for (int k = 0; k < 4; ++k)
                px[k] = cx + lx[k] * c - ly[k] * s, py[k] = cy + lx[k] * s + ly[k] * c;
            quad(px, py, float((i % 2) * 64), float((i % 4) / 2 * 64));
        }
        flush();
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    state.counters["quads"] = kSprites + kRotated;
}
BENCHMARK(BM_BareGlFrame)->Unit(benchmark::kMicrosecond);

} // namespace
