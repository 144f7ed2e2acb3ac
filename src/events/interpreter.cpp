// The interpreter record: handles, copies, life cycle, picking the next script and the variable access.
#include "events/interpreter.h"

#include <algorithm>
#include <unordered_map>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/block_table.h"
#include "events/interpreter_links.h"
#include "platform/text/text_input.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Live interpreters by handle (main thread only). Handles are never reused within a run, so a
// window holding a dead one finds nothing rather than a stranger.
std::unordered_map<InterpreterHandle, Interpreter*>& Registry() {
    // A function-local static, so it is built on first use.
    static std::unordered_map<InterpreterHandle, Interpreter*> registry;
    return registry;
}

InterpreterHandle NewHandle(Interpreter* interpreter) {
    static InterpreterHandle next = 0;
    // Handles run 1 up to 0x7FFFFFFF and then start again at 1; handle 0 is never issued.
    next = next >= 0x7FFFFFFF ? 1 : next + 1;
    Registry()[next] = interpreter;
    return next;
}

} // namespace

// Self-variable ids are rebased onto the caller: 1100003 with eventId 7 becomes 1000000 + 70 + 3 =
// 1000073; 1600042 with commonId 5 becomes 15000000 + 500 + 42 = 15000542; 9190000–9199999 follows
// the first pattern on 9100000. All other ids pass through unchanged.
int32_t RebaseVariableId(int32_t id, int32_t eventId, int32_t commonId) {
    if (id >= 1100000 && id < 1200000) return WrapAdd(1000000, WrapAdd(WrapMul(10, eventId), id % 10));
    if (id >= 1600000 && id < 1700000) return WrapAdd(15000000, WrapAdd(WrapMul(100, commonId), id % 100));
    if (id >= 9190000 && id < 9200000) return WrapAdd(9100000, WrapAdd(WrapMul(10, eventId), id % 10));
    return id;
}

bool StartConditionHolds(const CommonEvent& event) {
    const int32_t left = CurrentRuntime().variableStore.ReadInt(event.conditionVariable);
    const int32_t right = event.conditionValue;
    // The high nibble of the trigger selects the comparison; the low nibble is the trigger kind
    // tested in Init.
    return EvaluateIntegerCondition(left, right, event.trigger >> 4);
}

Interpreter::Interpreter() : handle_(NewHandle(this)) {}

Interpreter::~Interpreter() {
    // Closing writes the entered text to its variable, so it runs while the registry still maps
    // this handle.
    CloseTextEntryOnDestroy();
    Registry().erase(handle_);
}

// The copy registers its own handle before taking the other's fields, so it never shares a handle
// with the source.
Interpreter::Interpreter(const Interpreter& other) : handle_(NewHandle(this)) {
    *this = other;
}

Interpreter& Interpreter::operator=(const Interpreter& other) {
    // Without this guard, self-assignment would trade the object's handle for a new one.
    if (this == &other) return *this;
    // Replaced: whoever waited on the old state holds a dead handle from now on.
    Registry().erase(handle_);
    handle_ = NewHandle(this);
    isMain = other.isMain;
    callDepth = other.callDepth;
    line = other.line;
    waitWindow = other.waitWindow;
    waitAllMoves = other.waitAllMoves;
    waitKeyInput = other.waitKeyInput;
    mapId = other.mapId;
    eventId = other.eventId;
    commonId = other.commonId;
    waitFrames = other.waitFrames;
    // The child chain is copied deeply; the copy never shares a child with the source.
    child = other.child ? std::make_unique<Interpreter>(*other.child) : nullptr;
    indentState = other.indentState;
    ownCommands = other.ownCommands;
    // A pointer to the source's own copy is redirected to this object's copy; an external list
    // stays shared.
    commands = other.commands == &other.ownCommands ? &ownCommands : other.commands;
    // Cached block lookups are dropped, because commands may now be a different list.
    ForgetListTables();
    currentCommand = nullptr;
    // The current command is re-pointed only when the source's pointer is exactly its entry at
    // line; in any other case it stays null.
    if (commands && other.currentCommand && other.line >= 0 && static_cast<size_t>(other.line) < commands->size() &&
        &(*other.commands)[static_cast<size_t>(other.line)] == other.currentCommand)
        currentCommand = &(*commands)[static_cast<size_t>(line)];
    autorunCopies = other.autorunCopies;
    loopIndentStack = other.loopIndentStack;
    loopCountStack = other.loopCountStack;
    keyInputHeldKey = other.keyInputHeldKey;
    keyInputHeldPad = other.keyInputHeldPad;
    // The kit's text entry stays with the original; the copy has none open.
    textEntryHandle = 0;
    textEntryTarget = other.textEntryTarget;
    textEntryText = other.textEntryText;
    textEntryNoCancel = other.textEntryNoCancel;
    keyInputState = other.keyInputState;
    downloadWait = other.downloadWait;
    awaitCharacter = other.awaitCharacter;
    returnTarget = other.returnTarget;
    returnSource = other.returnSource;
    waitScroll = other.waitScroll;
    return *this;
}

