// The variable operation command: general path (integer and real modes, string targets, ranges) and the fast forms.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/random.h"
#include "data/script_arithmetic.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/commands/variable_arithmetic.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "events/label_table.h"
#include "events/plain_step.h"
#include "events/variable_id.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int32_t kCDataBaseTarget = 1100000000;

// The angle of the vector (a, b) in tenths of a degree, 0 .. 3599, truncated before the turn is added.
int32_t Angle(int32_t a, int32_t b) {
    const int32_t tenths = TruncToInt32(std::atan2(static_cast<double>(b), static_cast<double>(a)) / kScriptPi * 1800);
    return (tenths + 3600) % 3600;
}

int32_t SineThousandths(double tenths, bool cosine) {
    const double radians = tenths * kScriptPi / 1800;
    return ClampVariableValue(TruncToInt64((cosine ? std::cos(radians) : std::sin(radians)) * 1000));
}

int32_t MulClamped(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? -2000000000 : 2000000000;
    return ClampVariableValue(product);
}

// Integer mode. False when nothing is stored.
[[gnu::always_inline]] inline bool IntegerResult(int32_t old, int32_t a, int32_t b, int32_t calc, int32_t assign,
                                                 bool clamp6, int32_t& out) {
    int32_t r = 0;
    switch (calc) {
    case 0:
        r = ClampVariableValue(int64_t{a} + b);
        break;
    case 1:
        r = ClampVariableValue(int64_t{a} - b);
        break;
    case 2:
        r = ClampVariableValue(int64_t{a} * b);
        break;
    case 3:
        r = WrapDiv(a, b == 0 ? 1 : b);
        break;
    case 4:
        r = WrapMod(a, b);
        break;
    case 5:
        r = a & b;
        break;
    case 6:
        r = RandomBetween(a, b);
        break;
    default:
        r = 0;
        break; // no calculation of that number: the right-hand value is 0
    }
    switch (assign) {
    case 0:
        out = r;
        break;
    case 1:
        out = ClampVariableValue(int64_t{old} + r);
        break;
    case 2:
        out = ClampVariableValue(int64_t{old} - r);
        break;
    case 3:
        out = ClampVariableValue(int64_t{old} * r);
        break;
    case 4:
        out = WrapDiv(old, r == 0 ? 1 : r);
        break;
    case 5:
        out = WrapMod(old, r);
        break;
    case 6:
        out = std::max(old, r);
        break;
    case 7:
        out = std::min(old, r);
        break;
    case 8:
        out = WrapAbs(r);
        break;
    case 9:
        out = Angle(a, b);
        return true; // no literal clamp
    case 10:
        out = SineThousandths(r, false);
        break;
    case 11:
        out = SineThousandths(r, true);
        break;
    default:
        return false;
    }
    out = ClampLiteralValue(clamp6, out);
    return true;
}

int32_t TruncClamped(double d) {
    return ClampVariableValue(TruncToInt64(d));
}

