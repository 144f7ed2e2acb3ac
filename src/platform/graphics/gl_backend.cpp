// The OpenGL 3.3 core back end: textures, an off-screen screen target that survives present,
// a batch of triangles flushed on every state change, drawn by the shader variant the batch needs.
#include "platform/graphics/graphics_backend.h"
#include "platform/graphics/gl_shaders.h"
#include "platform/graphics/graphics_device.h"
#include "platform/system/heap_setup.h"
#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TARN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_LEAK_CHECKED 1
#endif
#endif
#if defined(TARN_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace tarn {

namespace {

// Mesa's llvmpipe compiles shader variants on first use and registers their unwind tables with
// the C runtime, which it never gives back; the allocation's stack runs through JIT code that the
// leak checker cannot walk, so no suppression can name it. Calls that may compile are made with
// leak tracking paused; nothing of ours is allocated inside them.
struct DriverCallScope {
#if defined(TARN_LEAK_CHECKED)
    DriverCallScope() {
        __lsan_disable();
    }
    ~DriverCallScope() {
        __lsan_enable();
    }
#endif
};

// Keeps every library loaded so far (the GL driver and its shader compiler among them) for the
// rest of the process: a restart of the kit then finds the driver ready, and the driver's
// thread-local storage is never unloaded under threads that still point into it.
void PinLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// The program linked from the two sources, or 0 when either fails to compile (the log goes to stderr) or the
// link fails.
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    auto compile = [](GLenum type, const char* source) -> GLuint {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            WriteStderrLine(std::string("tarn: shader: ") + OnOneLine(log));
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    glDeleteShader(vs); // freed with the program
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(id);
        return 0;
    }
    return id;
}

// Mesa's software driver (llvmpipe) compiles each context's triangle set-up code with LLVM at its first draws, and
// the first such compile in a process also pays for LLVM's own start (its passes and target made, its code paged
// in): over ten milliseconds inside the first frame. A throwaway context on a hidden window makes one draw on a
// worker instead, while this thread loads the game's data and decodes the first images; the first frame's compiles
// then find LLVM started. It starts once this thread has built its programs: the two threads' first shader builds
// at once each wait on the compiler's one-time start, and a third of the starts took 20 ms longer. What the
// throwaway context builds stays its own, so nothing of it reaches the game's pictures. Once per process (a
// restarted kit finds LLVM started); other drivers skip it.
class DriverWarmUp {
public:
    ~DriverWarmUp() { Finish(true); }

