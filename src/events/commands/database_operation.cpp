// The database operation command in its general form: cells by number or name, counts, names, initialisation.
#include <cstdint>
#include <string>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/command_database.h"
#include "events/commands/database_command_names.h"
#include "events/database_codes.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Equals CellBase(0). Writes always use this base.
constexpr int32_t kVariableCellBase = 1100000000;
// The raw data and item arguments are compared with these markers before being read as variables:
// -2 asks for initialisation, -3 for a name, -1 for a count.
constexpr int32_t kInitialise = -2;
constexpr int32_t kNameRequest = -3;
constexpr int32_t kCountRequest = -1;

// The base of the cell ids of the database that the command's database field names.
int32_t CellBase(int32_t database) {
    // Database 0 maps to base 1100000000 and 1 to 1300000000. Every other value, 2 included, maps
    // to 1000000000.
    return database == 0 ? 1100000000 : database == 1 ? 1300000000 : 1000000000;
}

// Operator `op` of the general form on an integer; false for operators 8 to 15, which change nothing.
// A zero divisor counts as 1, so `/=` 0 keeps the value and `%=` 0 gives 0.
bool ApplyIntOperator(int32_t& value, int32_t operand, int32_t op) {
    switch (op) {
    case 0:
        value = operand;
        return true;
    case 1:
        value = WrapAdd(value, operand);
        return true;
    case 2:
        value = WrapSub(value, operand);
        return true;
    case 3:
        value = WrapMul(value, operand);
        return true;
    case 4:
        value = WrapDiv(value, operand == 0 ? 1 : operand);
        return true;
    case 5:
        value = WrapMod(value, operand == 0 ? 1 : operand);
        return true;
    case 6:
        value = value > operand ? value : operand;
        return true;
    case 7:
        value = value < operand ? value : operand;
        return true;
    default:
        return false;
    }
}

} // namespace

// The cell id of type/data/item of the database at `base`; numbers checked by CellNumbersInRange, so the
// sum stays inside the database's own range.
static int32_t CellId(int32_t base, int32_t type, int32_t data, int32_t item) {
    // The sum is done in 64 bits. For example, base 1100000000 with type 2, data 35, item 7 gives
    // 1102003507. The largest sum, 1300000000 + 99999999, still fits in 32 bits.
    return static_cast<int32_t>(int64_t{base} + int64_t{type} * 1000000 + int64_t{data} * 100 + item);
}

void Interpreter::ApplyStringOperator(int32_t target, const std::string& text, int32_t op) {
    // Only operator 0 (replace) and operator 1 (append) act on text. Every other operator leaves
    // the string untouched.
    if (op == 0)
        WriteStringVariable(target, text);
    else if (op == 1)
        WriteStringVariable(target, ReadStringVariable(target) + text);
}

void Interpreter::ApplyIntOperatorTo(int32_t target, int32_t operand, int32_t op) {
    int32_t value = ReadIntVariable(target);
    // The variable is written only when the operator is known, so operators 8 to 15 cause no write
    // at all.
    if (ApplyIntOperator(value, operand, op)) WriteIntVariable(target, value);
}

