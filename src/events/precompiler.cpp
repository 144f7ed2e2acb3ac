// The pre-compiler: rewrites common-event command lists into fast codes with jump data and operands.
#include "events/precompiler.h"

#include "data/character_set.h"
#include "events/command_codes.h"
#include "events/command_database.h"
#include "events/interpreter.h"
#include "events/label_search.h"
#include "events/variable_store.h"
#include "shell/runtime.h"

namespace tarn {

namespace {
using namespace command_code;

constexpr int32_t kLiteralLimit = 1000000;
// The database operation's name bits in A4: type, data and item given by name (bit 19 has no name).
constexpr uint32_t kTypeByName = 1u << 16;
constexpr uint32_t kDataByName = 1u << 17;
constexpr uint32_t kItemByName = 1u << 18;
constexpr uint32_t kAnyNameBit = 0xFu << 16;
// The data number -3 asks for a name, so its name bit must stay for the handler.
constexpr int32_t kNameRequest = -3;
// The jump data of a compiled branch holds three operators (J2..J4) and three case lines (J5..J7).
constexpr int32_t kMaxCompiledConditions = 3;
constexpr int32_t kMaxCompiledCases = 3;

int32_t SourceCode(int32_t code) {
    if (code >= kFastBranch && code <= kFastBranch + 6) return kIntegerBranch;
    if (code >= kFastVariableOperation && code <= kFastVariableOperation + 43 && code % 10 <= 3)
        return kVariableOperation;
    if (code == kFastDatabaseOperation || code == kFastDatabaseOperation + 1) return kDatabaseOperation;
    if (code == kFastElseMarker) return kElseMarker;
    return code;
}

int32_t Arg(const EventCommand& command, size_t k) {
    return CommandArg(command, k);
}

// The number that `index` holds for string argument `s` of `command`; -1 when either is missing.
int32_t LookUpName(const EventCommand& command, size_t s, const NameIndexMap& index) {
    if (s >= command.stringArgs.size()) return -1;
    const auto found = index.find(command.stringArgs[s]);
    return found == index.end() ? -1 : found->second;
}

// The per-type name table of type `type`, or null when the tables do not reach it.
const NameIndexMap* TypeTable(const std::vector<NameIndexMap>& tables, int32_t type) {
    return static_cast<uint32_t>(type) < tables.size() ? &tables[static_cast<uint32_t>(type)] : nullptr;
}

// Replaces the type, data and item given by name in a database operation with their numbers, for good,
// and clears each name bit whose name is no longer needed. False when a name is not found: the
// command then keeps its plain form, whose handler reports the name.
bool ResolveDatabaseNames(EventCommand& command, int32_t database) {
    uint32_t flags = static_cast<uint32_t>(Arg(command, 4));
    if ((flags & kAnyNameBit) == 0 || command.stringArgs.size() < 2) return true;
    if (database < 0 || database > 2) return false;
    const size_t k = static_cast<size_t>(database);
    // A4 is not 0, so A1..A4 exist. Name s (1 type, 2 data, 3 item) is string s and replaces A(s).
    auto& a = command.intArgs;
    const auto resolve = [&](uint32_t bit, size_t s, const NameIndexMap* table, bool keepBit) {
        const int32_t number = table ? LookUpName(command, s, *table) : -1;
        if (number < 0) return false;
        a[s] = number;
        if (!keepBit) flags &= ~bit;
        a[4] = static_cast<int32_t>(flags);
        return true;
    };
    if ((flags & kTypeByName) &&
        !resolve(kTypeByName, 1, &DatabaseTypeNameIndex[k], a[2] == kNameRequest || a[3] == kNameRequest))
        return false;
    if ((flags & kDataByName) &&
        !resolve(kDataByName, 2, TypeTable(DatabaseDataNameIndex[k], a[1]), a[3] == kNameRequest))
        return false;
    if ((flags & kItemByName) &&
        !resolve(kItemByName, 3, TypeTable(DatabaseItemNameIndex[k], a[1]), a[2] == kNameRequest))
        return false;
    return true;
}

class ListCompiler {
public:
    ListCompiler(CommandList& list, int32_t commonIndex, VariableStore& store)
        : list_(list), commonIndex_(commonIndex), store_(store) {}

