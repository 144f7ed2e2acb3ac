// The game builder's database files: ".dat" images in each type-block layout and ".project" images, both versions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/database.h"
#include "support/data_file_writer.h"

namespace tarn::test {

// How a type block begins: with its item count; with the marker -1; with a marker of -2 or less and
// the name mode.
enum class TypeBlockLayout { Count, Marker, MarkerAndMode };

void WriteTypeBlock(DataFileBuffer& cursor, const DatabaseType& type, TypeBlockLayout layout);
// The item sections of version 0xC1 are written with every stored entry.
void WriteTypeDefinition(DataFileBuffer& cursor, const DatabaseTypeDefinition& definition, uint8_t version);

struct DatabaseFileOptions {
    uint8_t version = 0xC1;
    int closing = -1;                     // the closing byte; -1 repeats the version byte
    std::vector<TypeBlockLayout> layouts; // per type; a type without an entry uses MarkerAndMode
    HeadOptions head;                     // kind 'M' by default
};

std::vector<uint8_t> MakeDatabaseDat(const Database& database, const DatabaseFileOptions& options = {});
std::vector<uint8_t> MakeDatabaseProject(const Database& database, uint8_t version = 0xC1);
// Writes `base` + ".dat" and `base` + ".project".
void WriteDatabaseFiles(const std::filesystem::path& base, const Database& database,
                        const DatabaseFileOptions& options = {});

// A type with these item codes and `dataCount` records, values sized to the codes (zero and empty).
DatabaseType MakeDatabaseType(std::vector<int32_t> itemCodes, int32_t dataCount, int32_t nameMode = 0);
// A definition with these names and defaults; the item lists sized to the item names.
DatabaseTypeDefinition MakeTypeDefinition(std::string typeName, std::vector<std::string> itemNames,
                                          std::vector<std::string> dataNames, std::vector<int32_t> defaults = {});

} // namespace tarn::test
