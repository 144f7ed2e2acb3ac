// What the state dumps of whole runs show beside the variables: the kit's own cursor state and the
// implementation behind each link the game reads, so that a test of the real program can check both.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarn {

struct Runtime;

// Name and value pairs of the kit's window and cursor: "windowDisplay" (the rectangle of the display that shows the
// window, "LEFT TOP RIGHT BOTTOM" in desktop pixels; "" when unknown), "cursorShown" and "sdlCursorShown" ("1" or "0"),
// "windowOrigin" (the window's client corner in screen pixels, "X Y"), "cursorClip" (the kit's clip rectangle in screen
// pixels, "LEFT TOP RIGHT BOTTOM") and "sdlMouseRect" (SDL's own, in window pixels); a rectangle is "" while the cursor
// is free.
std::vector<std::pair<std::string, std::string>> DescribeKitCursor();

// Each link of `runtime.links`, the error sink and the error report's context, with the class that serves it:
// "null" when nothing does, and " (not the running game's)" after the class of a link that should be one of
// the running game's own records but is another object.
std::vector<std::pair<std::string, std::string>> DescribeRunningLinks(const Runtime& runtime);

} // namespace tarn
