// Save-data commands: save and load (also for replay), and one variable read from or written into a save file.
#include "events/interpreter.h"
#include "save/save_manager.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr char kSlotPrefix[] = "Save/SaveData";

// The file a command names: a slot number under the prefix, or a game-given name (slot 0).
struct SaveTarget {
    int32_t slot = 0;
    std::string name;
};

// The stored backslash sequence becomes a backslash, then every run of backslashes one backslash. It
// works on bytes: a trail byte 0x5C before a backslash collapses too, which finds saves that were
// stored under such names.
std::string CleanSaveName(std::string name) {
    for (size_t at = name.find("\x01\x02\x01"); at != std::string::npos; at = name.find("\x01\x02\x01", at + 1))
        name.replace(at, 3, "\\");
    for (size_t at = name.find("\\\\"); at != std::string::npos; at = name.find("\\\\", at))
        name.erase(at, 1);
    return name;
}

SaveTarget NamedTarget(std::string name) {
    return {0, CleanSaveName(std::move(name))};
}

} // namespace

bool Interpreter::CommandSaveLoad() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    const int32_t source = CommandArg(command, 2);
    // A source that names no string variable is a slot number.
    std::string text = ReadStringVariable(source);
    const SaveTarget target =
        text == "<<ERROR>>" ? SaveTarget{ReadIntVariable(source), kSlotPrefix} : NamedTarget(std::move(text));
    SaveManager& manager = runtime.saveManager;
    switch (CommandArg(command, 1)) {
    case 0:
        manager.Save(target.slot, true, target.name);
        break;
    case 1:
        // The live records change at the frame's safe point, which also runs the transition; until
        // then nothing runs, and the main interpreter is left idle.
        if (manager.Load(target.slot, true, false, target.name)) {
            runtime.StopAllInterpreters = 1;
            if (runtime.links.mainInterpreter)
                if (const Interpreter* main = runtime.links.mainInterpreter->Get())
                    if (Interpreter* live = FromHandle(main->handle())) live->End();
        }
        break;
    case 2:
        if (manager.Load(target.slot, false, true, target.name)) runtime.StopAllInterpreters = 1;
        break;
    default:
        break;
    }
    return true;
}

namespace {

// Codes 221 and 222: the slot source is a number when it names an integer.
SaveTarget SlotOrName(Interpreter& interpreter, int32_t source) {
    if (CurrentRuntime().variableStore.IsIntegerId(source)) return {interpreter.ReadIntVariable(source), kSlotPrefix};
    return NamedTarget(interpreter.ReadStringVariable(source));
}

// The id inside the save; bit 0 of integer 4 makes integer 3 name it (commands of five integers only).
int32_t IdInSave(Interpreter& interpreter, const EventCommand& command) {
    const int32_t id = CommandArg(command, 3);
    const bool indirect = command.intArgs.size() >= 5 && (CommandArg(command, 4) & 1) != 0;
    return indirect ? interpreter.ReadIntVariable(id) : id;
}

} // namespace

bool Interpreter::CommandReadSaveData() {
    const EventCommand& command = *currentCommand;
    SaveManager& manager = CurrentRuntime().saveManager;
    const SaveTarget target = SlotOrName(*this, CommandArg(command, 2));
    const int32_t id = IdInSave(*this, command);
    const int32_t into = CommandArg(command, 1);
    if (CurrentRuntime().variableStore.IsIntegerId(into))
        WriteIntVariable(into, manager.ReadSaveInt(target.slot, id, target.name));
    else
        WriteStringVariable(into, manager.ReadSaveString(target.slot, id, 0, target.name));
    return true;
}

bool Interpreter::CommandWriteSaveData() {
    const EventCommand& command = *currentCommand;
    SaveManager& manager = CurrentRuntime().saveManager;
    const SaveTarget target = SlotOrName(*this, CommandArg(command, 2));
    const int32_t id = IdInSave(*this, command);
    const int32_t from = CommandArg(command, 1);
    if (CurrentRuntime().variableStore.IsIntegerId(from))
        manager.WriteSaveInt(target.slot, id, ReadIntVariable(from), target.name);
    else
        manager.WriteSaveString(target.slot, id, ReadStringVariable(from), target.name);
    return true;
}

} // namespace tarn
