// DatabaseToJson: the database dump of tarn-dump.
#include "support/database_dump.h"

#include "platform/text/code_page.h"
#include "support/json_text.h"

namespace tarn::test {

namespace {

void AppendJsonText(std::string& out, std::string_view gameText) {
    // Game text is converted from the game's code page to UTF-8 first, then JSON-quoted and
    // escaped.
    out += JsonString(GameTextToUtf8(gameText));
}

} // namespace

std::string DatabaseToJson(const Database& database) {
    // Each type starts on its own line and each data record on its own indented line, while items
    // stay inline. A comma goes before every element but the first.
    std::string out = "{\"types\": [";
    for (int32_t type = 0; type < database.GetTypeCount(); ++type) {
        const DatabaseType& block = database.types[static_cast<size_t>(type)];
        out += type ? ",\n  {\"name\": " : "\n  {\"name\": ";
        AppendJsonText(out, database.GetTypeName(type));
        out += ", \"nameMode\": " + std::to_string(block.nameMode);
        out += ", \"layoutMarker\": " + std::to_string(block.layoutMarker) + ", \"items\": [";
        for (int32_t item = 0; item < database.GetItemCount(type); ++item) {
            out += item ? ", {\"name\": " : "{\"name\": ";
            AppendJsonText(out, database.GetItemName(type, item));
            // The code comes straight from the type block, while the default goes through
            // GetItemDefault.
            out += ", \"code\": " + std::to_string(block.itemCodes[static_cast<size_t>(item)]);
            out += ", \"default\": " + std::to_string(database.GetItemDefault(type, item)) + "}";
        }
        out += "], \"data\": [";
        // Records are counted from the block itself, but cells per record follow GetItemCount, so
        // every record prints one cell per item.
        for (int32_t data = 0; data < static_cast<int32_t>(block.records.size()); ++data) {
            out += data ? ",\n    {\"name\": " : "\n    {\"name\": ";
            AppendJsonText(out, database.GetDataName(type, data));
            out += ", \"cells\": [";
            for (int32_t item = 0; item < database.GetItemCount(type); ++item) {
                if (item) out += ", ";
                // Each cell is printed by its item's kind: an integer as a number, a string as
                // quoted text, and any other kind as null.
                const int32_t kind = database.GetItemKind(type, item);
                if (kind == kItemKindInt)
                    out += std::to_string(database.ReadInt(type, data, item));
                else if (kind == kItemKindString)
                    AppendJsonText(out, database.ReadString(type, data, item));
                else
                    out += "null";
            }
            out += "]}";
        }
        out += "]}";
    }
    // With no types the result is "{\"types\": [\n]}\n".
    out += "\n]}\n";
    return out;
}

} // namespace tarn::test
