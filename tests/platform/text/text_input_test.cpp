// The text-entry field driven by synthetic SDL text, editing and key events.
#include "platform/text/text_input.h"

#include "pinned_fonts.h"
#include "platform/system/event_pump.h"
#include "platform/text/glyph_canvas.h"

#include <cstring>

namespace tarn {
namespace {

// Wraps the UTF-8 string in an SDL_TEXTINPUT event and hands it to DispatchSdlEvent. The event is
// zero-initialised and strncpy copies at most the buffer size minus one, so the last byte stays a
// terminator and an overlong string is cut short.
void Type(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    DispatchSdlEvent(event);
}

// Works like Type but sends an SDL_TEXTEDITING event, which the tests use as the input method's
// uncommitted composition.
void Compose(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
    DispatchSdlEvent(event);
}

// Only the key symbol is set; the modifiers and scancode stay zero.
void Press(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    DispatchSdlEvent(event);
}

// The status returned by TextInputGetText is ignored. For a deleted handle the result is whatever
// the call leaves in the string, which ConfirmAndCancelEndTheEntry shows to be empty.
std::string Text(int handle) {
    std::string text;
    TextInputGetText(text, handle);
    return text;
}

class TextInput : public test::PinnedFonts {
protected:
    // Deletes every field that Make created before the base fixture tears down, so no field
    // carries over into the next test.
    void TearDown() override {
        for (int handle : made)
            TextInputDelete(handle);
        test::PinnedFonts::TearDown();
    }
    // Activation follows creation, so the field made last is the one that receives typing (see
    // OnlyTheActiveFieldTakesTyping). The last TextInputCreate argument is always passed as 0.
    int Make(int maxLength, int cancel = 0, int singleByte = 0, int digits = 0, int doubleByte = 0) {
        int handle = TextInputCreate(maxLength, cancel, singleByte, digits, doubleByte, 0);
        made.push_back(handle);
        TextInputActivate(handle);
        return handle;
    }
    std::vector<int> made;
};

// The field stores game code-page bytes. "ab" gives 2 bytes, the two double-byte characters give
// 4, and "x" and "y" give 2 once the unconvertible characters are dropped. That makes 8 bytes, so
// the cursor ends at 8. State 0 means the entry has not ended.
TEST_F(TextInput, TypingConvertsToTheGameCodePageAndDropsWhatItCannotHold) {
    int field = Make(100);
    Type("ab");
    Type("日本");
    Type("x😀한y"); // neither the emoji nor Hangul exists in Shift-JIS
    EXPECT_EQ(Text(field), "ab\x93\xfa\x96\x7bxy");
    EXPECT_EQ(TextInputGetCursor(field), 8);
    EXPECT_EQ(TextInputGetState(field), 0);
}

TEST_F(TextInput, CompositionIsShownApartUntilCommitted) {
    int field = Make(100);
    Type("a");
    Compose("にほ");
    EXPECT_EQ(TextInputGetComposition(field), "にほ");
    EXPECT_EQ(Text(field), "a");
    // Neither key reaches the field while a composition is pending: the "a" survives and the state
    // stays 0.
    Press(SDLK_BACKSPACE); // the input method's key while it composes
    Press(SDLK_RETURN);
    EXPECT_EQ(Text(field), "a");
    EXPECT_EQ(TextInputGetState(field), 0);
    Type("日本");
    EXPECT_EQ(TextInputGetComposition(field), "");
    EXPECT_EQ(Text(field), "a\x93\xfa\x96\x7b");
}

// A step that looked only at the previous byte would stop inside the character. After "a表c" the
// cursor is at 4. The first left moves past "c" to 3, and the second jumps both bytes to 1, so
// Delete removes the whole character.
TEST_F(TextInput, CursorKeysAndBackspaceStepOverWholeDoubleByteCharacters) {
    int field = Make(100);
    Type("a表b"); // 表 is 0x95 0x5C: its trail byte looks like a backslash
    Press(SDLK_BACKSPACE);
    EXPECT_EQ(Text(field), "a\x95\x5C");
    Press(SDLK_BACKSPACE);
    EXPECT_EQ(Text(field), "a");
    Type("表c");
    Press(SDLK_LEFT);
    Press(SDLK_LEFT);
    EXPECT_EQ(TextInputGetCursor(field), 1);
    Press(SDLK_DELETE);
    EXPECT_EQ(Text(field), "ac");
    Press(SDLK_HOME);
    Type("表");
    Press(SDLK_END);
    Type("!");
    EXPECT_EQ(Text(field), "\x95\x5C"
                           "ac!");
}

// The limit is in bytes, and a double-byte character that would only half fit is refused. With
// limit 5, the third character would need bytes 5 and 6 and is dropped, yet the following "a"
// still fits as byte 5. With limit 3, "aあ" already fills 3 bytes, so "b" is dropped.
TEST_F(TextInput, TheLimitCountsBytes) {
    struct Case {
        int limit;
        const char* typed;
        std::string expected;
    } cases[] = {
        {4, "あいう", "\x82\xA0\x82\xA2"},
        {5, "あいう", "\x82\xA0\x82\xA2"},
        {5, "あいaう",
         "\x82\xA0\x82\xA2"
         "a"},
        {3, "abcd", "abc"},
        {3, "aあb", "a\x82\xA0"},
    };
    for (const auto& c : cases) {
        int field = Make(c.limit);
        Type(c.typed);
        EXPECT_EQ(Text(field), c.expected) << c.limit << " " << c.typed;
    }
    int field = Make(3);
    // TextInputSetText applies the same limit: 4 bytes offered to a limit of 3 keep only the first
    // whole character, 2 bytes.
    TextInputSetText("\x82\xA0\x82\xA2", field); // cut at a character boundary
    EXPECT_EQ(Text(field), "\x82\xA0");
}

// With every switch at 0, all three classes are accepted. Setting one switch leaves, in order,
// only the single-byte characters, only the digit, or only the double-byte character.
TEST_F(TextInput, CharacterClassSwitches) {
    struct Case {
        int singleByte, digits, doubleByte;
        std::string expected;
    } cases[] = {
        {0, 0, 0, "a1\x82\xA0"},
        {1, 0, 0, "a1"},
        {0, 1, 0, "1"},
        {0, 0, 1, "\x82\xA0"},
    };
    for (const auto& c : cases) {
        int field = Make(20, 0, c.singleByte, c.digits, c.doubleByte);
        Type("a1あ");
        EXPECT_EQ(Text(field), c.expected);
    }
}

// Escape ends the entry only for a field made with cancel set. Return gives state 1, a cancel
// gives state 2, and an ended field ignores typing. After deletion every call on the handle
// returns -1, and TextInputGetText also empties its output string.
TEST_F(TextInput, ConfirmAndCancelEndTheEntry) {
    int confirmed = Make(10);
    Type("ok");
    Press(SDLK_ESCAPE); // cancelling was not allowed
    EXPECT_EQ(TextInputGetState(confirmed), 0);
    Press(SDLK_RETURN);
    EXPECT_EQ(TextInputGetState(confirmed), 1);
    Type("more"); // an ended entry takes no more typing
    EXPECT_EQ(Text(confirmed), "ok");
    int cancelled = Make(10, 1);
    Press(SDLK_ESCAPE);
    EXPECT_EQ(TextInputGetState(cancelled), 2);
    EXPECT_EQ(TextInputDelete(cancelled), 0);
    EXPECT_EQ(TextInputGetState(cancelled), -1);
    std::string text = "stale";
    EXPECT_EQ(TextInputGetText(text, cancelled), -1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(TextInputActivate(cancelled), -1);
}

TEST_F(TextInput, AHeldFieldTakesNothingUntilLetGo) {
    int field = Make(10);
    Type("a");
    TextInputHold(true);
    Type("b");
    Compose("c");
    Press(SDLK_BACKSPACE);
    Press(SDLK_RETURN);
    EXPECT_EQ(Text(field), "a");
    EXPECT_EQ(TextInputGetState(field), 0);
    TextInputHold(false);
    Type("d");
    Press(SDLK_RETURN);
    EXPECT_EQ(Text(field), "ad");
    EXPECT_EQ(TextInputGetState(field), 1);
}

// Make activates each field as it creates it, so the second field takes over typing from the
// first.
TEST_F(TextInput, OnlyTheActiveFieldTakesTyping) {
    int first = Make(10);
    int second = Make(10);
    Type("x");
    EXPECT_EQ(Text(first), "");
    EXPECT_EQ(Text(second), "x");
}

TEST_F(TextInput, DrawShowsTextCompositionUnderlineAndCursor) {
    GlyphCanvas canvas(200, 40);
    canvas.Clear(0x000000);
    // Glyphs go to the in-memory canvas, so the test can count pixels by exact colour.
    SetGlyphDrawBackend(&canvas);
    FontSetDefaultType(0);
    FontSetDefaultSize(16);
    int field = Make(20);
    Type("ab");
    Compose("か");
    std::array<int64_t, 17> colours;
    colours.fill(-1);
    colours[0] = 0xFF0000; // text
    colours[2] = 0x000080; // composition background
    colours[3] = 0x00FF00; // cursor while composing
    colours[4] = 0xFFFF00; // underline
    TextInputSetColors(colours);
    ASSERT_EQ(TextInputDraw(10, 10, field, 1), 0);
    int text = 0, underline = 0, cursor = 0, back = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            uint32_t c = canvas.ColourAt(x, y);
            text += c == 0xFF0000;
            // Only the row at 10 + 16 - 1 counts as underline: the last row of a 16-pixel line
            // whose top is at y 10.
            underline += c == 0xFFFF00 && y == 10 + 16 - 1;
            cursor += c == 0x00FF00;
            back += c == 0x000080;
        }
    }
    EXPECT_GT(text, 0);
    EXPECT_EQ(underline, 16); // under the one full-width character being composed
    EXPECT_EQ(cursor, 2 * 16);
    EXPECT_GT(back, 0);
    // A negative handle makes the draw fail with -1 instead of drawing.
    EXPECT_EQ(TextInputDraw(10, 10, -5, 1), -1);
}

} // namespace
} // namespace tarn
