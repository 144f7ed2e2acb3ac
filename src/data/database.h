// The three databases: types of records and items, their definitions, cell access, names, files and CSV.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/kept_storage.h"
#include "data/record_texts.h"

namespace tarn {

enum class PathRefusal; // platform/files/path_resolver.h

// How a pointer to an integer cell stays safe. Holders (the pre-compiler's resolved operands, the
// variable store) keep the pointer from Database::FindIntCell together with the database's storage
// generation, and resolve again whenever the generation they hold differs from the database's.
// Every operation that may move or free cells (growing or shrinking a type, loading, reading type
// blocks, copy-assigning a whole database) takes a fresh generation from one process-wide counter, so
// no two storages ever share a value, not even across copies. Cell reads and writes never change it,
// so ReadInt stays a plain indexed load. We chose this over cells that never move because it keeps
// each record's integers in one contiguous vector, and the rule is local: a mutation that can move a
// cell ends by calling Advance().
class StorageGeneration {
public:
    StorageGeneration() : value_(Next()) {}
    StorageGeneration(const StorageGeneration&) : value_(Next()) {}
    StorageGeneration& operator=(const StorageGeneration&) {
        value_ = Next();
        return *this;
    }
    // The storage is gone: any address taken from it must be resolved again.
    ~StorageGeneration() { Next(); }
    void Advance() { value_ = Next(); }
    uint64_t Value() const { return value_; }

    // The newest value drawn anywhere. A holder that keeps an address together with this value may
    // use the address for as long as the value has not moved: no storage anywhere has moved since.
    static uint64_t Latest() { return counter_; }
    // Tells every holder to resolve again (storage was relinked rather than moved).
    static void Invalidate() { Next(); }

private:
    static uint64_t Next() { return ++counter_; }
    // Main thread only, like the storages it guards.
    static inline uint64_t counter_ = 0;
    uint64_t value_;
};

// One data (record): integer and string values by slot.
struct DatabaseRecord {
    std::vector<int32_t> ints;
    RecordTexts strings = RecordTexts(1);

    // Reads one record from the database block cursor (the save buffer while UseSaveBuffer is set).
    // False when the cursor ran short; the values are then sized but partly zero. The texts go into
    // `textBlock` (see RecordTexts::ReadInto).
    bool Read(int32_t intCount, int32_t stringCount, const RecordTexts::BlockRef& textBlock);
    // Writes `intCount` integers and `stringCount` texts to the block cursor, growing the record first
    // when it holds fewer (new values 0, new texts empty).
    void Write(int32_t intCount, int32_t stringCount);
};

// The values of one type.
struct DatabaseType {
    std::vector<int32_t> itemCodes{2000}; // kind * 1000 + slot; kind 1 integer, kind 2 string
    std::vector<DatabaseRecord> records{DatabaseRecord()};
    int32_t layoutMarker = -2;
    int32_t nameMode = 0;

    // Reads one type block from the database block cursor. False when the cursor ran short or a count
    // did not fit in what is left of it (the cursor is then marked short as well).
    bool Read();
    // Writes the type's value block with the name-mode marker (-2), which the type then carries.
    void Write();
};

// Reads the value blocks of `types` in order; false at the first that fails. Data of a type without
// values take no bytes, so their total over all the types is bounded as one type's is (the cursor is
// then marked short).
bool ReadTypeBlocks(std::vector<DatabaseType>& types);

// The definition of one type, from the ".project" file.
struct DatabaseTypeDefinition {
    std::string typeName;
    std::string typeNote;
    std::vector<std::string> dataNames{std::string()};
    std::vector<std::string> itemNames{std::string()};
    std::vector<uint8_t> itemSettingBytes = std::vector<uint8_t>(100, 0);
    std::vector<std::string> itemSettingTexts{std::string()};
    std::vector<std::vector<std::string>> itemTextLists{{}};
    std::vector<std::vector<int32_t>> itemNumberLists{{}};
    std::vector<int32_t> itemDefaults{0};
};

inline constexpr int32_t kItemKindInt = 1;
inline constexpr int32_t kItemKindString = 2;
inline constexpr int32_t kDatabaseKindUser = 0;
inline constexpr int32_t kDatabaseKindVariable = 1;
inline constexpr int32_t kDatabaseKindSystem = 2;
// The CSV reader and writer handle this many items of a type; further items are left out.
inline constexpr int32_t kCsvMaxItems = 100;

class Database {
public:
    uint8_t keepsDefinitions = 1;
    int32_t kind = kDatabaseKindVariable;
    Database* linkSystem = nullptr;
    Database* linkUser = nullptr;
    Database* linkVariable = nullptr;
    std::vector<DatabaseType> types;
    std::vector<DatabaseTypeDefinition> definitions;
    StorageGeneration storageGeneration;
    // Types a save snapshot's database kept from an earlier read, for ReadSave to fill in place.
    KeptStorage<std::vector<DatabaseType>> keptTypes;

