// The variable store's view of one of the three databases.
#pragma once

#include "data/database.h"
#include "events/variable_database.h"

namespace tarn {

// Addresses the cells of a Database by type, data and item; the database stays where it is.
class DatabaseView final : public VariableDatabase {
public:
    explicit DatabaseView(Database& database) : database_(database) {}
    int32_t GetTypeCount() const override { return database_.GetTypeCount(); }
    int32_t GetDataCount(int32_t type) const override { return database_.GetDataCount(type); }
    void SetDataCount(int32_t type, int32_t count) override { database_.SetDataCount(type, count); }
    int32_t GetItemKind(int32_t type, int32_t item) const override { return database_.GetItemKind(type, item); }
    int32_t ReadInt(int32_t type, int32_t data, int32_t item) override { return database_.ReadInt(type, data, item); }
    std::string ReadString(int32_t type, int32_t data, int32_t item) override {
        return database_.ReadString(type, data, item);
    }
    bool WriteInt(int32_t type, int32_t data, int32_t item, int32_t value) override {
        return database_.WriteInt(type, data, item, value);
    }
    bool WriteString(int32_t type, int32_t data, int32_t item, const std::string& text) override {
        return database_.WriteString(type, data, item, text);
    }
    // Integer cells only: a string item has no integer cell to point at.
    int32_t* FindIntCell(int32_t type, int32_t data, int32_t item, bool) override {
        return database_.FindIntCell(type, data, item);
    }
    uint64_t StorageGeneration() const override { return database_.storageGeneration.Value(); }

private:
    Database& database_;
};

} // namespace tarn