    // On the thread where `context` (of `window`) is current; it is current again on return.
    void Start(SDL_Window* window, SDL_GLContext context) {
        static bool once = false;
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (once || !renderer || !std::strstr(renderer, "llvmpipe")) return;
        once = true;
        window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) return;
        // Made here, not on the worker: made there, its making held up this thread's first drawing.
        SDL_GLContext throwaway = SDL_GL_CreateContext(window_);
        SDL_GL_MakeCurrent(window, context);
        if (!throwaway) {
            Finish(true);
            return;
        }
        try {
            thread_ = std::thread([this, hidden = window_, throwaway] {
                DrawOnce(hidden, throwaway);
                SDL_TLSCleanup(); // the current context and window SDL kept for this thread
                done_.store(true, std::memory_order_release);
            });
            WaitBeforeFork([] {
                if (GraphicsBackend* backend = Backend()) backend->JoinWarmUp();
            });
        } catch (const std::system_error&) { // no thread to spare: the first frame compiles it all
            SDL_GL_DeleteContext(throwaway);
            Finish(true);
        }
    }

    // Waits for the worker alone; its hidden window goes at the next Finish. For a fork, which may come from inside
    // SDL's own code, where no window is to be destroyed.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    // On the starting thread: the hidden window goes once the worker has ended; with `wait`, after waiting for it.
    void Finish(bool wait) {
        if (thread_.joinable()) {
            if (!wait && !done_.load(std::memory_order_acquire)) return;
            thread_.join();
        }
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    // Draws one triangle on `context`, then deletes it.
    static void DrawOnce(SDL_Window* window, SDL_GLContext context) {
        if (SDL_GL_MakeCurrent(window, context) != 0) {
            SDL_GL_DeleteContext(context);
            return;
        }
        static const char* const vertexSource = "#version 330 core\n"
                                                "layout(location = 0) in vec2 aPos;\n"
                                                "out vec2 vPos;\n"
                                                "void main() { vPos = aPos; gl_Position = vec4(aPos, 0.0, 1.0); }\n";
        static const char* const fragmentSource = "#version 330 core\n"
                                                  "in vec2 vPos;\n"
                                                  "out vec4 fragColor;\n"
                                                  "void main() { fragColor = vec4(vPos, 0.5, 1.0); }\n";
        const GLuint program = LinkProgram(vertexSource, fragmentSource);
        if (program) {
            GLuint vao = 0, vbo = 0;
            glGenVertexArrays(1, &vao);
            glBindVertexArray(vao);
            glGenBuffers(1, &vbo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            const float triangle[6] = {-1, -1, 1, -1, 0, 1};
            glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
            glUseProgram(program);
            {
                [[maybe_unused]] DriverCallScope scope;
                glDrawArrays(GL_TRIANGLES, 0, 3);
                glFinish();
            }
            glDeleteBuffers(1, &vbo);
            glDeleteVertexArrays(1, &vao);
            glDeleteProgram(program);
        }
        SDL_GL_DeleteContext(context);
    }

    SDL_Window* window_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// A linked program and where its uniforms are; `target` is the size last given to uTarget.
struct GlProgram {
    GLuint id = 0;
    bool failed = false; // compiling or linking failed: not tried again
    GLint uTarget = -1, uTexSize = -1, uRuleSize = -1;
    float target[2] = {0, 0};
};

struct GlTexture {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int width = 0, height = 0;
    int filter = -1;
    uint8_t clearAlpha = 0;
    bool blankPending = false; // made blank, its storage not yet allocated
};

constexpr size_t kBatchVertices = 6 * 4096;

class GlBackend final : public GraphicsBackend {
public:
    ~GlBackend() override { Stop(); }

    bool Start(SDL_Window* window, const ScreenConfig& config) override {
        window_ = window;
        PrepareHeap(); // the software driver's blocks stay in the heap
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        context_ = SDL_GL_CreateContext(window);
        if (!context_) {
            WriteStderrLine(std::string("tarn: no OpenGL 3.3 core context: ") + SDL_GetError());
            return false;
        }
        SDL_GL_MakeCurrent(window, context_);
        SDL_GL_SetSwapInterval(0); // the frame loop paces itself
        // The textured variant and the full one are there from the start: most batches need the first, and the
        // second stands in for any variant that would not build (and a game's first toned or blended batch would
        // otherwise wait for its compile). Primitives come in nearly every frame too; the rest are built on first
        // use.
        if (epoxy_gl_version() < 33 || !Program(kTexturedVariant) || !Program(FullVariant(0))) {
            Stop();
            return false;
        }
        Program(MakeShaderVariant(VariantKindBit(VertexKind::Solid), 0));
        PinLoadedLibraries(); // after the first shader build, which loads the driver's compiler
        warmUp_.Start(window, context_); // after this thread's shader builds, which it would otherwise hold up
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // No storage yet: every flush gives the buffer storage of its batch's size (see Flush).
        auto attrib = [](GLuint index, GLint size, GLenum type, GLboolean norm, size_t offset) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, type, norm, sizeof(Vertex), reinterpret_cast<const void*>(offset));
        };
        attrib(0, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, x));
        attrib(1, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u));
        attrib(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, r));
        attrib(3, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, regionX));
        attrib(4, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u2));
        attrib(5, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, kind));
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const uint8_t white[4] = {255, 255, 255, 255};
        whiteTexture_ = CreateTexture(1, 1, white, 255);
        linearPresent_ = config.linearScaling;
        ResizeScreen(config.width, config.height);
        batch_.reserve(kBatchVertices);
        return true;
    }

    void JoinWarmUp() override { warmUp_.Join(); }

    void Stop() override {
        warmUp_.Finish(true);
        if (!context_) return;
        for (auto& [id, t] : textures_)
            Release(t);
        textures_.clear();
        Release(screen_);
        if (vbo_) glDeleteBuffers(1, &vbo_);
        if (vao_) glDeleteVertexArrays(1, &vao_);
        for (GlProgram& program : variants_) {
            if (program.id) glDeleteProgram(program.id);
            program = GlProgram{};
        }
        vbo_ = vao_ = 0;
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }

    void ResizeScreen(int width, int height) override {
        Flush();
        GlTexture fresh;
        Allocate(fresh, width, height, nullptr, 255);
        // Keep what the old screen showed, as far as it fits.
        if (screen_.framebuffer) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fresh.framebuffer);
            int w = std::min(width, screen_.width), h = std::min(height, screen_.height);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            Release(screen_);
        }
        screen_ = fresh;
        BindTarget();
    }

    void SetPresentScaling(bool linear) override { linearPresent_ = linear; }

    // A blank texture gets its storage on first use (see FindTexture): games make screen-sized buffers at every
    // reset that many frames never touch, and the driver fills each new texture (and the clear once more) before
    // the first frame can show.
    int CreateTexture(int width, int height, const uint8_t* pixels, uint8_t clearAlpha) override {
        GlTexture t;
        if (pixels) {
            Allocate(t, width, height, pixels, clearAlpha);
        } else {
            t.width = width, t.height = height, t.clearAlpha = clearAlpha;
            t.blankPending = true;
        }
        int id = nextId_++;
        textures_[id] = t;
        return id;
    }

    void ReplaceTexture(int texture, int width, int height, const uint8_t* pixels) override {
        GlTexture* found = FindTexture(texture);
        if (!found) return;
        Flush();
        GlTexture& t = *found;
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (t.width == width && t.height == height) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            t.width = width, t.height = height;
        }
        boundTexture_ = 0;
    }

    void UpdateTexture(int texture, int x, int y, int width, int height, const uint8_t* pixels,
                       int pitchBytes) override {
        GlTexture* t = FindTexture(texture);
        if (!t) return;
        // The batch is drawn first where it draws into the texture or may sample a replaced texel. The glyph atlas
        // hands over each new glyph just before drawing it, into texels that no glyph drawn so far samples: a flush
        // there would make a software driver finish the frame so far before each new glyph of a text.
        if (target_ == texture || key_.rule == texture ||
            (key_.texture == texture && BatchMaySample(*t, x, y, width, height)))
            Flush();
        glBindTexture(GL_TEXTURE_2D, t->texture);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchBytes / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        boundTexture_ = 0;
    }

    void DeleteTexture(int texture) override {
        auto it = textures_.find(texture);
        if (it == textures_.end()) return;
        if (key_.texture == texture || key_.rule == texture) Flush();
        if (target_ == texture) {
            target_ = 0;
            boundTarget_ = -1;
        }
        Release(it->second);
        textures_.erase(it);
        boundTexture_ = boundRule_ = 0;
    }

    void SetTarget(int texture) override {
        if (texture != 0 && !FindTexture(texture)) texture = 0;
        if (texture == target_ && boundTarget_ == texture) return;
        Flush();
        target_ = texture;
        BindTarget();
    }

    // Binds the framebuffer of target_ (after anything else bound another one).
    void BindTarget() {
        GlTexture* t = target_ == 0 ? &screen_ : FindTexture(target_);
        if (!t) t = &screen_, target_ = 0;
        if (!t->framebuffer) MakeFramebuffer(*t);
        glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        glViewport(0, 0, t->width, t->height);
        targetSize_[0] = static_cast<float>(t->width), targetSize_[1] = static_cast<float>(t->height);
        boundTarget_ = target_;
    }

    void ClearTarget() override {
        Flush();
        if (boundTarget_ != target_) BindTarget();
        GlTexture* t = target_ == 0 ? &screen_ : FindTexture(target_);
        glClearColor(0, 0, 0, t ? t->clearAlpha / 255.0f : 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void Submit(const BatchKey& key, const Vertex* vertices, size_t count) override {
        BatchKey k = key;
        // Primitives sample nothing: let them join the batch of whatever texture is bound.
        if (k.texture == 0) k.texture = batch_.empty() ? whiteTexture_ : key_.texture;
        if (!(k == key_)) {
            Flush();
            key_ = k;
        }
        if (batch_.size() + count > kBatchVertices) Flush();
        for (size_t i = 0; i < count; ++i) {
            const auto kind = static_cast<unsigned>(vertices[i].kind);
            batchKinds_ |= kind <= 3 ? 1u << kind : 15u;
        }
        batch_.insert(batch_.end(), vertices, vertices + count);
    }

    void Flush() override {
        if (batch_.empty()) return;
        ++flushes_;
        if (boundTarget_ != target_) BindTarget();
        GlTexture* tex = FindTexture(key_.texture);
        if (!tex) tex = FindTexture(whiteTexture_);
        GlTexture* rule = key_.rule ? FindTexture(key_.rule) : nullptr;
        GlProgram* program = Program(VariantOfBatch());
        if (!program) program = Program(FullVariant(key_.blendMode));
        if (!program) {
            ClearBatch();
            return;
        }
        glUseProgram(program->id);
        if (program->target[0] != targetSize_[0] || program->target[1] != targetSize_[1]) {
            glUniform2f(program->uTarget, targetSize_[0], targetSize_[1]);
            program->target[0] = targetSize_[0], program->target[1] = targetSize_[1];
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, rule ? rule->texture : tex->texture);
        if (rule) ApplyFilter(*rule, key_.filter);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex->texture);
        ApplyFilter(*tex, key_.filter);
        glUniform2f(program->uTexSize, static_cast<float>(tex->width), static_cast<float>(tex->height));
        if (rule) glUniform2f(program->uRuleSize, static_cast<float>(rule->width), static_cast<float>(rule->height));
        ApplyBlend(key_.blendMode);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // Orphan the buffer, then fill it: the driver need not wait for draws still reading it.
        GLsizeiptr bytes = static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex));
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, batch_.data());
        {
            [[maybe_unused]] DriverCallScope scope; // empty where leaks are not checked
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
        }
        ClearBatch();
    }

    void Present() override {
        Flush();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (w > 0 && h > 0) {
            // Keep the surface's aspect: fit and centre (bars where the window's aspect differs).
            double scale = std::min(static_cast<double>(w) / screen_.width, static_cast<double>(h) / screen_.height);
            int dw = static_cast<int>(screen_.width * scale), dh = static_cast<int>(screen_.height * scale);
            int dx = (w - dw) / 2, dy = (h - dh) / 2;
            DrawScreenToWindow(dx, dy, dw, dh, w, h);
        }
        SDL_GL_SwapWindow(window_);
        BindTarget();
        warmUp_.Finish(false);
    }

    // The screen drawn over the window as one quad by the textured variant, blending off: the same pixels as a
    // blit, but a blit runs through the driver's own blit shaders, which a software driver compiles anew in every
    // process (tens of milliseconds before the first frame shows), while the textured variant is built already.
    // The window's rows run bottom to top: the screen's top row goes to the quad's top edge.
    void DrawScreenToWindow(int dx, int dy, int dw, int dh, int w, int h) {
        GlProgram* program = Program(kTexturedVariant);
        if (!program) return;
        glUseProgram(program->id);
        glUniform2f(program->uTarget, static_cast<float>(w), static_cast<float>(h));
        program->target[0] = static_cast<float>(w), program->target[1] = static_cast<float>(h);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, screen_.texture);
        ApplyFilter(screen_, linearPresent_ ? 1 : 0);
        glUniform2f(program->uTexSize, static_cast<float>(screen_.width), static_cast<float>(screen_.height));
        const float left = static_cast<float>(dx), right = static_cast<float>(dx + dw);
        const float top = static_cast<float>(dy + dh), bottom = static_cast<float>(dy);
        const float sw = static_cast<float>(screen_.width), sh = static_cast<float>(screen_.height);
        auto corner = [](float x, float y, float u, float v) {
            Vertex vertex{};
            vertex.x = x, vertex.y = y, vertex.u = u, vertex.v = v;
            vertex.r = vertex.g = vertex.b = vertex.a = 255;
            vertex.kind = static_cast<float>(VertexKind::Textured);
            return vertex;
        };
        const Vertex quad[6] = {corner(left, top, 0, 0), corner(right, top, sw, 0),     corner(right, bottom, sw, sh),
                                corner(left, top, 0, 0), corner(right, bottom, sw, sh), corner(left, bottom, 0, sh)};
        glDisable(GL_BLEND);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
        {
            [[maybe_unused]] DriverCallScope scope;
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glEnable(GL_BLEND);
    }

    bool ReadPixels(int texture, int x, int y, int width, int height, std::vector<uint8_t>& out) override {
        GlTexture* t = texture == 0 ? &screen_ : FindTexture(texture);
        if (!t || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > t->width || y + height > t->height)
            return false;
        Flush();
        if (!t->framebuffer) MakeFramebuffer(*t);
        out.resize(static_cast<size_t>(width) * height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t->framebuffer);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        BindTarget();
        return true;
    }

    bool CopyScreenToTexture(int sx, int sy, int width, int height, int texture, int dx, int dy) override {
        GlTexture* t = FindTexture(texture);
        if (!t || width <= 0 || height <= 0) return false;
        Flush();
        if (!t->framebuffer) MakeFramebuffer(*t);
        // Mesa's software rasterizer, its tiles drawn by threads, was seen to read a screen not yet fully drawn
        // and to sample the copy before all of it was written: 64x64 blocks of a transition's still stayed black
        // in some runs. Copies of the screen are rare (transitions, stills), so they wait for the GPU on both sides.
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->framebuffer);
        glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glFinish();
        BindTarget();
        return true;
    }

    std::string Name() const override { return "gl"; }

    void SetShaderChoice(ShaderChoice choice) override {
        Flush();
        shaderChoice_ = choice;
    }

