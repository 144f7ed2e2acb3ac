// Cursor display, cursor clipping and the window mapping of the mouse on SDL.
#include "platform/input/window_cursor.h"

namespace tarn {

namespace {

// shown and clipped are the kit's own record, kept even before video starts or with no window.
// WinIsCursorShown and WinGetCursorClip answer from them, not from SDL.
struct CursorState {
    InputWindowMapping mapping;
    bool shown = true;
    bool clipped = false;
    CursorClipRect clip;
};

CursorState& Cursor() {
    static CursorState state;
    return state;
}

bool VideoStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

void InputSetWindowMapping(const InputWindowMapping& mapping) {
    Cursor().mapping = mapping;
}

const InputWindowMapping& InputGetWindowMapping() {
    return Cursor().mapping;
}

double WinGetScale() {
    return Cursor().mapping.scaleX;
}

int WinShowCursor(int show) {
    Cursor().shown = show != 0;
    // SDL is told only once its video subsystem runs; before that, the request is only recorded.
    if (VideoStarted()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return 0;
}

int WinIsCursorShown() {
    return Cursor().shown ? 1 : 0;
}

void WinClientToScreen(int* x, int* y) {
    SDL_Window* window = Cursor().mapping.window;
    if (!window) return;
    int left = 0, top = 0;
    // The window position is read on every call, so the result follows the window when it moves.
    SDL_GetWindowPosition(window, &left, &top);
    *x += left;
    *y += top;
}

void WinClipCursor(const CursorClipRect* rect) {
    auto& state = Cursor();
    state.clipped = rect != nullptr;
    if (rect) state.clip = *rect;
    SDL_Window* window = state.mapping.window;
    if (!window) return;
    if (!rect) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    // SDL confines within the window: make the screen rectangle window-relative.
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    // A screen rectangle {110, 60, 310, 260} with the window at (100, 50) becomes x 10, y 10, w
    // 200, h 200. The offset is taken now, so a later window move does not shift the area.
    SDL_Rect area{rect->left - left, rect->top - top, rect->right - rect->left, rect->bottom - rect->top};
    SDL_SetWindowMouseRect(window, &area);
}

bool WinGetCursorClip(CursorClipRect* rect) {
    if (Cursor().clipped) *rect = Cursor().clip;
    return Cursor().clipped;
}

bool WinSdlCursorShown() {
    return VideoStarted() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

bool WinGetSdlMouseRect(CursorClipRect* rect) {
    SDL_Window* window = Cursor().mapping.window;
    const SDL_Rect* area = window ? SDL_GetWindowMouseRect(window) : nullptr;
    if (!area) return false;
    *rect = {area->x, area->y, area->x + area->w, area->y + area->h};
    return true;
}

} // namespace tarn
