// Sound commands: play, stop, preload and release by number, by variable or by file name; the obsolete speech.
#include "audio_input/sound_manager.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/current_map_text.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "shell/runtime.h"

namespace tarn {

// The setting word in argument 1 packs the action into bits 0 to 3, the kind into bits 4 to 7, the
// number into bits 8 to 23 (used only when the source is 0) and the source into bits 24 to 27. For
// example, 0x00030510 gives action 0, kind 1, number 0x0305 = 773 and source 0.
bool Interpreter::CommandSoundOperation() {
    Runtime& runtime = CurrentRuntime();
    SoundManager& sound = runtime.soundManager;
    const EventCommand& command = *currentCommand;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 1));
    const int32_t action = static_cast<int32_t>(flags & 0xF);
    const int32_t kind = static_cast<int32_t>((flags >> 4) & 0xF);
    const uint32_t source = (flags >> 24) & 0xF;
    int32_t number = -1;
    int32_t start = 0;
    if (source == 0) number = static_cast<int32_t>((flags >> 8) & 0xFFFF);
    // The start position is read from a variable only when the command has at least five integer
    // arguments; otherwise it is 0.
    if (command.intArgs.size() >= 5) start = ReadIntVariable(CommandArg(command, 4));
    if (source == 1) {
        number = ReadIntVariable(CommandArg(command, 3));
        // Releasing through a variable that holds -1 ends the command without touching any sound.
        if (action == 2 && number == -1) return true;
    }
    if (source == 2) {
        const std::string typed = command.stringArgs.empty() ? std::string() : command.stringArgs[0];
        std::string name = ExpandOnCurrentMap(*this, typed, true);
        if (link::MessageCodes* codes = runtime.links.messageCodes) name = codes->Strip(name);
        const int32_t fade = ReadIntVariable(CommandArg(command, 2));
        int32_t volume = ReadIntVariable(CommandArg(command, 5));
        int32_t tempo = ReadIntVariable(CommandArg(command, 6));
        // A volume or tempo of 0 means 100.
        if (volume == 0) volume = 100;
        if (tempo == 0) tempo = 100;
        // Only kinds 0 and 1 read a loop value; every other kind passes 0.
        const int32_t loop = kind == 0 || kind == 1 ? ReadIntVariable(CommandArg(command, 7)) : 0;
        number = sound.PlayFile(name, kind, fade, loop, volume, tempo, start);
        // A result of -10 ends the command here. Any other result becomes the number that the
        // action switch below uses.
        if (number == -10) return true;
    }
    switch (action) {
    case 0:
        // The number -2 skips both playing and preloading, but action 2 still passes it to
        // Release.
        if (number != -2) sound.Play(kind, number, ReadIntVariable(CommandArg(command, 2)), start);
        break;
    case 1:
        if (number != -2) sound.LoadListedSound(kind, number);
        break;
    case 2:
        sound.Release(kind, number);
        break;
    case 3:
        // Action 3 ignores both the kind and the number.
        sound.ReleaseUnused(false);
        break;
    default:
        break;
    }
    return true;
}

bool Interpreter::CommandSynthSpeech() {
    // The speech command always reports an error, then returns true so the event carries on.
    ReportError(Translate(kMsgSpeechUnavailable), Translate(kMsgProcessNotRun), FormatErrorLocation());
    return true;
}

} // namespace tarn