private:
    static constexpr ShaderVariant FullVariant(int blendMode) { return MakeShaderVariant(15u, blendMode); }

    ShaderVariant VariantOfBatch() const {
        switch (shaderChoice_) {
        case ShaderChoice::PlainOnly: return kPlainVariant;
        case ShaderChoice::FullOnly: return FullVariant(key_.blendMode);
        default: return MakeShaderVariant(batchKinds_, key_.blendMode);
        }
    }

    // Whether a triangle of the batch may sample a texel of the rectangle of `t`: the texels about the box of its
    // texture coordinates (a tiled vertex's whole region) that linear filtering reaches (the nearest texel lies
    // among them), clamped to the texture as the sampler clamps. A coordinate that is not a number may sample
    // anything.
    bool BatchMaySample(const GlTexture& t, int x, int y, int width, int height) const {
        auto reaches = [](float from, float to, int size, int start, int count) {
            const double first = std::clamp(std::floor(static_cast<double>(from) - 0.5), 0.0, size - 1.0);
            const double last = std::clamp(std::floor(static_cast<double>(to) + 0.5), 0.0, size - 1.0);
            return first < start + count && last >= start;
        };
        for (size_t first = 0; first < batch_.size(); first += 3) {
            float low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
            bool finite = true;
            for (size_t i = first; i < std::min(first + 3, batch_.size()); ++i) {
                const Vertex& vertex = batch_[i];
                const auto kind = static_cast<unsigned>(vertex.kind);
                if (kind == static_cast<unsigned>(VertexKind::Solid)) continue;
                const bool tiled = kind == static_cast<unsigned>(VertexKind::Tiled);
                const float box[4] = {tiled ? vertex.regionX : vertex.u, tiled ? vertex.regionY : vertex.v,
                                      tiled ? vertex.regionX + vertex.regionW : vertex.u,
                                      tiled ? vertex.regionY + vertex.regionH : vertex.v};
                for (float value : box)
                    finite = finite && std::isfinite(value);
                low[0] = std::min(low[0], box[0]), low[1] = std::min(low[1], box[1]);
                high[0] = std::max(high[0], box[2]), high[1] = std::max(high[1], box[3]);
            }
            if (!finite) return true;
            if (low[0] <= high[0] && reaches(low[0], high[0], t.width, x, width) &&
                reaches(low[1], high[1], t.height, y, height))
                return true;
        }
        return false;
    }

    void ClearBatch() {
        batch_.clear();
        batchKinds_ = 0;
    }

    // Compiles and links `program` from its two sources; false when either fails.
    static bool Link(GlProgram& program, const char* vertexSource, const char* fragmentSource) {
        const GLuint id = LinkProgram(vertexSource, fragmentSource);
        if (!id) {
            program.failed = true;
            return false;
        }
        program.id = id;
        glUseProgram(id);
        glUniform1i(glGetUniformLocation(id, "uTex"), 0);
        glUniform1i(glGetUniformLocation(id, "uRule"), 1);
        program.uTarget = glGetUniformLocation(id, "uTarget");
        program.uTexSize = glGetUniformLocation(id, "uTexSize");
        program.uRuleSize = glGetUniformLocation(id, "uRuleSize");
        return true;
    }

    // The program of `variant`, linked on first use; null when it cannot be built.
    GlProgram* Program(ShaderVariant variant) {
        GlProgram& program = variants_[variant];
        if (!program.id && !program.failed) {
            Link(program, VertexShaderSource(variant).c_str(), FragmentShaderSource(variant).c_str());
        }
        return program.id ? &program : nullptr;
    }

    void Allocate(GlTexture& t, int width, int height, const uint8_t* pixels, uint8_t clearAlpha) {
        t.width = width, t.height = height, t.clearAlpha = clearAlpha, t.filter = -1;
        glGenTextures(1, &t.texture);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        ApplyFilter(t, 0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        boundTexture_ = 0;
        if (!pixels) {
            MakeFramebuffer(t);
            glClearColor(0, 0, 0, clearAlpha / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            boundTarget_ = -1;
        }
    }

    void MakeFramebuffer(GlTexture& t) {
        glGenFramebuffers(1, &t.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        boundTarget_ = -1;
    }

    static void ApplyFilter(GlTexture& t, int filter) {
        if (t.filter == filter) return;
        GLint f = filter ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
        t.filter = filter;
    }

    // The blend table: straight alpha in the source; the target keeps its own alpha except under
    // the covering modes, which composite alpha as "over".
    void ApplyBlend(int mode) {
        if (mode == appliedBlend_) return;
        appliedBlend_ = mode;
        switch (mode) {
        case 2: // add
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case 3: // subtract
            glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case 4:
        case 11: // multiply: the shader fades the factor toward white by alpha
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glBlendFuncSeparate(GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_ONE);
            break;
        default: // 0 none, 1 alpha, 10 inverted source (the shader inverts the source)
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        }
    }

    // Every use of a texture comes through here, so a blank one gets its storage, cleared, before anything
    // reads or writes it; the framebuffer bound for drawing stays bound.
    GlTexture* FindTexture(int id) {
        auto it = textures_.find(id);
        if (it == textures_.end()) return nullptr;
        GlTexture& t = it->second;
        if (t.blankPending) {
            t.blankPending = false;
            const bool targetBound = boundTarget_ == target_;
            Allocate(t, t.width, t.height, nullptr, t.clearAlpha);
            if (targetBound) BindTarget();
        }
        return &t;
    }

    static void Release(GlTexture& t) {
        if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
        if (t.texture) glDeleteTextures(1, &t.texture);
        t = GlTexture{};
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    DriverWarmUp warmUp_;
    GLuint vao_ = 0, vbo_ = 0;
    GlProgram legacy_;
    std::array<GlProgram, kVariantCount> variants_;
    float targetSize_[2] = {0, 0};
    ShaderChoice shaderChoice_ = ShaderChoice::PerBatch;
    ShaderVariant batchKinds_ = 0; // VariantKindBit of every vertex kind in the batch
    GlTexture screen_;
    std::unordered_map<int, GlTexture> textures_;
    int nextId_ = 1;
    int whiteTexture_ = 0;
    int target_ = 0, boundTarget_ = -1;
    int boundTexture_ = 0, boundRule_ = 0;
    int appliedBlend_ = -1;
    bool linearPresent_ = true;
    BatchKey key_;
    std::vector<Vertex> batch_;
};

} // namespace

std::unique_ptr<GraphicsBackend> MakeGlBackend() {
    return std::make_unique<GlBackend>();
}

} // namespace tarn
