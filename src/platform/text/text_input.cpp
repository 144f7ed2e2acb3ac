// Text-entry fields fed by SDL text-input, text-editing and key events.
#include "platform/text/text_input.h"

#include "platform/system/event_pump.h"
#include "platform/system/handle.h"
#include "platform/text/character_step.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/utf8.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace tarn {

namespace {

// Indexes into State::colours, in the order TextInputSetColors takes them; the field draws none of
// the parts at 5 and 6.
enum Part {
    kText = 0,
    kCursor = 1,
    kCompositionBack = 2,
    kCursorComposing = 3,
    kUnderline = 4,
    kTextEdge = 7,
};

// One entry field. Insert checks the restriction flags one character at a time. The state leaves 0
// (editing) for 1 or 2 only through OnKey.
struct Field {
    size_t maxLength = 1;
    bool cancelAllowed = false;
    bool singleByteOnly = false;
    bool digitsOnly = false;
    bool doubleByteOnly = false;
    bool lineBreaks = false;
    std::string text;  // game code page
    size_t cursor = 0; // byte position, always on a character boundary
    std::string composition;
    // The UTF-8 text the input method is still composing. It is shown while drawing but reaches
    // `text` only through a text-input event.
    int state = 0;
};

// All fields live in one function-local static, keyed by the handle from HandleSlots. `active` is
// -1 when no field takes typing, and `listener` is 0 until the SDL listener has been added.
struct State {
    std::map<int, Field> fields;
    HandleSlots handles{HandleKind::TextInput};
    int active = -1;
    int listener = 0;
    bool held = false;
    bool ime = true;
    // Defaults per Part: white text and cursors, dark grey composition background, black text
    // edge.
    std::array<uint32_t, 17> colours{0xFFFFFF, 0xFFFFFF, 0x404040, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                     0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,
                                     0x000000, 0x000000, 0x000000, 0x000000, 0x000000};
};

State& GetState() {
    static State state;
    return state;
}

Field* Find(int handle) {
    auto& fields = GetState().fields;
    auto it = fields.find(handle);
    return it == fields.end() ? nullptr : &it->second;
}

bool VideoUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The length of the character at `at`, under the lead-byte rule of the game's current code page.
size_t CharLength(const std::string& text, size_t at) {
    return CharacterLength(text, at, LeadByteRuleForCodePage(GameCodePage()));
}

// The start of the character that ends at `position` (Shift-JIS trail bytes look like lead bytes,
// so the walk starts at the beginning).
size_t PreviousBoundary(const std::string& text, size_t position) {
    // In Shift-JIS, for the bytes 0x82 0xA0 0x41 and position 3, the walk visits 0 and then 2, so
    // it returns 2; for position 2 it returns 0.
    size_t at = 0;
    size_t previous = 0;
    while (at < position && at < text.size()) {
        previous = at;
        at += CharLength(text, at);
    }
    return previous;
}

// Each committed code point is taken on its own, so one rejected character does not block the rest
// of the same event.
void Insert(Field& field, std::string_view utf8) {
    std::string encoded;
    for (char32_t c : DecodeUtf8(utf8)) {
        // Carriage returns are folded into line feeds. A line break passes only when the field
        // allows it; other control characters never pass.
        if (c == '\r') c = '\n';
        if (c == '\n' ? !field.lineBreaks : (c < 0x20 || c == 0x7F)) continue;
        if (field.digitsOnly && (c < '0' || c > '9')) continue;
        encoded.clear();
        AppendUtf8(encoded, c);
        bool lossy = false;
        // Each code point is converted to the game's code page separately; one that converts
        // lossily or to nothing is dropped.
        std::string bytes = Utf8ToGameText(encoded, &lossy);
        if (lossy || bytes.empty()) continue; // the game's code page cannot hold it
        if (field.singleByteOnly && bytes.size() != 1) continue;
        if (field.doubleByteOnly && bytes.size() != 2) continue;
        // The limit counts bytes, so a double-byte character needs two free bytes. With only one
        // byte left it is skipped, while a later single-byte character may still fit.
        if (field.text.size() + bytes.size() > field.maxLength) continue;
        field.text.insert(field.cursor, bytes);
        field.cursor += bytes.size();
    }
}

// Moves and deletes go by whole characters, so the cursor stays on a character boundary. Enter and
// Escape only set the state, and that ends editing because OnEvent ignores a field whose state is
// not 0.
void OnKey(Field& field, SDL_Keycode key) {
    switch (key) {
    case SDLK_BACKSPACE:
        if (field.cursor > 0) {
            size_t start = PreviousBoundary(field.text, field.cursor);
            field.text.erase(start, field.cursor - start);
            field.cursor = start;
        }
        break;
    case SDLK_DELETE:
        if (field.cursor < field.text.size()) field.text.erase(field.cursor, CharLength(field.text, field.cursor));
        break;
    case SDLK_LEFT:
        if (field.cursor > 0) field.cursor = PreviousBoundary(field.text, field.cursor);
        break;
    case SDLK_RIGHT:
        if (field.cursor < field.text.size()) field.cursor += CharLength(field.text, field.cursor);
        break;
    case SDLK_HOME:
        field.cursor = 0;
        break;
    case SDLK_END:
        field.cursor = field.text.size();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        field.state = 1;
        break;
    case SDLK_ESCAPE:
        if (field.cancelAllowed) field.state = 2;
        break;
    default:
        break;
    }
}

// Events reach only the active field, and only while it is still editing and not held.
void OnEvent(const SDL_Event& event) {
    State& state = GetState();
    Field* field = Find(state.active);
    if (!field || field->state != 0 || state.held) return;
    switch (event.type) {
    case SDL_TEXTINPUT:
        // A commit takes the place of the composition, so the preview is cleared before the
        // committed text is inserted.
        field->composition.clear();
        Insert(*field, event.text.text);
        break;
    case SDL_TEXTEDITING:
        field->composition = event.edit.text;
        break;
    case SDL_KEYDOWN:
        // While the input method composes, the keys are its own.
        if (field->composition.empty()) OnKey(*field, event.key.keysym.sym);
        break;
    default:
        break;
    }
}

// The listener is added once and kept; every later field shares it.
void Listen() {
    State& state = GetState();
    if (state.listener == 0) state.listener = AddSdlEventListener(OnEvent);
}

uint32_t Colour(int part) {
    return GetState().colours[static_cast<size_t>(part)];
}

} // namespace

