// Resetting a data to its defaults, and the CSV writer and reader of a run of data of one type.
#include "data/database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/game_folder.h"
#include "platform/files/replacing_write.h"

namespace tarn {

namespace {

// Begins a control sequence; the parser takes all ControlSequenceLength bytes as one unit, so the
// commas, quotes or newlines inside it never split a field or a line.
constexpr char kControlSequenceStart = 0x01;

// The kinds of the first kCsvMaxItems items of a type (none for a missing type).
std::vector<int32_t> CsvItemKinds(const Database& database, int32_t type) {
    // GetItemCount gives 0 for a missing type, so the list comes back empty and both the writer
    // and the reader then handle no items.
    std::vector<int32_t> kinds;
    const int32_t count = std::min(database.GetItemCount(type), kCsvMaxItems);
    for (int32_t item = 0; item < count; ++item)
        kinds.push_back(database.GetItemKind(type, item));
    return kinds;
}

// AfterQuote means the closing quote has been seen and the field already stored; every byte up to
// the next comma or newline is ignored.
enum class CsvState { FieldStart, InQuotes, Unquoted, AfterQuote };

} // namespace

// Integers are zeroed and texts emptied first; defaults then go only to integer items whose index
// is below the record's slot total, the item-code count and the definition's default count.
// Example: 3 ints, 2 texts, 5 codes, 4 defaults gives items 0 to 3, and only those of kind 1 are
// written.
void Database::InitializeData(int32_t type, int32_t data) {
    if (type >= 0 && type < GetTypeCount() && data >= 0 &&
        static_cast<size_t>(data) < types[static_cast<size_t>(type)].records.size()) {
        DatabaseRecord& record = types[static_cast<size_t>(type)].records[static_cast<size_t>(data)];
        std::fill(record.ints.begin(), record.ints.end(), 0);
        for (size_t text = 0; text < record.strings.size(); ++text)
            record.strings.Set(text, {});
        const std::vector<int32_t>& codes = types[static_cast<size_t>(type)].itemCodes;
        const size_t itemLimit = std::min(record.ints.size() + record.strings.size(), codes.size());
        const size_t defaultCount = static_cast<size_t>(type) < definitions.size()
                                        ? definitions[static_cast<size_t>(type)].itemDefaults.size()
                                        : 0;
        for (size_t item = 0; item < itemLimit && item < defaultCount; ++item)
            if (codes[item] / 1000 == kItemKindInt)
                WriteInt(type, data, static_cast<int32_t>(item), GetItemDefault(type, static_cast<int32_t>(item)));
        return;
    }
    // The two checks are separate, so a call with both a missing type and a negative data shows
    // two messages.
    if (type >= GetTypeCount())
        ReportError(FormatWithInt(Translate(kMsgDbInitTypeMissing), type), FormatErrorLocation(), "");
    if (data < 0) ReportError(FormatWithInt(Translate(kMsgDbInitDataNegative), data), FormatErrorLocation(), "");
}

// Every header name and every value is followed by a comma, so each row ends with one before the
// CRLF. The rows are first to first + count - 1 (first 2, count 3 gives 2, 3, 4); the counter is
// 64-bit so first + count cannot overflow. Reads are range-tested, so a data beyond the type is
// reported and its fallback written.
void Database::BuildCsvText(std::string& out, int32_t type, int32_t first, int32_t count) const {
    const std::vector<int32_t> kinds = CsvItemKinds(*this, type);
    for (size_t item = 0; item < kinds.size(); ++item) {
        out += '"';
        out += GetItemName(type, static_cast<int32_t>(item));
        out += "\",";
    }
    out += "\r\n";
    for (int64_t data = first; data < static_cast<int64_t>(first) + count; ++data) {
        for (size_t item = 0; item < kinds.size(); ++item) {
            if (kinds[item] == kItemKindInt) {
                out += IntToText(ReadInt(type, static_cast<int32_t>(data), static_cast<int32_t>(item)));
                out += ',';
            } else if (kinds[item] == kItemKindString) {
                out += '"';
                out += ReadString(type, static_cast<int32_t>(data), static_cast<int32_t>(item));
                out += "\",";
            }
        }
        out += "\r\n";
    }
}

bool Database::ExportCsv(std::string_view path, int32_t type, int32_t first, int32_t count,
                         std::string* reasonToSay) const {
    // The text is built before the path is resolved, so a refused path still runs every read and
    // any out-of-range report.
    std::string text;
    BuildCsvText(text, type, first, count);
    if (reasonToSay) reasonToSay->clear();
    // A path the game chose: confined to the game folder, refused like any file that cannot be created.
    const WritePlace target = GameFolderResolver().PlaceForWriting(path);
    if (!target) {
        // A path left unresolved, or refused for its own text, leaves the reason empty, as does
        // any plain failure to create the file.
        if (reasonToSay && target.refusal != PathRefusal::Unresolved && !RefusedByItsText(target.refusal))
            *reasonToSay = target.Reason();
        return false;
    }
    int failure = 0;
    const FileWriteResult written =
        WriteFileReplacing(target, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &failure);
    if (reasonToSay && (written == FileWriteResult::DiskFull || failure == kNotPlainFileError))
        *reasonToSay = FileFailureReason(failure);
    return written == FileWriteResult::Written;
}

// A file that cannot be loaded is reported and counts as 0 lines; otherwise the whole image is
// handed to ParseCsv.
int32_t Database::ImportCsv(std::string_view path, int32_t type, int32_t first, int32_t limit, bool store) {
    DataFileBuffer cursor;
    // Read as every game file is: a path that leaves the game folder names no file.
    if (!LoadDataFile(path, cursor)) {
        ReportError(Translate(kMsgReadError), FormatText(Translate(kMsgDataFileMissing), std::string(path).c_str()),
                    FormatErrorLocation());
        return 0;
    }
    return ParseCsv(std::string_view(reinterpret_cast<const char*>(cursor.Data()), cursor.Size()), type, first, limit,
                    store);
}

int32_t Database::ParseCsv(std::string_view text, int32_t type, int32_t first, int32_t limit, bool store) {
    // Everything from the first zero byte on is ignored.
    text = text.substr(0, text.find('\0'));
    const std::vector<int32_t> kinds = CsvItemKinds(*this, type);
    const size_t headerEnd = text.find('\n');
    // Text with no newline counts as 1 line and stores nothing.
    if (headerEnd == std::string_view::npos) return 1; // the header counts as an unfinished line

    int32_t lines = 0; // data lines ended so far; the current data number is first + lines
    size_t field = 0;
    std::string value;
    CsvState state = CsvState::FieldStart;

    // Writes go through the range-tested raw writes, so a line beyond the type's records stores nothing.
    auto storeField = [&] {
        // Fields past the CSV item count, or of neither kind, are dropped; atoi turns a
        // non-numeric integer field into 0.
        if (store && field < kinds.size()) {
            const int32_t data = static_cast<int32_t>(static_cast<int64_t>(first) + lines);
            if (kinds[field] == kItemKindInt)
                WriteInt(type, data, static_cast<int32_t>(field), std::atoi(value.c_str()));
            else if (kinds[field] == kItemKindString)
                WriteString(type, data, static_cast<int32_t>(field), value);
        }
        value.clear();
    };

    for (size_t i = headerEnd + 1; i < text.size();) {
        const char byte = text[i];
        // Carriage returns are skipped everywhere, so CRLF and LF lines read alike.
        if (byte == '\r') {
            ++i;
            continue;
        }
        if (byte == kControlSequenceStart) {
            const size_t length = ControlSequenceLength(text, i);
            // After a closing quote a control sequence is skipped like any other byte; at a field
            // start it opens an unquoted field.
            if (store && state != CsvState::AfterQuote) {
                value.append(text.substr(i, length));
                if (state == CsvState::FieldStart) state = CsvState::Unquoted;
            }
            i += length;
            continue;
        }
        ++i;
        switch (state) {
        case CsvState::FieldStart:
        case CsvState::Unquoted:
            if (byte == ',') {
                storeField();
                ++field;
                state = CsvState::FieldStart;
            } else if (byte == '\n') {
                if (state == CsvState::Unquoted) storeField();
                ++lines;
                // A positive limit stops after that many lines: with limit 2 the second newline
                // returns 2 at once; 0 or below reads to the end.
                if (limit > 0 && lines >= limit) return lines;
                field = 0;
                state = CsvState::FieldStart;
            } else if (byte == '"') {
                // Opens a field only at its start; inside an unquoted field the quote is dropped.
                if (state == CsvState::FieldStart) state = CsvState::InQuotes;
            } else if (store) {
                value += byte;
                state = CsvState::Unquoted;
            }
            break;
        case CsvState::InQuotes:
            if (byte == '"') {
                // A doubled quote inside quotes yields one quote and stays in the field.
                if (i < text.size() && text[i] == '"') {
                    if (store) value += '"';
                    ++i;
                } else {
                    storeField();
                    state = CsvState::AfterQuote;
                }
            } else if (store) {
                // A newline inside quotes is stored as CR LF, because the bare CRs were skipped
                // above.
                if (byte == '\n') value += '\r';
                value += byte;
            }
            break;
        case CsvState::AfterQuote:
            if (byte == ',') {
                ++field;
                state = CsvState::FieldStart;
            } else if (byte == '\n') {
                ++lines;
                if (limit > 0 && lines >= limit) return lines;
                field = 0;
                state = CsvState::FieldStart;
            }
            break;
        }
    }
    // An unfinished last line counts; its last field is not stored.
    if (state == CsvState::FieldStart && field == 0) return lines;
    return lines + 1;
}

} // namespace tarn
