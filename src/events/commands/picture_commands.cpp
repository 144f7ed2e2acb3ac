// The picture command (150) and the screen-colour command (151): decoding, then hand-over to the records.
#include "events/commands/picture_commands.h"

#include <algorithm>

#include "data/script_arithmetic.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The command's integer arguments as older and newer commands carry them: a value argument is read only
// when the command has it.
class PictureArgs {
public:
    // Holds references to the command and the reader, so each instance lives only inside the
    // decode call that builds it.
    PictureArgs(const EventCommand& command, const ReadIntFn& readInt) : command_(command), readInt_(readInt) {}
    bool Has(size_t k) const { return k < command_.intArgs.size(); }
    int32_t Raw(size_t k) const { return CommandArg(command_, k); }
    int32_t Value(size_t k) const { return readInt_(Raw(k)); }
    // Value k when the command has it, else `otherwise`.
    int32_t ValueIf(size_t k, int32_t otherwise) const { return Has(k) ? Value(k) : otherwise; }

private:
    const EventCommand& command_;
    const ReadIntFn& readInt_;
};

int32_t Bits(int32_t flags, int shift) {
    // The shift is done unsigned so a flag word with bit 31 set does not sign-extend; flags
    // 0x00300000 with shift 20 give 3.
    return static_cast<int32_t>((static_cast<uint32_t>(flags) >> shift) & 15u);
}

} // namespace

PictureCommand DecodePictureCommand(const EventCommand& command, const ReadIntFn& readInt,
                                    const ReadStringFn& readString) {
    const PictureArgs in(command, readInt);
    // The flag word is taken raw, never through a variable.
    const int32_t flags = in.Raw(1);
    const int32_t action = Bits(flags, 0);
    const bool ranged = (flags & 0x1000000) != 0;
    PictureCommand out;
    PictureShowArgs& a = out.args;
    a.colour = kPictureNeutralColor;
    a.delay = 0;
    a.zoomX = a.zoomY = 100;
    size_t otherEnd = 0;
    switch (action) {
    case 0:
    case 1:
        out.action = action == 0 ? PictureCommand::Show : PictureCommand::Change;
        // The colour is read only when the command has argument 13; bit 25 of it builds the colour
        // from arguments 16 to 18, each clamped to 0..200, so 150, 100, 250 become 150<<16 |
        // 100<<8 | 200.
        if (in.Has(13)) {
            const int32_t colour = in.Raw(13);
            if (colour & 0x2000000)
                a.colour = ClampTo(in.Value(16), 0, 200) << 16 | ClampTo(in.Value(17), 0, 200) << 8 |
                           ClampTo(in.Value(18), 0, 200);
            else
                a.colour = colour;
        }
        a.delay = in.ValueIf(14, 0);
        // Bits 20 to 23 pick the zoom form: 0 one value for both axes, 1 and 2 one axis with the
        // other left at 100, 3 separate values from 10 and 19, 4 both kept.
        switch (Bits(flags, 20)) {
        case 0:
            a.zoomX = a.zoomY = in.Value(10);
            break;
        case 1:
            a.zoomY = in.Value(10);
            break;
        case 2:
            a.zoomX = in.Value(10);
            break;
        case 3:
            a.zoomX = in.Value(10);
            a.zoomY = in.Value(19);
            break;
        case 4:
            a.zoomX = a.zoomY = kPictureKeep;
            break;
        default:
            break; // 5 and above: 100 and 100
        }
        // The index holding the range's other end differs per action: 15 for show and change, 6
        // for erase, 3 for cancel.
        otherEnd = 15;
        break;
    case 2:
        out.action = PictureCommand::Erase;
        a.delay = in.ValueIf(4, 0);
        a.colour = kPictureNoColor;
        otherEnd = 6;
        break;
    case 3:
        out.action = PictureCommand::Cancel;
        otherEnd = 3;
        break;
    default:
        return out; // actions 4..15 do nothing
    }
    const int32_t number = in.Value(2);
    out.first = out.last = number;
    // A range needs both bit 24 and the argument; numbers 5 and 2 give the range 2 to 5.
    if (ranged && in.Has(otherEnd)) {
        const int32_t other = in.Value(otherEnd);
        out.first = std::min(number, other);
        out.last = std::max(number, other);
    }
    if (out.action == PictureCommand::Erase) a.frames = in.Value(3);
    if (out.action == PictureCommand::Show || out.action == PictureCommand::Change) {
        a.frames = in.Value(3);
        a.pattern = in.Value(6);
        a.opacity = in.Value(7);
        a.x = in.Value(8);
        a.y = in.Value(9);
        a.angle = in.Value(11);
        a.anchor = Bits(flags, 12);
        a.relative = Bits(flags, 16) == 1;
        a.blend = Bits(flags, 8);
    }
    const bool cornerForm = (flags & 0x4000000) != 0;
    if (out.action == PictureCommand::Show) {
        // Kinds 0 and 3 use the typed text, 1 and 4 a string variable named by raw argument 12,
        // and 2 the typed text expanded.
        const int32_t kind = Bits(flags, 4);
        const std::string text = command.stringArgs.empty() ? std::string() : command.stringArgs[0];
        switch (kind) {
        case 0:
        case 3:
            a.name = text;
            break;
        case 1:
            a.name = readString(in.Raw(12));
            out.textUse = PictureTextUse::StripToLine;
            break;
        case 4:
            a.name = readString(in.Raw(12));
            out.textUse = PictureTextUse::Strip;
            break;
        case 2:
            a.name = text;
            out.textUse = PictureTextUse::Expand;
            break;
        default:
            out.action = PictureCommand::Nothing; // kinds 5..15 show nothing
            return out;
        }
        // Kind 2 targets strings, kinds 3 and 4 shapes, kinds 0 and 1 files.
        out.target = kind == 2 ? PictureCommand::String : (kind >= 3 ? PictureCommand::Shape : PictureCommand::File);
        // The options reach string pictures too: only they can link a text to the map scroll.
        a.blend |= (flags & 0x8000000) ? kPictureTiledEdges : ((flags & 0x2000000) ? kPictureScrollLink : 0);
        a.splitX = in.Value(4);
        a.splitY = in.Value(5);
        // Corner form applies to shows only for file targets, but to every change.
        out.freeTransform = cornerForm && out.target == PictureCommand::File;
    } else if (out.action == PictureCommand::Change) {
        out.freeTransform = cornerForm;
    }
    if (out.freeTransform) {
        // The first corner is the picture's position; zoom and angle are kept, as the corners give
        // the shape.
        a.corners = {a.x, a.y, in.Value(20), in.Value(21), in.Value(22), in.Value(23), in.Value(24), in.Value(25)};
        a.zoomX = a.zoomY = a.angle = kPictureKeep;
    }
    return out;
}

