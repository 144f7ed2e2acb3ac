// A database as JSON for tarn-dump: types, items, data names and cells.
#pragma once

#include <string>

#include "data/database.h"

namespace tarn::test {

// {"types": [{"name", "nameMode", "layoutMarker", "items": [{"name", "code", "default"}],
//  "data": [{"name", "cells": [...]}]}]}; integer cells as numbers, string cells as UTF-8 strings,
// cells of items of other kinds as null. Game text is converted from the game's code page.
std::string DatabaseToJson(const Database& database);

} // namespace tarn::test