// Acts only while running `from`; the current command is re-pointed by line number and cleared
// when line falls outside the new list.
void Interpreter::FollowCommandList(const CommandList* from, const CommandList* to) {
    if (!from || !to || commands != from) return;
    commands = to;
    ForgetListTables();
    const bool lineInList = line >= 0 && static_cast<size_t>(line) < to->size();
    currentCommand = currentCommand && lineInList ? &(*to)[static_cast<size_t>(line)] : nullptr;
}

void Interpreter::LeaveCommonEventLists() {
    // Only the first child running a list that is not its own copy is cut, together with
    // everything below it; its caller's return fields are cleared.
    for (Interpreter* caller = this; caller->child; caller = caller->child.get()) {
        // A child's list is its own copy (a map-event page) or a common event's list in place.
        const Interpreter& called = *caller->child;
        if (called.commands && called.commands != &called.ownCommands) {
            caller->child.reset();
            caller->returnTarget = caller->returnSource = 0;
            return;
        }
    }
}

Interpreter* Interpreter::FromHandle(InterpreterHandle handle) {
    auto found = Registry().find(handle);
    return found == Registry().end() ? nullptr : found->second;
}

void Interpreter::SetDownloadWait(InterpreterHandle handle, int32_t value) {
    // A handle that is no longer registered is silently ignored.
    if (Interpreter* interpreter = FromHandle(handle)) interpreter->downloadWait = value;
}

void Interpreter::CloseTextEntryOnDestroy() {
    if (textEntryHandle == 0) return;
    Runtime& runtime = CurrentRuntime();
    // The active-entry flag is cleared and the entry state set to -1 before the text is written
    // back.
    runtime.gameSystem.TextEntryActive = 0;
    TextInputDelete(textEntryHandle);
    textEntryHandle = 0;
    runtime.systemState.textEntryState = -1;
    WriteStringVariable(textEntryTarget, textEntryText);
}

void Interpreter::Init(int32_t depth, bool main) {
    textEntryHandle = 0;
    callDepth = depth;
    isMain = main;
    // The depth is checked first; above kMaxCallDepth the error is reported, the interpreter ends,
    // and Reset is skipped.
    if (callDepth > kMaxCallDepth) {
        ReportError(Translate(kMsgCommonCallDepthExceeded), FormatErrorLocation(), "");
        End();
        return;
    }
    // Only the top-level main interpreter snapshots the common events whose trigger low nibble is
    // 1; later picks read the snapshot.
    if (isMain && callDepth == 0) {
        autorunCopies.clear();
        if (const CommonEventList* list = CurrentRuntime().links.commonEvents) {
            for (int32_t n = 0; n < list->size(); ++n)
                if (((*list)[n].trigger & 0x0F) == 1) autorunCopies.push_back((*list)[n]);
        }
    }
    Reset();
}

