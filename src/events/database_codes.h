// Database codes in names and descriptions: the item-number marker "\d[n]" and the cell codes "\udb[", "\cdb[",
// "\sdb[".
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"

namespace tarn {

// Replaces every "\d[n]" (up to the first "]" after it) by n + `offset`, n read as atoi reads it; a
// "\d[" with no "]" after it loses its "\d". Each pass removes one marker and inserts only digits, so
// the rewrite ends after as many passes as the text has markers.
std::string RewriteItemNumberCodes(std::string text, int32_t offset);

// `ExpandDatabaseCodes`: the item-number markers with `offset`, then "\udb[t:d]" (a data name) and
// "\udb[t:d:i]" (a cell) of the user, variable ("\cdb[") and system ("\sdb[") databases. A name may
// hold its own code, which would then grow the text once per pass: the expansion stops after a fixed
// number of replacements or when the text passes a size cap, keeping what it has.
std::string ExpandDatabaseCodes(const std::string& text, const Database& user, const Database& system,
                                const Database& variable, int32_t offset);

} // namespace tarn