bool Interpreter::CommandDatabaseOperation() {
    const EventCommand& command = *currentCommand;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    // The flags hold four nibbles: mode in bits 0 to 3, operator in 4 to 7, database in 8 to 11,
    // and direction in 12 to 15.
    const int32_t mode = static_cast<int32_t>(flags & 15);
    const int32_t op = static_cast<int32_t>((flags >> 4) & 15);
    const int32_t database = static_cast<int32_t>((flags >> 8) & 15);
    const int32_t direction = static_cast<int32_t>((flags >> 12) & 15);
    // The raw arguments are kept because the -1, -2 and -3 markers must be seen before variable
    // reading changes them.
    const int32_t rawData = CommandArg(command, 2), rawItem = CommandArg(command, 3);
    const int32_t readType = ReadIntVariable(CommandArg(command, 1));
    const int32_t readData = ReadIntVariable(rawData);
    const int32_t readItem = ReadIntVariable(rawItem);
    DatabaseNumbers numbers{readType, readData, readItem};
    // Names are resolved before the direction is chosen, so a missing name ends a write and a read
    // alike.
    if (!ResolveCommandNames(command, database, true, numbers)) return true;
    VariableStore& store = CurrentRuntime().variableStore;

    if (direction == 0) {
        // A data marker of -2 resets the whole type. An item marker of -2 alone resets only data
        // readData.
        if (rawData == kInitialise || rawItem == kInitialise) {
            InitialiseVariableDatabase(ReadIntVariable(CommandArg(command, 1)), rawData == kInitialise, readData);
            return true;
        }
        // These reports carry the negative number as their detail, because this is the write path.
        if (!NumbersNotNegative(numbers, true) || !CellNumbersInRange(numbers.type, numbers.data, numbers.item))
            return true;
        // Always the variable database, whatever the database field says.
        const int32_t cell = CellId(kVariableCellBase, numbers.type, numbers.data, numbers.item);
        // Whether the cell holds an integer or a string decides which operand kind is accepted. A
        // mismatch is reported, and nothing is written.
        const bool integerCell = store.IsIntegerId(cell);
        // Mode 0 names the operand variable directly, mode 1 through the variable it holds, and
        // mode 2 takes the text of string 0. Any other mode writes nothing.
        const int32_t operandId = CommandArg(command, 5);
        if (mode == 0) {
            if (integerCell) {
                if (!store.IsIntegerId(operandId)) {
                    ReportError(Translate(kMsgDbWriteError1), FormatErrorLocation(), "");
                    return true;
                }
                ApplyIntOperatorTo(cell, ReadIntVariable(operandId), op);
            } else {
                if (store.IsIntegerId(operandId)) {
                    ReportError(Translate(kMsgDbWriteError2), FormatErrorLocation(), IntToText(cell));
                    return true;
                }
                ApplyStringOperator(cell, ReadStringVariable(operandId), op);
            }
        } else if (mode == 1) {
            const int32_t id = ReadIntVariable(operandId);
            if (integerCell) {
                if (!store.IsIntegerId(id)) {
                    ReportError(Translate(kMsgDbWriteError35), FormatWithInt(Translate(kMsgSubstituteTarget), cell),
                                FormatErrorLocation());
                    return true;
                }
                ApplyIntOperatorTo(cell, ReadIntVariable(id), op);
            } else {
                if (store.IsIntegerId(id)) {
                    ReportError(Translate(kMsgDbWriteError4), FormatErrorLocation(), "");
                    return true;
                }
                ApplyStringOperator(cell, ReadStringVariable(id), op);
            }
        } else if (mode == 2) {
            // Literal text can only go into a string cell.
            if (integerCell) {
                ReportError(Translate(kMsgDbWriteError5), FormatErrorLocation(), "");
                return true;
            }
            const std::string text = command.stringArgs.empty() ? std::string() : ExpandText(command.stringArgs[0]);
            ApplyStringOperator(cell, text, op);
        }
        return true;
    }
    // Directions above 1 do nothing.
    if (direction != 1) return true;

    const Database* source = DatabaseByCommandNumber(database);
    // Left to us: a database field that names no database reads nothing.
    if (!source) return true;
    // As on the write path, mode 1 reads the target's id from the variable the argument names.
    const int32_t target = mode == 1 ? ReadIntVariable(CommandArg(command, 5)) : CommandArg(command, 5);
    const bool nameBits[3] = {(flags & kDatabaseTypeByName) != 0, (flags & kDatabaseDataByName) != 0,
                              (flags & kDatabaseItemByName) != 0};
    // The names and numbers of a type, a data or an item: `which` 0, 1 or 2.
    auto readName = [&](int which, const char* error, std::string name, int32_t number) {
        if (!nameBits[which] || command.stringArgs.size() < 4) {
            if (store.IsIntegerId(target)) {
                ReportError(FormatWithInt(Translate(error), target), FormatErrorLocation(), "");
                return;
            }
            ApplyStringOperator(target, ExpandText(name), op);
            return;
        }
        if (!store.IsIntegerId(target)) {
            ReportError(Translate(kMsgDbWriteError35), FormatErrorLocation(), "");
            return;
        }
        ApplyIntOperatorTo(target, number, op);
    };
    // The case where both are -3 must be tested first, because otherwise the item test alone would
    // catch it. Both -3 reads the type name, item -3 the data name, and data -3 the item name.
    if (rawData == kNameRequest && rawItem == kNameRequest) {
        readName(0, kMsgDbReadError7TypeName, source->GetTypeName(readType), numbers.type);
    } else if (rawItem == kNameRequest) {
        readName(1, kMsgDbReadError7DataName, source->GetDataName(readType, readData, 0), numbers.data);
    } else if (rawData == kNameRequest) {
        readName(2, kMsgDbReadError7ItemName, RewriteItemNumberCodes(source->GetItemName(readType, readItem), readItem),
                 numbers.item);
    } else if (rawData == kCountRequest || rawItem == kCountRequest) {
        int32_t count = 0;
        // An item marker of -1 counts items. Otherwise the data marker asks for the data count.
        if (rawItem == kCountRequest) {
            count = source->GetItemCount(readType);
        } else {
            count = source->GetDataCount(readType);
            // The loader adds ten spare entries to the sound lists.
            if (database == 1 && readType >= 1 && readType <= 3) count = WrapSub(count, 10);
        }
        // A count of -1 is taken as the type not existing.
        if (count == -1) {
            const char* name = database == 0 ? kMsgChangeableDbType : database == 1 ? kMsgSystemDbType : kMsgUserDbType;
            ReportError(Translate(kMsgDbReadTypeMissing), FormatWithInt(Translate(name), readType),
                        FormatErrorLocation());
            return true;
        }
        ApplyIntOperatorTo(target, count, op);
    } else {
        // On this read path the negative reports carry the location second, not the number.
        if (!NumbersNotNegative(numbers, false) || !CellNumbersInRange(numbers.type, numbers.data, numbers.item))
            return true;
        // Unlike the write path, a read uses the base of the database that the database field
        // names.
        const int32_t cell = CellId(CellBase(database), numbers.type, numbers.data, numbers.item);
        if (store.IsIntegerId(cell)) {
            if (!store.IsIntegerId(target)) {
                ReportError(Translate(kMsgDbReadError6),
                            FormatText(Translate(kMsgSubstituteTargetSource), target, cell), FormatErrorLocation());
                return true;
            }
            ApplyIntOperatorTo(target, ReadIntVariable(cell), op);
        } else {
            if (store.IsIntegerId(target)) {
                ReportError(FormatText(Translate(kMsgDbReadError7), cell, target), FormatErrorLocation(), "");
                return true;
            }
            // Text read from a cell is expanded before it is applied, so codes stored in the
            // database are resolved at read time.
            ApplyStringOperator(target, ExpandText(ReadStringVariable(cell)), op);
        }
    }
    return true;
}

} // namespace tarn
