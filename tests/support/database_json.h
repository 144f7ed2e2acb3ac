// The game builder's databases: "SysDataBase", "DataBase" and "CDataBase" from their JSON description.
#pragma once

#include <string>

#include "platform/text/code_page.h"
#include "support/game_builder.h"
#include "support/json.h"

namespace tarn::test {

// `databases` is {"SysDataBase": [TYPE, ...], "DataBase": [...], "CDataBase": [...]}; a TYPE is
// {"name": "...", "items": [item codes], "dataCount": N, "ints": [[data, item, value], ...],
//  "strings": [[data, item, "text"], ...]}. Each database present is written as its ".dat" and
// ".project" under `basicData`.
void AddDatabaseFiles(GameFiles& files, const Json& databases, const std::string& basicData, CodePage codePage);

} // namespace tarn::test