// The field is stored in state.fields under the handle taken here. When no handle is free, -1 is
// returned and no field is kept.
int TextInputCreate(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly, int doubleByteOnly,
                    int lineBreaksAllowed) {
    State& state = GetState();
    Listen();
    Field field;
    field.maxLength = static_cast<size_t>(std::max(1, maxLength));
    field.cancelAllowed = cancelAllowed != 0;
    field.singleByteOnly = singleByteOnly != 0;
    field.digitsOnly = digitsOnly != 0;
    field.doubleByteOnly = doubleByteOnly != 0;
    field.lineBreaks = lineBreaksAllowed != 0;
    // The static initialiser runs only on the first call, so TextInputDelete is registered as the
    // deleter for this handle kind just once.
    static const bool registered = (RegisterHandleDeleter(HandleKind::TextInput, TextInputDelete), true);
    (void)registered;
    int handle = state.handles.Acquire();
    if (handle < 0) return -1;
    state.fields.emplace(handle, std::move(field));
    return handle;
}

// Only one field is active at a time; activating another moves typing to it without touching the
// first field's text or state. SDL text input starts only if video is initialised.
int TextInputActivate(int handle) {
    State& state = GetState();
    if (!Find(handle)) return -1;
    state.active = handle;
    if (VideoUp()) SDL_StartTextInput();
    return 0;
}

