// JSON form of a database, shared by the game builder (JSON to database files) and tarn-dump (database to JSON).
#pragma once

#include "data/database.h"
#include "json.h"
#include "platform/text/code_page.h"
#include "support/database_writer.h"

namespace tarn::test {

// {"types": [{"name", "note", "nameMode", "layoutMarker",
//   "items": [{"name", "code", "default", "settingText", "texts", "numbers"}], "settingBytes",
//   "data": [{"name", "cells": [...]}]}]}
// One definition per type. Integer cells are numbers, string cells game text (see GameTextToJson),
// cells of items of other kinds null. On reading, an item may give "kind": "int" or "string" instead of
// its "code" (the next slot of that kind), cells may be left out (zero and empty), and everything else
// keeps the constructed defaults.
Database DatabaseFromJson(const Json& json, CodePage codePage);
Json DatabaseToJson(const Database& database, CodePage codePage);

// The file options of a database in the builder's JSON: "version" (192 or 193, default 193) and
// "layout" ("count", "marker" or "mode", default "mode"; a type's own "layout" wins). The head's
// options ("scrambled", "seeds", "fillerSeed") are the builder's, as for every data file.
DatabaseFileOptions DatabaseFileOptionsFromJson(const Json& json);

} // namespace tarn::test
