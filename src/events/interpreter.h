// Interpreter: runs one command list line by line, frame by frame, with its waits, loops and child.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"
#include "data/script_arithmetic.h"
#include "shell/game_system.h"

namespace tarn {

namespace link {
class Character;
class EventWorld;
} // namespace link
class BlockTable;

inline constexpr int32_t kFrameCommandLimit = 500000;
inline constexpr int32_t kMaxCallDepth = 500;
inline constexpr int32_t kEndlessLoopCount = 2000000000;
inline constexpr int32_t kIndentStateTaken = -100;
inline constexpr int32_t kNoAwaitCharacter = -1000;

// Integer argument k of a command, 0 when the command has fewer (older commands carry fewer).
inline int32_t CommandArg(const EventCommand& command, size_t k) {
    return k < command.intArgs.size() ? command.intArgs[k] : 0;
}

// `ClampVariableValue`: to -2000000000 .. 2000000000.
inline int32_t ClampVariableValue(int64_t value) {
    return ClampTo(value, -2000000000, 2000000000);
}
// `ClampLiteralValue`: to -999999 .. 999999 when `flag` is set.
inline int32_t ClampLiteralValue(bool flag, int32_t value) {
    return flag ? ClampTo(value, -999999, 999999) : value;
}

// Integer comparison `op` of the branch commands: 0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 (left AND right) =
// right; others never hold.
bool EvaluateIntegerCondition(int32_t left, int32_t right, int32_t op);

// The ids that name "this" map event's self variables (1100000..), "this" common event's own
// variables (1600000..) and "this" event's information (9190000..), made absolute for the event and
// common event given; other ids as they are. Wraps rather than overflows on damaged numbers.
int32_t RebaseVariableId(int32_t id, int32_t eventId, int32_t commonId);

// `CommonEvent::StartConditionHolds`: the autorun/parallel start condition of a common event.
bool StartConditionHolds(const CommonEvent& event);

class Interpreter {
public:
    Interpreter();
    ~Interpreter();
    // A copy runs its own copy of the script: `commands` follows to the copy's own list when it
    // pointed at the original's, the child is copied whole, and an open text entry (a kit handle that
    // only one owner may release) stays with the original. A copy has its own handle; an interpreter
    // that is assigned over gets a new one, so windows waiting on the old one find nobody.
    Interpreter(const Interpreter& other);
    Interpreter& operator=(const Interpreter& other);

    // The handle by which windows and the download name this interpreter; dead once it is destroyed or
    // replaced.
    InterpreterHandle handle() const { return handle_; }
    // The live interpreter of `handle`, or null.
    static Interpreter* FromHandle(InterpreterHandle handle);

    // The list this interpreter runs has moved from `from` to `to`, line for line (its owner, a map
    // event, was copied or moved): the interpreter follows it. Nothing changes when it runs another list.
    void FollowCommandList(const CommandList* from, const CommandList* to);
    // The CommonEventList is being replaced: a child (at any depth) that runs a common event's own list
    // is dropped with everything below it, so that no call goes on in freed commands; its caller goes on
    // with its next line and takes no return value.
    void LeaveCommonEventLists();

    void Init(int32_t depth, bool main);
    void Reset();
    void Start(const CommandList* list, int32_t eventId, int32_t commonId);
    void PickNext();
    void End();
    bool IsRunning() const { return commands != nullptr; }
    void SkipToSameIndent();
    link::Character* ResolveCharacter(int32_t idRef);

    int32_t ReadIntVariable(int32_t id);
    void WriteIntVariable(int32_t id, int32_t value);
    std::string ReadStringVariable(int32_t id, int32_t mode = 0);
    void WriteStringVariable(int32_t id, const std::string& value);
    // The stored text of string variable `id` (3000000 + i) in place, or null for any other id or one the
    // variables do not reach; valid until the string variables are written.
    const std::string* StoredString(int32_t id) const;

    void RunFrame();
    bool Step();
    // The per-frame step of a waiting key input (and the one read of a key input that does not wait).
    void StepKeyInput();

    // The message and choice windows' owner records: this interpreter waits for the message text, or
    // for the choices of `command` (false: every text was empty, answered with the cancel value at once).
    void OpenMessage(std::string text);
    bool OpenChoices(EventCommand command);