// Real mode. False when nothing is stored.
[[gnu::always_inline]] inline bool RealResult(int32_t old, int32_t a, int32_t b, int32_t calc, int32_t assign,
                                              bool clamp6, int32_t& out) {
    double d = 0.0;
    switch (calc) {
    case 0:
        d = static_cast<double>(a) + b;
        break;
    case 1:
        d = static_cast<double>(a) - b;
        break;
    case 2:
        d = std::clamp(static_cast<double>(a) * b, -2000000000.0, 2000000000.0);
        break;
    case 3:
        d = static_cast<double>(a) / (b == 0 ? 1 : b);
        break;
    case 4:
        d = WrapMod(a, b);
        break;
    case 5:
        d = a & b;
        break;
    default:
        d = 0.0;
        break;
    }
    switch (assign) {
    case 0:
        out = TruncClamped(d);
        break;
    case 1:
        out = TruncClamped(old + d);
        break;
    case 2:
        out = TruncClamped(old - d);
        break;
    case 3: {
        const int32_t whole = MulClamped(old, TruncToInt64(d));
        out = (whole == 2000000000 || whole == -2000000000) ? whole : TruncClamped(old * d);
        break;
    }
    case 4:
        out = TruncClamped(old / (d == 0.0 ? 1.0 : d));
        break;
    case 5: {
        int64_t divisor = TruncToInt64(d);
        if (divisor == 0) divisor = 1;
        out = ClampVariableValue(divisor == -1 ? 0 : old % divisor);
        break;
    }
    case 6:
        out = old >= d ? old : TruncClamped(d);
        break;
    case 7:
        out = old <= d ? old : TruncClamped(d);
        break;
    case 8:
        out = d >= 0 ? TruncClamped(d) : -TruncClamped(d);
        break;
    case 9:
        out = Angle(a, b);
        return true;
    case 10:
        out = SineThousandths(d, false);
        break;
    case 11:
        out = SineThousandths(d, true);
        break;
    default:
        return false;
    }
    out = ClampLiteralValue(clamp6, out);
    return true;
}

// The "CDataBase" cell that the variables of A5 (type), A6 (data) and A7 (item) name.
int32_t CDataBaseCellId(Interpreter& interpreter, const EventCommand& command) {
    const int32_t type = interpreter.ReadIntVariable(CommandArg(command, 5));
    const int32_t data = interpreter.ReadIntVariable(CommandArg(command, 6));
    const int32_t item = interpreter.ReadIntVariable(CommandArg(command, 7));
    return WrapAdd(kCDataBaseTarget, WrapAdd(WrapMul(type, 1000000), WrapAdd(WrapMul(data, 100), item)));
}

void ReportWithLocation(const char* key, int32_t value) {
    ReportError(FormatWithInt(Translate(key), value), FormatErrorLocation(), "");
}

} // namespace

bool Interpreter::VariableOperationFastForm() {
    const EventCommand& command = *currentCommand;
    const int32_t form = command.jumpData()[0];
    int32_t* target = OperandCell(command, 0);
    const int32_t* x = OperandCell(command, 1);
    const int32_t* y = form == 1 ? OperandCell(command, 2) : x;
    if (!target || !x || !y) return false;
    const int32_t assign = command.jumpData().size() > 1 ? command.jumpData()[1] : 0;
    const int32_t calc = command.jumpData().size() > 2 ? command.jumpData()[2] : 0;
    if (form == 1)
        FastAssignment(*target, FastCalculation(*x, *y, calc), *x, *y, assign);
    else
        FastAssignment(*target, *x, *x, 0, assign);
    return true;
}

namespace {

// The general path's result of a decoded command from old, a and b: the refresh request, then the value
// to store; false when nothing is stored.
[[gnu::always_inline]] inline bool DecodedResult(const PlainStepCache& plain, link::EventWorld* world, int32_t old,
                                                 int32_t a, int32_t b, int32_t& result) {
    const uint32_t flags = static_cast<uint32_t>(plain.number);
    if (world) world->RequestEventRefresh();
    const int32_t assign = static_cast<int32_t>((flags >> 8) & 15);
    const int32_t calc = static_cast<int32_t>((flags >> 12) & 15);
    return (flags & 2) ? RealResult(old, a, b, calc, assign, flags & 1, result)
                       : IntegerResult(old, a, b, calc, assign, flags & 1, result);
}

} // namespace

