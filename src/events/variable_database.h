// What the variable store calls on a database ("DataBase", "CDataBase", "SysDataBase").
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// The database model implements this; the store only addresses cells by type, data and item.
class VariableDatabase {
public:
    virtual ~VariableDatabase() = default;
    virtual int32_t GetTypeCount() const = 0;
    // -1 for a type without data or a type that does not exist.
    virtual int32_t GetDataCount(int32_t type) const = 0;
    // Reports a type that does not exist.
    virtual void SetDataCount(int32_t type, int32_t count) = 0;
    // 1 integer, 2 string, anything else no such item.
    virtual int32_t GetItemKind(int32_t type, int32_t item) const = 0;
    // Reads report a cell outside the database themselves.
    virtual int32_t ReadInt(int32_t type, int32_t data, int32_t item) = 0;
    virtual std::string ReadString(int32_t type, int32_t data, int32_t item) = 0;
    // False: a cell of the other kind, or no cell.
    virtual bool WriteInt(int32_t type, int32_t data, int32_t item, int32_t value) = 0;
    virtual bool WriteString(int32_t type, int32_t data, int32_t item, const std::string& text) = 0;
    // The address of an existing integer cell, or null; nothing grows.
    virtual int32_t* FindIntCell(int32_t type, int32_t data, int32_t item, bool integerOnly) = 0;
    // Raised whenever cells may have moved (a type grew or the database was replaced), so that
    // addresses from FindIntCell are resolved again.
    virtual uint64_t StorageGeneration() const = 0;
};

} // namespace tarn
