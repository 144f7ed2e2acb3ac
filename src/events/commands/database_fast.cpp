// The pre-compiled database operation: one integer cell of a database written or read by number.
#include <cstdint>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/command_codes.h"
#include "events/command_database.h"
#include "events/commands/variable_arithmetic.h"
#include "events/interpreter.h"

namespace tarn {

namespace {

// The largest data number a write may grow a type to hold: the largest that a command can name as a
// literal. A number taken from a variable could otherwise ask for billions of records and end the
// process when memory runs out.
constexpr int32_t kLargestGrowableData = 999999;

// Operator `op` of the fast form on `value`: the variable operation's fast assignments 0 to 7 (32-bit
// wrap, `/=` by 0 keeps the value), except that `%=` by 0 gives 1; operators 8 to 15 change nothing.
int32_t ApplyOperator(int32_t value, int32_t operand, int32_t op) {
    if (op == 5 && operand == 0) return 1;
    if (op >= 0 && op <= 7) FastAssignment(value, operand, 0, 0, op);
    return value;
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
    if (command.jumpData().size() < 5 || command.resolvedOperands().size() < 4) return true;
    const int32_t* dataCell = OperandCell(command, 1);
    int32_t* operandCell = OperandCell(command, 2);
    if (!dataCell || !operandCell) return true;
    const int32_t data = *dataCell;
    if (data < 0) {
        ReportError(Translate(kMsgDbDataNumberNegative), FormatErrorLocation(), "");
        return true;
    }
    Database* database = DatabaseByCommandNumber(command.resolvedOperands()[0].index);
    if (!database) return true;
    const int32_t type = CommandArg(command, 1);
    const int32_t slot = command.jumpData()[1];
    const int32_t op = command.jumpData()[2];
    // The count is tested even when the data was known to exist (J4): a type replaced since the
    // compile may have fewer data, and the cell must never be read beyond its record.
    const bool exists = data < database->GetDataCount(type);
    if (command.code() == command_code::kFastDatabaseOperation) {
        const int32_t operand = *operandCell; // read before the type grows
        if (!exists && data > kLargestGrowableData) {
            ReportError(FormatText(Translate(kMsgStorageValueCannotAssign), data, operand), FormatErrorLocation(), "");
            return true;
        }
        if (!exists) database->SetDataCount(type, WrapAdd(data, 1));
        if (int32_t* cell = IntegerSlot(*database, type, data, slot)) *cell = ApplyOperator(*cell, operand, op);
        return true;
    }
    const int32_t* cell = exists ? IntegerSlot(*database, type, data, slot) : nullptr;
    const int32_t source = cell ? *cell : command.resolvedOperands()[3].index;
    // A literal operand names no variable: the result is kept nowhere.
    if (command.resolvedOperands()[2].kind == ResolvedOperand::Kind::OwnArgument) return true;
    *operandCell = ApplyOperator(*operandCell, source, op);
    return true;
}

} // namespace tarn
