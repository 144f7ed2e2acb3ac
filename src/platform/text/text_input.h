// The kit's text-entry field: one line of game text typed through SDL text input and IME
// composition, with a byte limit, confirm and cancel, drawn with the default font.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// Makes a field that holds at most `maxLength` bytes of game text (at least 1). `cancelAllowed` lets
// Escape cancel it; the switches restrict what may be typed: single-byte characters only, digits
// only, double-byte characters only, line breaks allowed. Returns the handle (> 0).
int TextInputCreate(int maxLength, int cancelAllowed, int singleByteOnly = 0, int digitsOnly = 0,
                    int doubleByteOnly = 0, int lineBreaksAllowed = 0);
// Makes the field the one that receives typing (and starts SDL text input). 0, or -1 for a bad handle.
int TextInputActivate(int handle);
// Replaces the field's text (game code page; cut to the limit at a character boundary) and puts the
// cursor at its end.
int TextInputSetText(std::string_view text, int handle);
// 0 editing, 1 confirmed, 2 cancelled, -1 bad handle.
int TextInputGetState(int handle);
// The field's text in the game's code page. 0, or -1 for a bad handle (out is then empty).
int TextInputGetText(std::string& out, int handle);
int TextInputDelete(int handle);
// While held, the active field takes no typing, composition or keys: a message box stands over the game and has
// the keyboard, as a desktop's box would (its confirm must not also end the entry).
void TextInputHold(bool held);
// Whether the input method may be used for the fields.
void TextInputSetIme(int on);
// The colours of the field's parts in the kit's order (entered text, cursor, composition
// background, cursor while composing, composition underline, selected candidate, input-mode text,
// edge of the entered text, ...); -1 keeps a part's colour. Values are 0xRRGGBB.
void TextInputSetColors(const std::array<int64_t, 17>& colours);
// Draws the field with its top-left corner at (x, y): text, composition (underlined) and cursor.
// The candidate list is the input method's own window; the flag is accepted for the call's shape.
int TextInputDraw(int x, int y, int handle, int drawCandidateList);

// For tests and the field's drawing: the cursor as a byte position in the text, and the current
// composition (UTF-8, empty when none).
int TextInputGetCursor(int handle);
std::string TextInputGetComposition(int handle);

} // namespace tarn