int TextInputSetText(std::string_view text, int handle) {
    Field* field = Find(handle);
    if (!field) return -1;
    std::string cut(text);
    // Whole characters are kept while they fit the byte limit. With a limit of 3, one single-byte
    // character followed by two double-byte ones (5 bytes) keeps only the first two characters (3
    // bytes).
    size_t end = 0;
    while (end < cut.size() && end + CharLength(cut, end) <= field->maxLength)
        end += CharLength(cut, end);
    cut.resize(end);
    field->text = cut;
    field->cursor = cut.size();
    field->composition.clear();
    return 0;
}

int TextInputGetState(int handle) {
    Field* field = Find(handle);
    return field ? field->state : -1;
}

int TextInputGetText(std::string& out, int handle) {
    Field* field = Find(handle);
    out = field ? field->text : std::string();
    return field ? 0 : -1;
}

// Deleting the active field also stops SDL text input, so no deleted field stays active.
int TextInputDelete(int handle) {
    State& state = GetState();
    if (!state.fields.erase(handle)) return -1;
    state.handles.Release(handle);
    if (state.active == handle) {
        state.active = -1;
        if (VideoUp()) SDL_StopTextInput();
    }
    return 0;
}

void TextInputHold(bool held) {
    GetState().held = held;
}

// SDL cannot switch the system's input method on or off; the setting is kept, and composition
// events are taken whenever the input method sends them.
void TextInputSetIme(int on) {
    GetState().ime = on != 0;
}

// An entry of -1 leaves its part unchanged; any other value is masked to its low 24 bits.
void TextInputSetColors(const std::array<int64_t, 17>& colours) {
    State& state = GetState();
    for (size_t i = 0; i < colours.size(); ++i) {
        if (colours[i] != -1) state.colours[i] = static_cast<uint32_t>(colours[i]) & 0xFFFFFF;
    }
}

// Draws in order: the text before the cursor; then the composition over its background, with a
// one-pixel underline on its bottom row; then the rest of the text. The cursor is a 2-pixel bar
// where the composition ends. A failed text draw makes the result -1, but drawing goes on.
int TextInputDraw(int x, int y, int handle, int) {
    Field* field = Find(handle);
    if (!field) return -1;
    int font = FontDefaultHandle();
    if (font <= 0) return -1;
    int height = FontGetSize(font);
    std::string_view text = field->text;
    std::string_view before = text.substr(0, field->cursor);
    std::string_view after = text.substr(field->cursor);
    int result = 0;
    int penX = x;
    if (FontDrawText(penX, y, before, Colour(kText), font, Colour(kTextEdge)) != 0) result = -1;
    penX += FontMeasureText(before, -1, font);
    bool composing = !field->composition.empty();
    if (composing) {
        // The composition is UTF-8 while the field text is in the game's code page, so it is
        // measured and drawn with the UTF-8 calls.
        int width = FontMeasureTextUtf8(field->composition, font);
        FontDrawSolidRect(penX, y, width, height, Colour(kCompositionBack));
        if (FontDrawTextUtf8(penX, y, field->composition, Colour(kText), font, Colour(kTextEdge)) != 0) result = -1;
        FontDrawSolidRect(penX, y + height - 1, width, 1, Colour(kUnderline));
        penX += width;
    }
    if (FontDrawText(penX, y, after, Colour(kText), font, Colour(kTextEdge)) != 0) result = -1;
    FontDrawSolidRect(penX, y, 2, height, Colour(composing ? kCursorComposing : kCursor));
    // Only the active field moves the input method's candidate window, placing it at the cursor
    // bar.
    if (VideoUp() && GetState().active == handle) {
        SDL_Rect rect{penX, y, 2, height}; // where the input method puts its candidate window
        SDL_SetTextInputRect(&rect);
    }
    return result;
}

int TextInputGetCursor(int handle) {
    Field* field = Find(handle);
    return field ? static_cast<int>(field->cursor) : -1;
}

std::string TextInputGetComposition(int handle) {
    Field* field = Find(handle);
    return field ? field->composition : std::string();
}

} // namespace tarn
