// Databases of the game builder from JSON.
#include "support/database_json.h"

#include "support/database_writer.h"
#include "support/game_data_json.h"

namespace tarn::test {

namespace {

Database DatabaseFromJson(const Json& types, CodePage codePage) {
    Database database;
    database.types.clear();
    database.definitions.clear();
    for (const Json& type : types.Items()) {
        std::vector<int32_t> codes;
        if (const Json* items = type.Get("items"))
            for (const Json& code : items->Items())
                codes.push_back(static_cast<int32_t>(code.AsInt()));
        const int32_t dataCount = static_cast<int32_t>(type.IntOr("dataCount", 1));
        if (dataCount < 0) throw JsonError("JSON: a database type's \"dataCount\" is not negative");
        database.types.push_back(MakeDatabaseType(codes, dataCount));
        database.definitions.push_back(MakeTypeDefinition(GameTextFromJson(Json(type.StringOr("name", "")), codePage),
                                                          std::vector<std::string>(codes.size()),
                                                          std::vector<std::string>(static_cast<size_t>(dataCount))));
        const int32_t index = static_cast<int32_t>(database.types.size()) - 1;
        if (const Json* ints = type.Get("ints"))
            for (const Json& cell : ints->Items())
                if (cell.size() != 3 ||
                    !database.WriteInt(index, static_cast<int32_t>(cell[0].AsInt()),
                                       static_cast<int32_t>(cell[1].AsInt()), static_cast<int32_t>(cell[2].AsInt())))
                    throw JsonError("JSON: a database int cell is [data, item, value] of an integer item");
        if (const Json* strings = type.Get("strings"))
            for (const Json& cell : strings->Items())
                if (cell.size() != 3 ||
                    !database.WriteString(index, static_cast<int32_t>(cell[0].AsInt()),
                                          static_cast<int32_t>(cell[1].AsInt()), GameTextFromJson(cell[2], codePage)))
                    throw JsonError("JSON: a database string cell is [data, item, text] of a string item");
    }
    return database;
}

} // namespace

void AddDatabaseFiles(GameFiles& files, const Json& databases, const std::string& basicData, CodePage codePage) {
    for (const char* name : {"SysDataBase", "DataBase", "CDataBase"}) {
        const Json* types = databases.Get(name);
        if (!types) continue;
        const Database database = DatabaseFromJson(*types, codePage);
        files[basicData + name + ".dat"] = MakeDatabaseDat(database);
        files[basicData + name + ".project"] = MakeDatabaseProject(database);
    }
}

} // namespace tarn::test