    Database(); // also clears UseSaveBuffer and sets DatabaseFileVersion to 0xC1
    Database(const Database&) = default;
    Database& operator=(const Database&) = default;
    void Assign(const Database& other) { *this = other; }

    // --- Counts and structure ---
    int32_t GetTypeCount() const { return static_cast<int32_t>(types.size()); }
    int32_t GetDataCount(int32_t type) const;       // -1 for a missing type or one without data
    int32_t GetItemCount(int32_t type) const;       // 0 for a missing type
    void SetDataCount(int32_t type, int32_t count); // a missing type is reported; a negative count refused
    int32_t* FindIntCell(int32_t type, int32_t data, int32_t item);
    // Raw writes: false, changing nothing, for a missing cell or an item of the other kind.
    bool WriteInt(int32_t type, int32_t data, int32_t item, int32_t value);
    bool WriteString(int32_t type, int32_t data, int32_t item, std::string_view text);

    // --- Range-tested reads and names ---
    // Out of range: reported, DatabaseReadError set, a fallback returned; the other kind: 0 or "<<ERROR>>".
    int32_t ReadInt(int32_t type, int32_t data, int32_t item, int32_t* out = nullptr) const;
    std::string ReadString(int32_t type, int32_t data, int32_t item, std::string* out = nullptr) const;
    std::string GetDataName(int32_t type, int32_t data, int32_t depth = 0) const;
    std::string GetTypeName(int32_t type) const;
    std::string GetItemName(int32_t type, int32_t item) const;
    int32_t GetItemKind(int32_t type, int32_t item) const;
    // The definition's default of an item; 0 when the definition has no entry for it.
    int32_t GetItemDefault(int32_t type, int32_t item) const;
    const char* DisplayName() const; // the name in messages, by kind

    // --- Files ---
    // Loads DataFolder + name + ".dat" and ".project". A missing file ends the program (exit code 1).
    bool Load(std::string_view name);
    // The two halves of Load on a file image: `name` is the name in the damage message, `path` the
    // file's game path for the checksum verify.
    bool ReadValues(DataFileBuffer& cursor, std::string_view name, const std::string& path);
    bool ReadDefinitions(DataFileBuffer& cursor);
    static bool ReadTypeDefinition(DatabaseTypeDefinition& definition, DataFileBuffer& cursor);

    // --- The save section (database_save.cpp), on the save buffer ---
    bool WriteSave();
    // Reads the saved values, then the current type definitions of the game's "CDataBase", and widens
    // the saved layout to the one the game now has. A missing ".project" ends the program (exit code 1).
    bool ReadSave();
    // Back to a fresh database (as Database() makes it), keeping the types' storage for the next ReadSave.
    void ResetKeepingStorage();
    // Widens type `type` to `itemCount` items of `kinds` (1 integer, 2 string): the item codes are
    // numbered again in order and every data gains the new items (integers their `defaults`).
    void WidenType(int32_t type, const std::vector<int32_t>& kinds, int32_t itemCount,
                   const std::vector<int32_t>& defaults);
    // Appends fresh types, each with one data, until the database has `count` types.
    void AddTypes(int32_t count);