void Interpreter::Reset() {
    mapId = 0;
    eventId = -1;
    commonId = -1;
    waitWindow = waitAllMoves = waitKeyInput = false;
    waitFrames = 0;
    commands = nullptr;
    ForgetListTables();
    currentCommand = nullptr;
    child.reset();
    // Only the first 50 indent entries are cleared.
    std::fill(indentState.begin(), indentState.begin() + 50, 0);
    // The count stack goes with the indent stack, so that the two never fall out of step.
    loopIndentStack.clear();
    loopCountStack.clear();
    keyInputHeldKey = keyInputHeldPad = 0;
    returnTarget = returnSource = 0;
}

void Interpreter::Start(const CommandList* list, int32_t startEventId, int32_t startCommonId) {
    Reset();
    const link::MapState* map = CurrentRuntime().links.mapState;
    // Records the map that runs at start (0 without map state); current-map text expansion uses
    // the live map instead.
    mapId = map ? map->CurrentMapNumber() : 0;
    eventId = startEventId;
    commonId = startCommonId;
    commands = list;
    ForgetListTables(); // a list started again may have been replaced in place (`ownCommands`)
    line = 0;
    std::fill(indentState.begin(), indentState.begin() + 50, 0);
}

// Priority: a reserved common event first, then the first map event with a start request, an erase
// timer of -1 and an active page, then the first autorun copy whose condition holds. Each start
// copies its commands into ownCommands.
void Interpreter::PickNext() {
    Runtime& runtime = CurrentRuntime();
    link::EventWorld* world = runtime.links.eventWorld;
    if (world) world->RefreshEventsIfRequested();

    int32_t& reserved = runtime.gameSystem.reservedCommonEvent;
    if (reserved >= 0) {
        // A reservation of a common event that does not exist is dropped; the pick goes on.
        const CommonEventList* list = runtime.links.commonEvents;
        const CommonEvent* event = list ? list->Find(reserved) : nullptr;
        const int32_t number = reserved;
        reserved = -1;
        if (event) {
            ownCommands = event->commands;
            // The reserved common event keeps the current eventId.
            Start(&ownCommands, eventId, number);
            return;
        }
    }
    if (world) {
        for (int32_t i = 0; i < world->EventCount(); ++i) {
            if (!world->StartRequestedAt(i) || world->EraseTimerAt(i) != -1) continue;
            const CommandList* page = world->ActiveCommandsAt(i);
            if (!page) continue;
            // Kind 1 keeps its start request and does not face the hero.
            if (world->TriggerKindAt(i) != 1) {
                world->ClearStartRequestAt(i);
                world->FaceHeroForEventAt(i);
            }
            ownCommands = *page;
            Start(&ownCommands, world->EventIdAt(i), -1);
            return;
        }
    }
    for (const CommonEvent& event : autorunCopies) {
        if (StartConditionHolds(event)) {
            ownCommands = event.commands;
            Start(&ownCommands, -1, event.number);
            return;
        }
    }
}

void Interpreter::End() {
    commands = nullptr;
    ForgetListTables();
    currentCommand = nullptr;
    line = -1;
    loopIndentStack.clear();
    loopCountStack.clear();
    Runtime& runtime = CurrentRuntime();
    // On a fresh start the end skips the direction restore.
    if (runtime.gameSystem.freshStart) return;
    link::EventWorld* world = runtime.links.eventWorld;
    // Only the top-level main interpreter restores its map event's direction and then forgets the
    // event.
    if (isMain && callDepth == 0 && eventId != -1 && world && world->HasEvent(eventId)) {
        world->RestoreDirection(eventId);
        eventId = -1;
    }
}

BlockTable& Interpreter::Blocks() {
    // The table is created on first use.
    if (!blockTable_) blockTable_ = std::make_unique<BlockTable>();
    return *blockTable_;
}

void Interpreter::ForgetListTables() {
    if (blockTable_) blockTable_->Clear();
}

bool Interpreter::CommandAt(int32_t index, const EventCommand*& out) const {
    if (!commands || index < 0 || static_cast<size_t>(index) >= commands->size()) return false;
    out = &(*commands)[static_cast<size_t>(index)];
    return true;
}

