// The picture and screen-colour commands decoded into plain records (what the handlers then apply).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/event_command.h"
#include "presentation/picture.h"

namespace tarn {

// How the show's text is prepared before it reaches the pictures.
enum class PictureTextUse { AsTyped, StripToLine, Strip, Expand };

struct PictureCommand {
    enum Action { Show, Change, Erase, Cancel, Nothing } action = Nothing;
    enum Target { File, Shape, String } target = File; // shows only
    bool freeTransform = false;                        // shows of files and changes
    PictureTextUse textUse = PictureTextUse::AsTyped;
    int32_t first = 0, last = 0;
    PictureShowArgs args; // `args.name` before `textUse`
};

// Reads a value argument (a literal below 1000000 or a variable id), and a string variable.
using ReadIntFn = std::function<int32_t(int32_t)>;
using ReadStringFn = std::function<std::string(int32_t)>;

// PictureOperation (150) decoded: the flag word, the value arguments read, the counts that older commands
// lack taken into account.
PictureCommand DecodePictureCommand(const EventCommand& command, const ReadIntFn& readInt,
                                    const ReadStringFn& readString);

struct ScreenColorCommand {
    bool flash = false;
    int32_t red = 0, green = 0, blue = 0; // -255..255 for 0..200; beyond that saturated to 32 bits
    int32_t frames = 0;
};

// ScreenColor (151) decoded.
ScreenColorCommand DecodeScreenColor(const EventCommand& command, const ReadIntFn& readInt);

// Starts the screen's tone change or flash on the live `SystemState`.
void StartScreenColor(const ScreenColorCommand& command);

} // namespace tarn
