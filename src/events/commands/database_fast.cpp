// The pre-compiled database operation: one integer cell of a database written or read by number.
#include <algorithm>
#include <cstdint>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/command_database.h"
#include "events/interpreter.h"

namespace tarn {

namespace {

constexpr int32_t kFastDatabaseWrite = 250100;

// Operator `op` of the fast form on `value`: wraps at 32 bits; `/=` by 0 keeps the value and `%=` by 0
// gives 1, where the handler's form divides by 1; operators 8 to 15 change nothing.
int32_t ApplyOperator(int32_t value, int32_t operand, int32_t op) {
    switch (op) {
    case 0:
        return operand;
    case 1:
        return WrapAdd(value, operand);
    case 2:
        return WrapSub(value, operand);
    case 3:
        return WrapMul(value, operand);
    case 4:
        return operand == 0 ? value : WrapDiv(value, operand);
    case 5:
        return operand == 0 ? 1 : WrapMod(value, operand);
    case 6:
        return std::max(value, operand);
    case 7:
        return std::min(value, operand);
    default:
        return value;
    }
}

// The integer at `slot` of data `data` of type `type`, or null when the database does not hold it.
int32_t* IntegerSlot(Database& database, int32_t type, int32_t data, int32_t slot) {
    if (static_cast<uint32_t>(type) >= database.types.size()) return nullptr;
    std::vector<DatabaseRecord>& records = database.types[static_cast<uint32_t>(type)].records;
    if (static_cast<uint32_t>(data) >= records.size()) return nullptr;
    std::vector<int32_t>& ints = records[static_cast<uint32_t>(data)].ints;
    return static_cast<uint32_t>(slot) < ints.size() ? &ints[static_cast<uint32_t>(slot)] : nullptr;
}

} // namespace

// Jump data: J1 the item's integer slot, J2 the operator, J3 the direction, J4 the data was known to
// exist. Operands: P0 the database's number, P1 the data number, P2 the operand, P3 the item's default.
// The type is the command's own literal A1.
bool Interpreter::RunFastDatabaseOperation(const EventCommand& command) {
    if (command.jumpData.size() < 5 || command.resolvedOperands.size() < 4) return true;
    const int32_t* dataCell = OperandCell(command, 1);
    int32_t* operandCell = OperandCell(command, 2);
    if (!dataCell || !operandCell) return true;
    const int32_t data = *dataCell;
    if (data < 0) {
        ReportError(Translate(kMsgDbDataNumberNegative), FormatErrorLocation(), "");
        return true;
    }
    Database* database = DatabaseByCommandNumber(command.resolvedOperands[0].index);
    if (!database) return true;
    const int32_t type = CommandArg(command, 1);
    const int32_t slot = command.jumpData[1];
    const int32_t op = command.jumpData[2];
    // The count is tested even when the data was known to exist (J4): a type replaced since the
    // compile may have fewer data, and the cell must never be read beyond its record.
    const bool exists = data < database->GetDataCount(type);
    if (command.code() == kFastDatabaseWrite) {
        const int32_t operand = *operandCell; // read before the type grows
        if (!exists) database->SetDataCount(type, WrapAdd(data, 1));
        if (int32_t* cell = IntegerSlot(*database, type, data, slot)) *cell = ApplyOperator(*cell, operand, op);
        return true;
    }
    const int32_t* cell = exists ? IntegerSlot(*database, type, data, slot) : nullptr;
    const int32_t source = cell ? *cell : command.resolvedOperands[3].index;
    // A literal operand names no variable: the result is kept nowhere.
    if (command.resolvedOperands[2].kind == ResolvedOperand::Kind::OwnArgument) return true;
    *operandCell = ApplyOperator(*operandCell, source, op);
    return true;
}

} // namespace tarn
