// The text view window: an SDL window with a software surface, painted from a GlyphCanvas.
#include "platform/system/text_view_window.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/system/event_pump.h"
#include "platform/system/window.h"
#include "platform/text/font.h"
#include "platform/text/glyph_canvas.h"
#include "platform/text/glyph_draw_backend.h"

namespace tarn {

namespace {

// Pixel height of one text row: Rows divides the area above the button bar by it, and Paint puts
// row k at y = k * 14 + 2.
constexpr int kLineHeight = 14;
// Height of the strip at the bottom that holds the button. Open refuses a window no taller than
// this, so some height is always left for text.
constexpr int kButtonBar = 28;
constexpr int kWheelStep = 24; // pixels across per notch or arrow key
constexpr int kWheelLines = 3; // lines per notch

// How far a key scrolls: steps towards the start (negative: towards the end), down the lines or, `across`,
// sideways. The arrows go one step (up and down go sideways with Shift), the page keys a page of `page` lines,
// Home and End the whole text of `lines` lines.
struct KeyScroll {
    // Signed, in the same sense as scrollUp_: positive moves towards the start of the text.
    int steps;
    bool across;
};
// Keys that do not scroll give nothing, and OnEvent ignores them. Example: PageUp in a 20-row
// window gets page 19 and gives {19, false}. Home gets the line count, and Scroll clamps that to
// the top.
std::optional<KeyScroll> KeyScrollOf(SDL_Keycode key, bool shift, int page, int lines) {
    switch (key) {
    case SDLK_UP:
        return KeyScroll{1, shift};
    case SDLK_DOWN:
        return KeyScroll{-1, shift};
    case SDLK_LEFT:
        return KeyScroll{1, true};
    case SDLK_RIGHT:
        return KeyScroll{-1, true};
    case SDLK_PAGEUP:
        return KeyScroll{page, false};
    case SDLK_PAGEDOWN:
        return KeyScroll{-page, false};
    case SDLK_HOME:
        return KeyScroll{lines, false};
    case SDLK_END:
        return KeyScroll{-lines, false};
    default:
        return std::nullopt;
    }
}

// Making, painting or destroying a second window can leave the main window's GL context no longer current
// (SDL's window surface on X11 does): each of them puts it back.
class KeepGlContext {
public:
    // Records whatever window and context are current at construction. When no context is current,
    // the destructor does nothing.
    KeepGlContext() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~KeepGlContext() {
        // Restores only when something changed, so the usual case costs two queries and no
        // MakeCurrent.
        if (context_ && (SDL_GL_GetCurrentContext() != context_ || SDL_GL_GetCurrentWindow() != window_))
            SDL_GL_MakeCurrent(window_, context_);
    }
    KeepGlContext(const KeepGlContext&) = delete;
    KeepGlContext& operator=(const KeepGlContext&) = delete;

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

} // namespace

// Holds the SDL resources behind the header's Impl pointer. Each Paint refreshes width and height
// from the surface, so ButtonRect follows resizes. font stays -1 until the first Paint creates it.
struct TextViewWindow::Impl {
    SDL_Window* window = nullptr;
    int listener = 0;
    int font = -1;
    int width = 0;
    int height = 0;
    std::string button;
};

std::unique_ptr<TextViewWindow> TextViewWindow::Open(const std::string& title, const std::string& button, int x,
                                                     int y, int width, int height, Callback onButton,
                                                     Callback onClose) {
    // Needs the main window to exist; runs without one, such as under the recording back end, get
    // null.
    if (!WinGetHandle() || width < 1 || height <= kButtonBar) return nullptr;
    KeepGlContext keep;
    // SDL hints are process-wide, so this one stays set after the call.
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_SKIP_TASKBAR);
    if (!window) return nullptr;
    // The constructor is private, so make_unique cannot reach it; new is called here inside a
    // member.
    std::unique_ptr<TextViewWindow> view(new TextViewWindow);
    view->impl_ = std::make_unique<Impl>();
    Impl& impl = *view->impl_;
    impl.window = window;
    impl.width = width;
    impl.height = height;
    impl.button = button;
    view->onButton_ = std::move(onButton);
    view->onClose_ = std::move(onClose);
    // The listener holds a raw pointer. The destructor removes the listener before the window
    // goes, so the listener never runs on a destroyed object.
    TextViewWindow* self = view.get();
    impl.listener = AddSdlEventListener([self](const SDL_Event& e) { self->OnEvent(&e); });
    // The keyboard stays with the game.
    if (SDL_Window* main = WinGetHandle()) SDL_RaiseWindow(main);
    // Paints once so the window is not blank before SetText. text_ is still empty, so a single
    // empty line shows.
    view->Paint();
    return view;
}

TextViewWindow::~TextViewWindow() {
    if (!impl_) return;
    KeepGlContext keep;
    // The listener is removed first, so no event reaches a window that is being torn down.
    RemoveSdlEventListener(impl_->listener);
    // Only a positive handle, made by Paint, is released.
    if (impl_->font > 0) FontDelete(impl_->font);
    SDL_DestroyWindow(impl_->window);
}

uint32_t TextViewWindow::WindowId() const {
    return SDL_GetWindowID(impl_->window);
}

// The button is 80 pixels wide, 4 from the right edge, and inset 3 pixels at the top and bottom of
// the bar. For a 400x300 window it is (316, 275, 80, 22).
void TextViewWindow::ButtonRect(int* x, int* y, int* width, int* height) const {
    *x = impl_->width - 84;
    *y = impl_->height - kButtonBar + 3;
    *width = 80;
    *height = kButtonBar - 6;
}

void TextViewWindow::SetText(const std::string& utf8, int scrollX) {
    text_ = utf8;
    // A negative offset becomes 0, so text never starts right of its margin.
    scrollX_ = std::max(0, scrollX);
    scrollUp_ = 0; // a new text shows its end
    // Newlines plus one: "a\nb\n" counts 3, the last line empty. Paint's split arrives at the same
    // count.
    lineCount_ = static_cast<int>(std::count(text_.begin(), text_.end(), '\n')) + 1;
    Paint();
}

// At least one row, even when the text area is shorter than a line. A 300-pixel window gives (300
// - 28) / 14 = 19 rows.
int TextViewWindow::Rows() const {
    return std::max(1, (impl_->height - kButtonBar) / kLineHeight);
}

void TextViewWindow::Scroll(int lines, int pixels) {
    // Keeps scrollUp_ within 0..lineCount_ - Rows, so the top row never passes the first line.
    // With 50 lines and 19 rows the most is 31.
    scrollUp_ = std::clamp(scrollUp_ + lines, 0, std::max(0, lineCount_ - Rows()));
    // Only the left side is bounded; the view can move right without limit.
    scrollX_ = std::max(0, scrollX_ + pixels);
    Paint();
}

void TextViewWindow::ScrollToward(int steps, bool across) {
    // A positive step sideways lowers the pixel offset, towards the line starts, because Paint
    // draws at 4 - scrollX_. Each step is kWheelStep pixels.
    if (across)
        Scroll(0, -steps * kWheelStep);
    else
        Scroll(steps, 0);
}

void TextViewWindow::OnEvent(const void* event) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(event);
    // Every listener sees every SDL event, so each branch checks the window id and acts only on
    // this window's events.
    const uint32_t id = WindowId();
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // The callback may destroy this window: it runs from a copy, and nothing of the window is touched
            // afterwards.
            const Callback close = onClose_;
            if (close) close();
            return;
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Paint();
    } else if (e.type == SDL_MOUSEWHEEL && e.wheel.windowID == id) {
        // Flipped wheels report y inverted. Negating it restores the sense in which positive
        // scrolls towards the start.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        // The wheel scrolls the lines; with Shift held, or a sideways wheel, it scrolls across.
        if (e.wheel.x != 0)
            ScrollToward(-e.wheel.x, true);
        else if (SDL_GetModState() & KMOD_SHIFT)
            ScrollToward(notches, true);
        else
            ScrollToward(notches * kWheelLines, false);
    } else if (e.type == SDL_KEYDOWN && e.key.windowID == id) {
        const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        // A page is one row less than the window, so one line of the previous view stays in sight.
        if (const std::optional<KeyScroll> step =
                KeyScrollOf(e.key.keysym.sym, shift, std::max(1, Rows() - 1), lineCount_))
            ScrollToward(step->steps, step->across);
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
        int x, y, w, h;
        ButtonRect(&x, &y, &w, &h);
        // Only the release is tested: a press counts when the left button is released inside the
        // button rectangle, wherever the press began.
        if (e.button.x >= x && e.button.x < x + w && e.button.y >= y && e.button.y < y + h && onButton_) {
            // Runs from a copy, as the close callback does, and nothing of the window is touched
            // afterwards.
            const Callback press = onButton_;
            press();
        }
    }
}