    // `ExpandMessageCodes` with this interpreter's event, common event and map.
    std::string ExpandText(const std::string& text, bool valuesOnly = false);
    // Draws the open text-entry field of the deepest interpreter of this chain, if any.
    void DrawTextEntry();
    // `StripMessageCodes`: an expanded text back to plain text (file names).
    std::string StripText(const std::string& text);
    // The indent state at `indent` (the command's indent byte, so always in range).
    int32_t& IndentStateAt(int32_t indent) { return indentState[static_cast<size_t>(indent)]; }

    // Fields, in the record's order.
    bool isMain = false;
    int32_t callDepth = 0;
    int32_t line = -1;
    bool waitWindow = false;
    bool waitAllMoves = false;
    bool waitKeyInput = false;
    int32_t mapId = 0;
    int32_t eventId = -1;
    int32_t commonId = -1;
    int32_t waitFrames = 0;
    // The ChildInterpreter: 0 or 1 interpreters, held by pointer so that it keeps its address (its
    // handle is how windows find it; its address is what a running frame holds).
    std::unique_ptr<Interpreter> child;
    std::array<int32_t, 500> indentState{};
    const CommandList* commands = nullptr;
    CommandList ownCommands;
    std::vector<CommonEvent> autorunCopies;
    std::vector<int32_t> loopIndentStack;
    std::vector<int32_t> loopCountStack;
    int32_t keyInputHeldKey = 0;
    int32_t keyInputHeldPad = 0;
    int32_t textEntryHandle = 0;
    int32_t textEntryTarget = 0;
    std::string textEntryText;
    int32_t textEntryNoCancel = 0;
    int32_t textEntryReportedHandle = 0; // the field whose colour reads were reported (reported once)
    int32_t keyInputState = 0;
    int32_t downloadWait = 0; // set through SetDownloadWait by the download job
    int32_t awaitCharacter = kNoAwaitCharacter;
    const EventCommand* currentCommand = nullptr;
    int32_t returnTarget = 0;
    int32_t returnSource = 0;
    bool waitScroll = false;

    // How the resolved operands that name variable storage become addresses; installed by the
    // pre-compiler, which owns their resolution. Unset: the fast forms that need one run their plain form.
    using OperandCellResolver = int32_t* (*)(const ResolvedOperand&);
    static OperandCellResolver& CellResolver();

    // Off: the plain path keeps nothing it found: every command is decoded at every step, every label
    // jump without jump data searches its list and every block is walked, as if no table or cache
    // existed. The reference that tests hold the caches to; always on in a game.
    static void UsePlainPathCaches(bool use);
    static bool PlainPathCaches();

    // The download's wait flag, reached by handle: nothing happens when the interpreter is gone.
    static void SetDownloadWait(InterpreterHandle handle, int32_t value);

private:
    friend struct CommandTable;

    void CloseTextEntryOnDestroy();
    bool RunChild(); // false: the frame run returns
    bool FinishTextEntry();
    bool CommandAt(int32_t index, const EventCommand*& out) const;
    void LeaveInnermostLoop();
    void JumpBackToLoop(int32_t indent);
    void PushLoop(int32_t indent, int32_t count);
    void PopLoop();
    // The value cell of resolved operand `k` of `command`, or null when it cannot be reached now.
    int32_t* OperandCell(const EventCommand& command, size_t k);

    // Handlers: each finds its command in currentCommand.
    bool CommandEndOfCommands();
    bool CommandIntegerBranch();
    bool CommandStringBranch();
    bool CommandCaseMarker();
    bool CommandCaseMarkerPlain();
    bool CommandBranchEnd();
    bool CommandLoop();
    bool CommandLoopTimes();
    bool CommandLoopEnd();
    bool CommandBreakLoop();
    bool CommandContinueLoop();
    bool CommandJumpToLabel();
    bool CommandShowMessage();
    bool CommandShowChoices();
    bool CommandForceCloseChoices();
    bool CommandForceCloseMessage();
    bool CommandDebugText();
    bool CommandClearDebugText();
    bool CommandKeyInput();
    bool CommandAutoKeyInput();
    bool CommandKeyInputControl();
    bool CommandSetTransition();
    bool CommandPrepareTransition();
    bool CommandExecuteTransition();
    bool CommandStopEvent();
    bool CommandEraseEvent();
    bool CommandReturnToTitle();
    bool CommandEndGame();
    bool CommandFreezeMapDisplay();
    bool CommandResumeMapDisplay();
    bool CommandWait();
    // Map chips and tileset (map_chip_commands.cpp): 230, 231, 240, 241, 242.
    bool EnableMoveDuringEvent();
    bool DisableMoveDuringEvent();
    bool ChangeChipSetting();
    bool SwitchTileset();
    bool SetMapChips();
    bool CommandVariableOperation();
    bool CommandSoundOperation();
    bool CommandSynthSpeech();
    bool CommandPictureOperation();
    bool CommandScreenColor();
    bool CommandStringOperation();
    bool CommandDatabaseOperation();
    bool CommandInsertCommonEvent();
    bool CommandVariableOperationPlus();
    bool CommandTransfer();
    bool CommandCharacterOperation();
    bool CommandShakeScreen();
    bool CommandScrollScreen();
    bool CommandEffect();
    bool CommandSetMoveRoute();
    bool CommandWaitForMoves();
    bool CommandCallEvent();
    bool CommandReserveEvent();