// Operand k of a decoded command (see plain_form::OperandKind), read as the variable access reads it.
int32_t Interpreter::ReadDecodedOperand(const EventCommand& command, size_t k) {
    const PlainStepCache& plain = command.plain;
    const int32_t id = CommandArg(command, k + 1);
    switch (plain_form::OperandKind(plain.slowOperands, k)) {
    case plain_form::kCellOperand:
        return *plain.cells[k];
    case plain_form::kIntegerAccess:
        return ReadIntVariable(id);
    case plain_form::kRandomRead:
        return static_cast<int32_t>(static_cast<uint32_t>(NextRandom(RandomStep, 0)) %
                                    (static_cast<uint32_t>(id - kRandomBase) + 1u));
    case plain_form::kStringVariableText: {
        const std::string* text = StoredString(id);
        return text ? TextToInt(*text) : 0; // a string variable beyond the list reads as an empty text
    }
    default: {
        const std::string* text = StoredString(id);
        return TextToInt(text ? *text : ReadStringVariable(id, 0));
    }
    }
}

// The general path of a decoded command whose target is a cell and whose operands never report (see
// DecodePlainStep): old, a and b read in that order as the variable access reads them, the refresh
// request, the same result stored.
void Interpreter::RunPlainVariableOperation(const EventCommand& command, link::EventWorld* world) {
    const PlainStepCache& plain = command.plain;
    int32_t& target = *plain.cells[0];
    const int32_t old = target;
    int32_t a, b;
    if (plain.slowOperands == 0) [[likely]] {
        a = *plain.cells[1];
        b = *plain.cells[2];
    } else {
        // Random numbers and texts read as numbers; the other operand is most often a cell.
        const uint8_t kinds = plain.slowOperands;
        a = plain_form::OperandKind(kinds, 1) == plain_form::kCellOperand ? *plain.cells[1]
                                                                          : ReadDecodedOperand(command, 1);
        b = plain_form::OperandKind(kinds, 2) == plain_form::kCellOperand ? *plain.cells[2]
                                                                          : ReadDecodedOperand(command, 2);
    }
    int32_t result;
    if (DecodedResult(plain, world, old, a, b, result)) target = result;
}

// The same with some of them read through the variable access, which may report, and may move the
// storage (a read beyond a "CDataBase" type's data grows it): once it has, the storage cells decoded are
// read and written through the access as well.
void Interpreter::RunDecodedVariableOperation(const EventCommand& command, link::EventWorld* world) {
    const PlainStepCache& plain = command.plain;
    const auto read = [&](size_t k) {
        const int32_t* cell = plain.cells[k];
        if (cell && plain.at != StorageGeneration::Latest() && !IsOwnArgument(command, cell))
            return ReadIntVariable(CommandArg(command, k + 1));
        return ReadDecodedOperand(command, k);
    };
    const int32_t old = read(0);
    const int32_t a = read(1);
    const int32_t b = read(2);
    int32_t result;
    if (!DecodedResult(plain, world, old, a, b, result)) return;
    if (plain.cells[0] && plain.at == StorageGeneration::Latest())
        *plain.cells[0] = result;
    else
        WriteIntVariable(CommandArg(command, 1), result);
}

void Interpreter::VariableOperationStringTarget(int32_t target, int32_t i) {
    const EventCommand& command = *currentCommand;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    if (flags & 0x10) target = ReadIntVariable(WrapAdd(CommandArg(command, 1), i));
    const int32_t assign = static_cast<int32_t>((flags >> 8) & 15);
    const int32_t calc = static_cast<int32_t>((flags >> 12) & 15);
    std::string s1;
    if (assign == 1) s1 = ReadStringVariable(target, 0);
    int32_t a = CommandArg(command, 2), b = CommandArg(command, 3);
    if (flags & 0x20) a = ReadIntVariable(a);
    if (flags & 0x40) b = ReadIntVariable(b);
    if (a != 0 && (CurrentRuntime().variableStore.IsIntegerId(a) || (flags & 4))) {
        ReportError(Translate(kMsgVariableOpStringTarget), Translate(kMsgVariableOpStoreAdvice), FormatErrorLocation());
        return;
    }
    // The source is read in place where that is safe: a string variable, written to a target that cannot
    // move the string variables (one that exists, or none of them).
    const bool targetMayMoveStrings =
        target >= kStringVariableBase && target < kStringVariableEnd && !StoredString(target);
    static const std::string kEmpty;
    const std::string* s2 = &kEmpty;
    std::string read;
    if (calc == 0 && b != 0) {
        const std::string* stored = targetMayMoveStrings ? nullptr : StoredString(b);
        if (!stored) {
            read = ReadStringVariable(b, 0);
            stored = &read;
        }
        if (*stored != kErrorText) s2 = stored;
    }
    std::string expanded;
    if (MayHoldTextCode(*s2)) { // a text without codes reads the same expanded
        expanded = ExpandText(*s2);
        s2 = &expanded;
    }
    if (s1.empty())
        WriteStringVariable(target, *s2);
    else
        WriteStringVariable(target, s1 + *s2);
}