void TextViewWindow::Paint() {
    Impl& impl = *impl_;
    KeepGlContext keep;
    // The window's software surface; without one nothing is drawn.
    SDL_Surface* surface = SDL_GetWindowSurface(impl.window);
    if (!surface) return;
    // The size is read from the surface every time, so a resized window lays out its text and
    // button at its current size.
    impl.width = surface->w;
    impl.height = surface->h;
    // The font is made when there is none yet, or when the handle is no longer live.
    if (impl.font <= 0 || !FontIsLive(impl.font)) impl.font = CreateFontToHandle("", 12, -1, kFontTypeAntialias);
    GlyphCanvas canvas(impl.width, impl.height);
    canvas.Clear(0xFFFFFF);
    // Glyphs are sent to the canvas by swapping the kit's draw backend. The previous backend comes
    // back before the blits, so other drawing is unaffected.
    GlyphDrawBackend* previous = GetGlyphDrawBackend();
    SetGlyphDrawBackend(&canvas);
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop runs to at == size inclusive, so the text after the last LF, even if empty, becomes
    // the last line. CRs are stripped, so CRLF text shows cleanly.
    for (size_t at = 0; at <= text_.size(); ++at) {
        if (at < text_.size() && text_[at] != '\n') continue;
        std::string line = text_.substr(start, at - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        lines.push_back(std::move(line));
        start = at + 1;
    }
    const int rows = Rows();
    lineCount_ = static_cast<int>(lines.size());
    // Clamped again because a resize since the last Scroll may have changed Rows.
    scrollUp_ = std::clamp(scrollUp_, 0, std::max(0, lineCount_ - rows));
    const size_t end = lines.size() - static_cast<size_t>(scrollUp_);
    const size_t first = end > static_cast<size_t>(rows) ? end - static_cast<size_t>(rows) : 0;
    for (size_t i = first; i < end; ++i)
        FontDrawTextUtf8(4 - scrollX_, static_cast<double>((i - first) * kLineHeight + 2), lines[i], 0x000000, impl.font);
    int bx, by, bw, bh;
    ButtonRect(&bx, &by, &bw, &bh);
    const int labelWidth = FontMeasureTextUtf8(impl.button, impl.font);
    SetGlyphDrawBackend(previous);
    // The canvas pixels are wrapped, not copied, as RGBA32 with a pitch of 4 bytes per pixel. SDL
    // converts them into the window's format on the blit.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(canvas.Pixels().data()), impl.width,
                                                             impl.height, 32, impl.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (source) {
        SDL_BlitSurface(source, nullptr, surface, nullptr);
        SDL_FreeSurface(source);
    }
    // The bar and button are filled after the text blit, so they cover any text that reaches the
    // bottom.
    const SDL_Rect bar{0, impl.height - kButtonBar, impl.width, kButtonBar};
    SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 230, 230, 230));
    const SDL_Rect button{bx, by, bw, bh};
    SDL_FillRect(surface, &button, SDL_MapRGB(surface->format, 200, 200, 210));
    // The label: drawn on a small canvas of the button's colour and copied in.
    GlyphCanvas label(bw, bh);
    // The same colour as the button fill (200, 200, 210), so the label's canvas blends into the
    // button.
    label.Clear(0xC8C8D2);
    SetGlyphDrawBackend(&label);
    // Centred across the button, 4 pixels below its top.
    FontDrawTextUtf8((bw - labelWidth) / 2, 4, impl.button, 0x000000, impl.font);
    SetGlyphDrawBackend(previous);
    if (SDL_Surface* labelSurface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(label.Pixels().data()), bw, bh, 32, bw * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_Rect to = button;
        SDL_BlitSurface(labelSurface, nullptr, surface, &to);
        SDL_FreeSurface(labelSurface);
    }
    // Nothing reaches the screen until the surface is pushed here.
    SDL_UpdateWindowSurface(impl.window);
}

} // namespace tarn