    // A storage operand for `id`, or false when the store cannot reach it. The operand names the id,
    // not an address: it is resolved on every use, so growing or replacing storage cannot leave it dangling.
    bool Storage(int32_t id, ResolvedOperand& out) {
        if (!store_.ResolvePointer(id, commonIndex_)) return false;
        out = ResolvedOperand::StorageCell(id, commonIndex_);
        return true;
    }
    // The command's own argument `k` when its value is a literal, else its storage.
    bool LiteralOrStorage(const EventCommand& command, size_t k, ResolvedOperand& out) {
        if (Arg(command, k) < 1000000) {
            out = ResolvedOperand::Argument(static_cast<int32_t>(k));
            return true;
        }
        return Storage(Arg(command, k), out);
    }

    // The line of the next command after `from` at indent `indent`, or -1 (a list cut short).
    int32_t NextAtIndent(size_t from, uint8_t indent) const {
        for (size_t i = from + 1; i < list_.size(); ++i)
            if (list_[i].indent == indent) return static_cast<int32_t>(i);
        return -1;
    }

    void IntegerBranch(size_t at) {
        EventCommand& command = list_[at];
        const int32_t n = Arg(command, 1) & 15;
        // Branches beyond the jump data's room, and empty ones, keep the plain evaluation.
        if (n < 1 || n > kMaxCompiledConditions) return;
        std::vector<int32_t> jump(9, 0);
        std::vector<ResolvedOperand> operands(2 * static_cast<size_t>(n));
        jump[1] = n;
        for (int32_t c = 0; c < n; ++c) {
            const size_t base = 2 + 3 * static_cast<size_t>(c);
            const int32_t left = Arg(command, base), right = Arg(command, base + 1), flags = Arg(command, base + 2);
            if (left >= kCDataBaseBase || !Storage(left, operands[2 * static_cast<size_t>(c)])) return;
            ResolvedOperand& rightOperand = operands[2 * static_cast<size_t>(c) + 1];
            if ((flags & 0x10) || right < 1000000)
                rightOperand = ResolvedOperand::Argument(static_cast<int32_t>(base + 1));
            else if (!Storage(right, rightOperand))
                return;
            jump[2 + static_cast<size_t>(c)] = flags & 15;
        }
        std::vector<size_t> targets;
        int32_t cases = 0, end = -1, firstElseOrEnd = -1;
        for (size_t i = at + 1; i < list_.size() && end < 0; ++i) {
            const EventCommand& other = list_[i];
            if (other.indent < command.indent) return; // the branch is never closed: leave it plain
            if (other.indent != command.indent) continue;
            const int32_t code = SourceCode(other.code());
            if (code == kCaseMarker) {
                // Every case marker is a target, whatever value it names: once a case block has run, the
                // next marker skips to the end (a -100 marker included). Only the first three have a line.
                if (cases < kMaxCompiledCases) jump[5 + static_cast<size_t>(cases)] = static_cast<int32_t>(i);
                ++cases;
                targets.push_back(i);
            } else if (code == kElseMarker) {
                targets.push_back(i);
                if (firstElseOrEnd < 0) firstElseOrEnd = static_cast<int32_t>(i);
            } else if (code == kBranchEnd) {
                end = static_cast<int32_t>(i);
                if (firstElseOrEnd < 0) firstElseOrEnd = end;
            }
        }
        // Every condition needs its case line: a missing one would jump to line 0.
        if (end < 0 || cases < n) return;
        for (size_t target : targets)
            list_[target].Side().jumpData = {2, end};
        jump[8] = firstElseOrEnd;
        jump[0] = 1;
        command.Side().jumpData = std::move(jump);
        command.Side().resolvedOperands = std::move(operands);
        if (n == 1) command.intArgs[0] = kFastBranch + command.jumpData()[2];
    }