    // --- Initialisation and CSV ---
    void InitializeData(int32_t type, int32_t data);
    void BuildCsvText(std::string& out, int32_t type, int32_t first, int32_t count) const;
    // Written whole or not at all (a failed write keeps the old file). `reasonToSay`, when given, receives the reason
    // of a failure that is more than a file that cannot be created (which the command leaves unsaid): a path the
    // writing rule refused for what lies on disk or for its length, or a write that ran out of room or past the
    // file-size limit; empty otherwise.
    bool ExportCsv(std::string_view path, int32_t type, int32_t first, int32_t count,
                   std::string* reasonToSay = nullptr) const;
    int32_t ImportCsv(std::string_view path, int32_t type, int32_t first, int32_t limit, bool store);
    int32_t ParseCsv(std::string_view text, int32_t type, int32_t first, int32_t limit, bool store);

private:
    int32_t ReadIntOutside(int32_t type, int32_t data, int32_t item) const;
    bool ReportOutside(int32_t type, int32_t data, int32_t item) const;
};

// The global databases ("DataBase", "CDataBase", "SysDataBase"); main thread only.
Database& TheUserDatabase();
Database& TheVariableDatabase();
Database& TheSystemDatabase();

// The folder of the data files (a game path ending in "/"), set by start-up.
inline std::string DataFolder = "Data/";

// Set by a failed range-tested read; the interpreter reports and clears it.
inline int32_t DatabaseReadError = 0;
// The version byte of the last ".dat" read; decides the layout of the following ".project".
inline int32_t DatabaseFileVersion = 0xC1;

// Name tables, index 0 "CDataBase", 1 "SysDataBase", 2 "DataBase"; a duplicated name keeps its lowest number.
using NameIndexMap = std::map<std::string, int32_t, std::less<>>;
inline std::array<NameIndexMap, 3> DatabaseTypeNameIndex;
inline std::array<std::vector<NameIndexMap>, 3> DatabaseDataNameIndex;
inline std::array<std::vector<NameIndexMap>, 3> DatabaseItemNameIndex;

// "CDataBase" as loaded, per type: data count, item kinds, item defaults.
inline std::vector<int32_t> CDataBaseLoadedDataCounts;
inline std::vector<std::vector<int32_t>> CDataBaseLoadedItemKinds;
inline std::vector<std::vector<int32_t>> CDataBaseLoadedItemDefaults;

// Reads the file at game path `path` whole into `cursor`; when it cannot be opened the program shows
// the missing file and exits with code 1.
void LoadDatabaseFileOrExit(const std::string& path, DataFileBuffer& cursor);

// Loads "SysDataBase" (with ten spare data on types 1 to 3) and "DataBase", and unless the flag is set
// "CDataBase" with its caches. Callers run LinkDatabases next.
void LoadAllDatabases(bool keepVariableDatabase);
// Links the three databases with one another and rebuilds the name tables.
void LinkDatabases();

inline int32_t Database::ReadInt(int32_t type, int32_t data, int32_t item, int32_t* out) const {
    // Unsigned compares fold the "below 0" tests into the range tests.
    if (static_cast<uint32_t>(type) < types.size()) {
        const DatabaseType& block = types[static_cast<uint32_t>(type)];
        if (static_cast<uint32_t>(data) < block.records.size() &&
            static_cast<uint32_t>(item) < block.itemCodes.size()) {
            const int32_t code = block.itemCodes[static_cast<uint32_t>(item)];
            const std::vector<int32_t>& ints = block.records[static_cast<uint32_t>(data)].ints;
            const uint32_t slot = static_cast<uint32_t>(code % 1000);
            if (code / 1000 != kItemKindInt || slot >= ints.size()) return 0;
            if (out) *out = ints[slot];
            return ints[slot];
        }
    }
    return ReadIntOutside(type, data, item);
}

} // namespace tarn