// False when an error ended the command.
bool Interpreter::VariableOperationIntegerTarget(int32_t target, int32_t i) {
    Runtime& runtime = CurrentRuntime();
    VariableStore& store = runtime.variableStore;
    const EventCommand& command = *currentCommand;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    const int32_t a1 = CommandArg(command, 1);
    // The cell's three variables are read again here.
    const int32_t oldId = a1 == kCDataBaseTarget ? CDataBaseCellId(*this, command) : WrapAdd(a1, i);
    int32_t old = ReadIntVariable(oldId);
    auto operand = [&](int32_t id, bool literal) {
        if (literal || id < 1000000) return id; // an id below 1000000 reads as itself
        if (store.IsIntegerId(id)) return ReadIntVariable(id);
        const std::string* text = StoredString(id);
        return TextToInt(text ? *text : ReadStringVariable(id, 0));
    };
    int32_t a = operand(CommandArg(command, 2), flags & 4);
    int32_t b = operand(CommandArg(command, 3), flags & 8);
    if (flags & 0x20) {
        if (a < 1000000) {
            ReportWithLocation(kMsgVariableOpRight1Literal, a);
            return false;
        }
        a = operand(a, false);
    }
    if (flags & 0x40) {
        if (b < 1000000) {
            ReportWithLocation(kMsgVariableOpRight2Literal, b);
            return false;
        }
        b = operand(b, false);
    }
    if (flags & 0x10) {
        if (old < 1000000) {
            ReportWithLocation(kMsgVariableOpStoreLiteral, old);
            return false;
        }
        target = old;
        old = ReadIntVariable(target);
    }
    if (runtime.links.eventWorld) runtime.links.eventWorld->RequestEventRefresh();
    const int32_t assign = static_cast<int32_t>((flags >> 8) & 15);
    const int32_t calc = static_cast<int32_t>((flags >> 12) & 15);
    int32_t result = 0;
    const bool stored = (flags & 2) ? RealResult(old, a, b, calc, assign, flags & 1, result)
                                    : IntegerResult(old, a, b, calc, assign, flags & 1, result);
    if (stored) WriteIntVariable(target, result);
    return true;
}

bool Interpreter::CommandVariableOperation() {
    const EventCommand& command = *currentCommand;
    if (!command.jumpData().empty() && (command.jumpData()[0] == 1 || command.jumpData()[0] == 2) &&
        VariableOperationFastForm())
        return true;
    VariableStore& store = CurrentRuntime().variableStore;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    const int32_t a1 = CommandArg(command, 1);
    const int32_t count = (flags & 0x10000) && CommandArg(command, 5) >= 0 ? CommandArg(command, 5) : 0;
    for (int64_t i = 0; i <= count; ++i) {
        const int32_t pass = static_cast<int32_t>(i);
        int32_t target = WrapAdd(a1, pass);
        if (a1 == kCDataBaseTarget) target = CDataBaseCellId(*this, command);
        if (flags & 0x10) target = ReadIntVariable(target);
        if (!store.IsIntegerId(target)) {
            if (count != 0) continue;
            VariableOperationStringTarget(target, pass);
            return true;
        }
        if (!VariableOperationIntegerTarget(target, pass)) return true;
    }
    return true;
}

} // namespace tarn