    void Marker(size_t at, bool elseMarker) {
        EventCommand& command = list_[at];
        if (!command.jumpData().empty()) return; // the target of a compiled branch
        const int32_t next = NextAtIndent(at, command.indent);
        if (next < 0) return;
        command.Side().jumpData = {1, next};
        if (elseMarker) command.intArgs[0] = kFastElseMarker;
    }

    void VariableOperation(size_t at) {
        EventCommand& command = list_[at];
        const int32_t a1 = Arg(command, 1), a2 = Arg(command, 2), a3 = Arg(command, 3);
        const uint32_t flags = static_cast<uint32_t>(Arg(command, 4));
        if (a1 == kCDataBaseBase || (flags & 0xFF) != 0 || (flags & 0x10000) != 0) return;
        if (!store_.IsIntegerId(a2) || !store_.IsIntegerId(a3) || a2 >= 1000000000 || a3 >= 1000000000) return;
        command.Side().jumpData.assign(8, 0);
        command.Side().resolvedOperands.assign(3, {});
        std::vector<ResolvedOperand>& operands = command.Side().resolvedOperands;
        if (!Storage(a1, operands[0]) || !LiteralOrStorage(command, 2, operands[1]) ||
            !LiteralOrStorage(command, 3, operands[2]))
            return; // J0 stays 0: the handler runs the plain form
        const int32_t assign = static_cast<int32_t>((flags >> 8) & 15);
        const int32_t calc = static_cast<int32_t>((flags >> 12) & 15);
        command.Side().jumpData[1] = assign;
        command.Side().jumpData[2] = calc;
        command.Side().jumpData[0] = (calc <= 1 && a3 == 0) ? 2 : 1;
        if (assign < 4 && calc < 3) {
            command.intArgs[0] = kFastVariableOperation + 10 * assign + calc;
        } else if (assign == 4 && a2 < 1000000 && a3 < 1000000) {
            // Literal divisors only, and never zero: the division stays defined.
            const int64_t divisor = calc == 0 ? int64_t{a2} + a3 : int64_t{a2} - a3;
            if (calc <= 1 && divisor != 0) command.intArgs[0] = kFastVariableOperation + 40 + calc;
        }
    }

    // A name with message codes (a backslash character, not a double-byte trail byte) is left to the
    // run-time search, at each jump. Others are compared with the labels' names as typed; a jump
    // without a label gets no jump data either.
    void JumpToLabel(size_t at) {
        EventCommand& command = list_[at];
        const std::string& name = LabelName(command);
        if (FindInText(name, "\\", 0) >= 0) return;
        std::vector<int32_t> jump = LabelJumpData(FindLabelTarget(
            list_, static_cast<int32_t>(at), [&](const EventCommand& label) { return LabelName(label) == name; }));
        if (!jump.empty()) command.Side().jumpData = std::move(jump);
    }

    void DatabaseOperation(size_t at) {
        EventCommand& command = list_[at];
        if (command.intArgs.size() < 6) return; // no operand argument to designate
        const int32_t k = (Arg(command, 4) >> 8) & 15;
        if (!ResolveDatabaseNames(command, k)) return;
        const int32_t type = Arg(command, 1), data = Arg(command, 2), item = Arg(command, 3), operand = Arg(command, 5);
        const int32_t flags = Arg(command, 4);
        const int32_t direction = (flags >> 12) & 15;
        Database* database = DatabaseByCommandNumber(k);
        if (!database || !store_.IsIntegerId(operand) || operand >= kDataBaseBase) return;
        if (type < 0 || type >= kLiteralLimit || data < 0 || item < 0 || item >= kLiteralLimit || (flags & 15) != 0)
            return;
        // Other directions do nothing in the handler either; a fast code for them could not be restored.
        if (direction > 1 || type >= database->GetTypeCount() || item >= database->GetItemCount(type)) return;
        const int32_t itemCode = database->types[static_cast<size_t>(type)].itemCodes[static_cast<size_t>(item)];
        if (itemCode / 1000 != kItemKindInt) return;
        std::vector<ResolvedOperand> operands(4);
        if (!LiteralOrStorage(command, 2, operands[1]) || !LiteralOrStorage(command, 5, operands[2])) return;
        // The database and the item's default are held as numbers: the database is looked up on every
        // run, so replacing or growing it leaves nothing behind to dangle.
        operands[0] = ResolvedOperand{.kind = ResolvedOperand::Kind::Value, .index = k};
        operands[3] =
            ResolvedOperand{.kind = ResolvedOperand::Kind::Value, .index = database->GetItemDefault(type, item)};
        // The variable database grows at run time, so only data of the other two is known to stay.
        const bool dataExists = data < kLiteralLimit && data < database->GetDataCount(type) && k != 0;
        command.Side().jumpData = {1, itemCode % 1000, (flags >> 4) & 15, direction, dataExists ? 1 : 0};
        command.Side().resolvedOperands = std::move(operands);
        command.intArgs[0] = kFastDatabaseOperation + direction;
    }