ScreenColorCommand DecodeScreenColor(const EventCommand& command, const ReadIntFn& readInt) {
    const PictureArgs in(command, readInt);
    const int32_t flags = in.Raw(1);
    int32_t channels[3];
    for (size_t c = 0; c < 3; ++c)
        channels[c] =
            in.Has(3) ? in.Value(3 + c) : static_cast<int32_t>((static_cast<uint32_t>(flags) >> (8 * c)) & 0xFFu);
    auto scale = [](int32_t value) {
        // 100 maps to 0, 0 to -255, 200 to 255, and 150 to 127 as division truncates; the 64-bit
        // product keeps large values from overflowing before the clamp.
        return ClampTo((static_cast<int64_t>(value) - 100) * 255 / 100, INT32_MIN, INT32_MAX);
    };
    ScreenColorCommand out;
    // Bit 24 makes a flash instead of a tone change.
    out.flash = (flags & 0x1000000) != 0;
    out.red = scale(channels[0]);
    out.green = scale(channels[1]);
    out.blue = scale(channels[2]);
    out.frames = in.Value(2);
    return out;
}

bool Interpreter::CommandPictureOperation() {
    Runtime& runtime = CurrentRuntime();
    PictureCommand decoded = DecodePictureCommand(
        *currentCommand, [this](int32_t id) { return ReadIntVariable(id); },
        [this](int32_t id) { return ReadStringVariable(id); });
    link::MessageCodes* codes = runtime.links.messageCodes;
    std::string& name = decoded.args.name;
    switch (decoded.textUse) {
    case PictureTextUse::AsTyped:
        break;
    case PictureTextUse::StripToLine:
        // Without message codes the strip steps are skipped and the name stays as decoded;
        // expansion does not depend on them.
        if (codes) name = codes->StripToLine(name);
        break;
    case PictureTextUse::Strip:
        if (codes) name = codes->Strip(name);
        break;
    case PictureTextUse::Expand:
        name = ExpandText(name);
        break;
    }
    PictureManager& pictures = runtime.pictureManager;
    // The command's map, event, common-event id and line go with each show and change.
    const PictureCommandPlace place{mapId, eventId, commonId, line};
    const int32_t first = decoded.first, last = decoded.last;
    switch (decoded.action) {
    case PictureCommand::Show:
        // String targets go first, so corner form never applies to them.
        if (decoded.target == PictureCommand::String)
            pictures.ShowStringPictures(first, last, decoded.args, place);
        else if (decoded.freeTransform)
            pictures.ShowPicturesFreeTransform(first, last, decoded.args, place);
        else
            pictures.ShowPictures(first, last, decoded.args, decoded.target == PictureCommand::Shape, place);
        break;
    case PictureCommand::Change:
        if (decoded.freeTransform)
            pictures.ChangePicturesFreeTransform(first, last, decoded.args, place);
        else
            pictures.ChangePictures(first, last, decoded.args, place);
        break;
    case PictureCommand::Erase:
        pictures.ErasePictures(first, last, decoded.args.frames, decoded.args.delay, decoded.args.colour);
        break;
    case PictureCommand::Cancel:
        pictures.CancelPending(first, last);
        break;
    case PictureCommand::Nothing:
        break;
    }
    return true;
}

void StartScreenColor(const ScreenColorCommand& command) {
    SystemState& state = CurrentRuntime().systemState;
    // A flash and a tone change are started from the same decoded values; only the flag picks
    // which.
    if (command.flash)
        state.StartFlash(command.red, command.green, command.blue, command.frames);
    else
        state.SetToneTarget(command.red, command.green, command.blue, command.frames);
}

bool Interpreter::CommandScreenColor() {
    StartScreenColor(DecodeScreenColor(*currentCommand, [this](int32_t id) { return ReadIntVariable(id); }));
    return true;
}

} // namespace tarn