void Interpreter::SkipToSameIndent() {
    if (!currentCommand) return;
    // The cached walk is used only when the current command is the entry at line; otherwise the
    // scan stops on the command just before the next one with the same indent, or on the last
    // command.
    if (PlainPathCaches() && commands && line >= 0 && static_cast<size_t>(line) < commands->size() &&
        currentCommand == &(*commands)[static_cast<size_t>(line)]) {
        line = Blocks().SkipEnd(*commands, line); // the walk from this line, made once
        return;
    }
    const uint8_t indent = currentCommand->indent;
    const EventCommand* next = nullptr;
    while (CommandAt(line + 1, next) && next->indent != indent)
        ++line;
}

link::Character* Interpreter::ResolveCharacter(int32_t idRef) {
    link::MapState* map = CurrentRuntime().links.mapState;
    if (!map) return nullptr;
    const int32_t id = ReadIntVariable(idRef);
    if (id <= -3) {
        // Beyond the party's list there is nobody.
        const int64_t k = -static_cast<int64_t>(id) - 3;
        return k < map->PartyMemberCount() ? map->GetPartyMember(static_cast<int32_t>(k) + 1) : nullptr;
    }
    if (id == -2) return map->GetHero();
    // -1 means the running event; with none running, there is nobody.
    if (id == -1) return eventId == -1 ? nullptr : map->FindEvent(eventId);
    return map->FindEvent(id);
}

int32_t Interpreter::ReadIntVariable(int32_t id) {
    // Ids below 1000000 are literal values, not variables.
    if (id < 1000000) return id;
    VariableStore& store = CurrentRuntime().variableStore;
    if (id >= kVariableSetBase && id < kStringVariableBase) {
        // The normal and spare variables, the plain path's commonest reads, straight from their set (no
        // rebasing applies to them).
        const std::vector<int32_t>& set = store.variableSet((id - kVariableSetBase) / 100000);
        const size_t index = static_cast<size_t>(id % 100000);
        return index < set.size() ? set[index] : 0;
    }
    return store.ReadInt(RebaseVariableId(id, eventId, commonId), 0, nullptr, mapId);
}

void Interpreter::WriteIntVariable(int32_t id, int32_t value) {
    // Writing a map self-variable with no running event is reported and dropped.
    if (id >= 1100000 && id < 1200000 && eventId == -1) {
        ReportError(FormatWithInt(Translate(kMsgMapSelfWithoutCaller), id), FormatErrorLocation(), "");
        return;
    }
    CurrentRuntime().variableStore.WriteInt(RebaseVariableId(id, eventId, commonId), value, nullptr, mapId);
}

// Strings of the running map event are not rebased; only the common event's and the event information.
std::string Interpreter::ReadStringVariable(int32_t id, int32_t mode) {
    const int32_t rebased = id >= 1100000 && id < 1200000 ? id : RebaseVariableId(id, eventId, commonId);
    return CurrentRuntime().variableStore.ReadString(rebased, mode);
}

void Interpreter::WriteStringVariable(int32_t id, const std::string& value) {
    const int32_t rebased = id >= 1100000 && id < 1200000 ? id : RebaseVariableId(id, eventId, commonId);
    CurrentRuntime().variableStore.WriteString(rebased, value);
}

const std::string* Interpreter::StoredString(int32_t id) const {
    // Returns a pointer into the store, or null outside the string range or past the stored list.
    if (id < kStringVariableBase || id >= kStringVariableEnd) return nullptr;
    const std::vector<std::string>& strings = CurrentRuntime().variableStore.stringVariables();
    const size_t index = static_cast<size_t>(id - kStringVariableBase);
    return index < strings.size() ? &strings[index] : nullptr;
}

std::string Interpreter::ExpandText(const std::string& text, bool valuesOnly) {
    link::MessageCodes* codes = CurrentRuntime().links.messageCodes;
    // Uses the interpreter's own mapId, unlike ExpandOnCurrentMap, which uses the live map.
    return codes ? codes->Expand(text, eventId, commonId, mapId, valuesOnly) : text;
}

std::string Interpreter::StripText(const std::string& text) {
    link::MessageCodes* codes = CurrentRuntime().links.messageCodes;
    return codes ? codes->Strip(text) : text;
}

} // namespace tarn
