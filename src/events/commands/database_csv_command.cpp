// The database CSV command: a run of data of one type written to, or read from, a CSV file in the game folder.
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/command_database.h"
#include "events/commands/database_command_names.h"
#include "events/interpreter.h"
#include "shell/runtime.h"
#include "shell/write_failures.h"

namespace tarn {

namespace {

// The largest data number a read may grow a type to hold, as for the fast database write.
constexpr int64_t kLargestGrowableData = 999999;

} // namespace

bool Interpreter::CommandDatabaseCsv() {
    const EventCommand& command = *currentCommand;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    const int32_t databaseNumber = static_cast<int32_t>((flags >> 8) & 15);
    const int32_t direction = static_cast<int32_t>((flags >> 12) & 15);
    DatabaseNumbers numbers{ReadIntVariable(CommandArg(command, 1)), ReadIntVariable(CommandArg(command, 2)), 0};
    Database* database = DatabaseByCommandNumber(databaseNumber);
    if (databaseNumber > 2) {
        ReportError(Translate(kMsgDbCsvWrongDatabase), FormatErrorLocation(), "");
        return true;
    }
    if (!database) return true;
    if (!ResolveCommandNames(command, databaseNumber, false, numbers)) return true;
    const int32_t type = numbers.type, first = numbers.data;
    if (type < 0) ReportError(Translate(kMsgDbTypeNumberNegative), FormatErrorLocation(), "");
    if (first < 0) ReportError(Translate(kMsgDbDataNumberNegative), FormatErrorLocation(), "");
    // Left to us: the CSV operations need a type of the database, and a read needs data numbers of 0
    // or more; otherwise the command ends here, after the reports.
    if (type < 0 || (direction == 0 && first < 0)) return true;
    if (type >= database->GetTypeCount()) {
        const char* name = databaseNumber == 0   ? kMsgChangeableDbType
                           : databaseNumber == 1 ? kMsgSystemDbType
                                                 : kMsgUserDbType;
        ReportError(Translate(kMsgDbReadTypeMissing), FormatWithInt(Translate(name), type), FormatErrorLocation());
        return true;
    }
    const int32_t count = ReadIntVariable(CommandArg(command, 5));
    if (count <= 0) return true;
    const std::string name = command.stringArgs.empty() ? std::string() : ExpandText(command.stringArgs[0]);
    const int64_t dataCount = database->GetDataCount(type);
    if (direction == 0) {
        const std::string path = StripText(name);
        if (int64_t{first} + count >= dataCount) {
            const int64_t needed = int64_t{first} + database->ImportCsv(path, type, first, count, false);
            if (needed > kLargestGrowableData + 1) {
                ReportError(
                    FormatText(Translate(kMsgStorageValueCannotAssign), static_cast<int32_t>(needed - 1), count),
                    FormatErrorLocation(), "");
                return true;
            }
            if (needed >= dataCount) database->SetDataCount(type, static_cast<int32_t>(needed));
        }
        database->ImportCsv(path, type, first, count, true);
    } else if (direction == 1) {
        const int64_t written = std::min<int64_t>(count, dataCount - first);
        // A failure to create the file is not reported; a name refused for what lies on disk (a link out of the game
        // folder) or for its length, and a write that ran out of room, are said once with that reason.
        std::string reason;
        database->ExportCsv(name, type, first, static_cast<int32_t>(written), &reason);
        if (!reason.empty()) ReportCannotWriteOnce(Translate(kMsgWriteError), name, reason);
    }
    return true;
}

} // namespace tarn