    void LoopEnd(size_t at) {
        EventCommand& command = list_[at];
        for (size_t i = at; i-- > 0;) {
            if (list_[i].indent == command.indent) {
                command.Side().jumpData = {1, static_cast<int32_t>(i)};
                return;
            }
        }
    }

private:
    CommandList& list_;
    int32_t commonIndex_;
    VariableStore& store_;
};

bool DebugTextBecomesComment(const EventCommand& command) {
    return !command.stringArgs.empty() && command.stringArgs[0].rfind("MessageBox:", 0) != 0;
}

} // namespace

void RestoreSourceForm(CommandList& list) {
    for (EventCommand& command : list) {
        if (!command.intArgs.empty()) command.intArgs[0] = SourceCode(command.intArgs[0]);
        if (CommandSideBlock* side = command.side.get()) {
            side->jumpData.clear();
            side->resolvedOperands.clear();
        }
        command.fastForm = fast_form::kNone;
        command.plain.Forget(); // codes and arguments may change: decoded again when next run
        command.fastTarget = command.fastOtherTarget = 0;
    }
}

namespace {

// The inline copy the dispatcher runs for the hottest compiled forms: one-condition branches, the
// wrapping variable operations and loop ends with their loop line. Every line and operand it uses is
// checked here, so the dispatcher runs it without checks.
void SetInlineFastForm(EventCommand& command, int32_t listSize) {
    const int32_t code = command.code();
    const auto line = [&](size_t k) {
        const int32_t target = k < command.jumpData().size() ? command.jumpData()[k] : -1;
        return target >= 0 && target < listSize ? target : -1;
    };
    // Operands 0..n-1 exist, and each literal names an argument the command has.
    const auto operandsReady = [&](size_t n) {
        if (command.resolvedOperands().size() < n) return false;
        for (size_t k = 0; k < n; ++k) {
            const ResolvedOperand& operand = command.resolvedOperands()[k];
            if (operand.kind == ResolvedOperand::Kind::OwnArgument) {
                if (operand.index < 0 || static_cast<size_t>(operand.index) >= command.intArgs.size()) return false;
            } else if (operand.kind != ResolvedOperand::Kind::Cell) {
                return false;
            }
        }
        return true;
    };
    if (code >= kFastBranch && code <= kFastBranch + 6) {
        if (line(5) < 0 || line(8) < 0 || !operandsReady(2)) return;
        command.fastForm = fast_form::Branch(code - kFastBranch);
        command.fastTarget = line(5);
        command.fastOtherTarget = line(8);
    } else if (code >= kFastVariableOperation && code <= kFastVariableOperation + 41) {
        // The target is storage, never one of the command's own literals.
        if (!operandsReady(3) || command.resolvedOperands()[0].kind != ResolvedOperand::Kind::Cell) return;
        command.fastForm =
            fast_form::Variable((code - kFastVariableOperation) / 10, (code - kFastVariableOperation) % 10);
    } else if (code == kLoopEnd) {
        if (command.jumpData().size() < 2 || command.jumpData()[0] != 1 || line(1) < 0) return;
        command.fastForm = fast_form::kLoopEnd;
        command.fastTarget = line(1);
    } else if (code == kIntegerBranch) {
        // Compiled with 2 or 3 conditions (one condition took a fast code): the operands, their comparisons,
        // the cases' lines (J5 + c) and the line after the last case (J8) are all known.
        const std::vector<int32_t>& jump = command.jumpData();
        if (jump.size() < 9 || jump[0] != 1 || jump[1] < 2 || jump[1] > 3 || line(8) < 0) return;
        const int32_t conditions = jump[1];
        if (!operandsReady(2 * static_cast<size_t>(conditions))) return;
        int32_t packed = conditions;
        for (int32_t c = 0; c < conditions; ++c) {
            if (line(5 + static_cast<size_t>(c)) < 0) return;
            packed |= (jump[2 + static_cast<size_t>(c)] & 15) << (4 + 4 * c);
            // A comparison the handler does not know never holds there; the inline form compares 0..6 only.
            if (jump[2 + static_cast<size_t>(c)] < 0 || jump[2 + static_cast<size_t>(c)] > 6) return;
        }
        command.fastForm = fast_form::kMultiBranch;
        command.fastTarget = line(8);
        command.fastOtherTarget = packed;
    } else if (code == kJumpToLabel) {
        // J0 = 1, J1 the label's line, J2 the number of loop-stack operations: without any, a plain move.
        if (command.jumpData().size() < 3 || command.jumpData()[0] != 1 || command.jumpData()[2] != 0 || line(1) < 0)
            return;
        command.fastForm = fast_form::kGoTo;
        command.fastTarget = line(1);
    } else if (code == kComment || code == kLabel) {
        command.fastForm = fast_form::kNothing;
    } else if (code == kBranchEnd) {
        command.fastForm = fast_form::kBranchEnd;
    } else if ((code == kCaseMarker || code == kElseMarker) && command.jumpData().size() >= 2 &&
               command.jumpData()[0] == 2 && line(1) >= 0) {
        // The block of a compiled branch has run: on to the branch's end (the dispatcher's advance
        // lands on it).
        command.fastForm = fast_form::kBlockDone;
        command.fastTarget = line(1) - 1;
    }
}

} // namespace

void PrecompileCommandList(CommandList& list, int32_t commonIndex, VariableStore& store, bool testPlay) {
    RestoreSourceForm(list);
    ListCompiler compiler(list, commonIndex, store);
    for (size_t at = 0; at < list.size(); ++at) {
        EventCommand& command = list[at];
        if (command.intArgs.empty()) continue;
        switch (command.code()) {
        case kDebugText:
        case kClearDebugText:
            if (!testPlay && DebugTextBecomesComment(command)) command.intArgs[0] = kComment;
            break;
        case kIntegerBranch:
            compiler.IntegerBranch(at);
            break;
        case kCaseMarker:
            compiler.Marker(at, false);
            break;
        case kElseMarker:
            compiler.Marker(at, true);
            break;
        case kVariableOperation:
            compiler.VariableOperation(at);
            break;
        case kJumpToLabel:
            compiler.JumpToLabel(at);
            break;
        case kDatabaseOperation:
            compiler.DatabaseOperation(at);
            break;
        case kLoopEnd:
            compiler.LoopEnd(at);
            break;
        default:
            break;
        }
    }
    for (EventCommand& command : list) {
        SetInlineFastForm(command, static_cast<int32_t>(list.size()));
        // The others of a compiled list go to their handlers without the plain path's look at them.
        if (command.fastForm == fast_form::kNone) command.fastForm = fast_form::kThroughHandler;
    }
}

int32_t* ResolveStoreOperand(const ResolvedOperand& operand) {
    return CurrentRuntime().variableStore.ResolvePointer(operand.storage, operand.index);
}

void PrecompileCommonEvents() {
    Runtime& runtime = CurrentRuntime();
    Interpreter::CellResolver() = &ResolveStoreOperand;
    // The lists may now run against other storage than the addresses their operands last held.
    StorageGeneration::Invalidate();
    // The list the interpreters run, when one is linked.
    CommonEventList& events = runtime.links.commonEvents ? *runtime.links.commonEvents : runtime.commonEventList;
    for (int32_t number = 0; number < events.size(); ++number)
        PrecompileCommandList(events[number].commands, number, runtime.variableStore, runtime.TestPlayFlag != 0);
}

} // namespace tarn
