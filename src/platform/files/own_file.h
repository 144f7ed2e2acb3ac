// Where the player's own files in the game folder ("Game.ini", the error log) are written: the write rule of every
// other write, and the null device as the user's way to discard them.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/files/path_resolver.h"

namespace tarn {

// One of the player's own files as the game folder holds it. Its name is matched in any case in the resolver's base;
// a link there is followed as for any write (PlaceForWriting): into a folder inside the game folder it is, out of it
// (a link of a chain that leads to a folder outside) it is not, and `place` is refused with LinkEscape. A name that
// leads, through any links, to the null device is `discarded`: what would be written there is dropped without opening
// anything.
struct OwnFilePlace {
    WritePlace named;            // the name itself in the game folder held (not followed); refused when it cannot be
    WritePlace place;            // where the file is written: the name, or where its links inside lead
    std::filesystem::path shown; // the name in the game folder as a real path, for what is said
    bool throughLink = false;    // the name is a link, which stays
    bool discarded = false;      // the name leads to the null device
};
OwnFilePlace FindOwnFile(PathResolver& resolver, std::string_view name);

// Whether `name` in the folder open as `folder`, its links followed wherever they lead, is a character device of the
// null device's numbers (1:3). Looked at without opening it for reading or writing.
bool LeadsToNullDevice(int folder, const char* name);

// Says once a run on stderr that the file leads out of the game folder through a link and is left as it is, with what
// follows from it (`consequence`).
void SayOwnFileLeadsOut(const OwnFilePlace& file, std::string_view consequence);

} // namespace tarn