    // The common event that a call or reserve target of 500000 and up names (600000 and up: relative to
    // this interpreter's common event, kept within the list); -1 with an empty list.
    int32_t CalledCommonNumber(int32_t target) const;
    // The test-play report of a call or reservation of a common event that does not exist.
    void ReportMissingCommonEvent(int32_t target);
    bool CallMapEvent(int32_t target, int32_t page);
    // A new child one level deeper, not started; the caller tests the depth limit.
    Interpreter& NewChild();

    // The variable operation plus's sources: a character's, a map position's and other information.
    int32_t CharacterInfo(int32_t idRef, int32_t code);
    int32_t PositionInfo(int32_t x, int32_t y, bool halfTiles, int32_t code);
    int32_t OtherInfo(int32_t code);
    int32_t EventUnderMouse();
    bool CommandDatabaseCsv();
    // Save and load, and single variables inside save files (save_commands.cpp).
    bool CommandSaveLoad();
    bool CommandReadSaveData();
    bool CommandWriteSaveData();

    // Operator `op` of the database and string commands on a target variable: integers 0 `=` to 7
    // smaller (a zero divisor counts as 1; 8 to 15 change nothing), strings 0 set and 1 append.
    void ApplyIntOperatorTo(int32_t target, int32_t operand, int32_t op);
    void ApplyStringOperator(int32_t target, const std::string& text, int32_t op);

    // Starts common event `number` in the child as a call does (the call and insert commands): the
    // arguments of `command` (counts and kinds in `settings`, slots from integer 3, texts from string
    // 1) into the event's own variables, the child one level deeper on the event's own list, and the
    // return target rebased to this interpreter. The caller has checked the number and the depth.
    void StartCommonEventCall(int32_t number, const EventCommand& command, uint32_t settings);

    // The string command's target: `raw` itself, or with `indirect` the id held by variable `raw`.
    int32_t StringTarget(int32_t raw, bool indirect);
    bool CommandUrlOperation();
    bool CommandExtended(); // `RunExtendedCommand`

    // VariableOperation parts.
    bool VariableOperationIntegerTarget(int32_t target, int32_t i);
    void VariableOperationStringTarget(int32_t target, int32_t i);
    bool VariableOperationFastForm();

    // A fast code of the pre-compiler without an inline form; false when it is not one this dispatcher
    // runs.
    bool RunFastCode(const EventCommand& command);
    bool LoopGoesRound();
    int32_t RunInlineFastForm(const EventCommand& command, int32_t at, int32_t count);
    int32_t RunThroughHandler(const EventCommand& command, int32_t at, int32_t count);
    // The fast code 420000: an else marker that the pre-compiler did not compile into a branch.
    void RunFastElseMarker(const EventCommand& command);
    // The fast codes 250100 and 250101: an integer database cell written or read by number.
    bool RunFastDatabaseOperation(const EventCommand& command);

    // The plain path's decoded step of `command` at line `at` (see EventCommand::plain), made now.
    void DecodePlainStep(const EventCommand& command, int32_t at);
    // The decoded forms that run without their handler; give the line they move to.
    int32_t RunPlainForm(const EventCommand& command, int32_t at, link::EventWorld* world);
    void RunPlainVariableOperation(const EventCommand& command, link::EventWorld* world);
    void RunDecodedVariableOperation(const EventCommand& command, link::EventWorld* world);
    int32_t ReadDecodedOperand(const EventCommand& command, size_t k);

    // What the plain path finds by walking the list this interpreter runs, kept for that list: made on
    // first use, forgotten whenever `commands` changes or the list is started again.
    BlockTable& Blocks();
    void ForgetListTables();

    InterpreterHandle handle_ = kNoInterpreter;
    std::unique_ptr<BlockTable> blockTable_;
};

} // namespace tarn
