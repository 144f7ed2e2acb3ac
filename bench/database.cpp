// Database benchmarks beside plain baselines: cell reads and text writes on random cells, loading a large database.
#include <benchmark/benchmark.h>

#include <random>

#include "bench_measure.h"
#include "data/database.h"
#include "platform/files/game_folder.h"
#include "support/database_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// 40 types by 500 data by 30 items gives 600000 cells.
constexpr int32_t kTypes = 40;
constexpr int32_t kData = 500;
constexpr int32_t kItems = 30; // alternately integer and string items

// Seeded with 7, so every call builds the same database. Every integer gets a random value, and
// every text is textLength copies of one random letter.
Database MakeLargeDatabase(size_t textLength) {
    Database database;
    std::mt19937 random(7);
    for (int32_t type = 0; type < kTypes; ++type) {
        std::vector<int32_t> codes;
        std::vector<std::string> itemNames;
        for (int32_t item = 0; item < kItems; ++item) {
            // Even items get 1000 + item/2 and odd items 2000 + item/2. For example, item 4 gets
            // 1002 and item 5 gets 2002.
            codes.push_back(item % 2 == 0 ? 1000 + item / 2 : 2000 + item / 2);
            itemNames.push_back("item" + std::to_string(item));
        }
        database.types.push_back(test::MakeDatabaseType(codes, kData));
        for (DatabaseRecord& record : database.types.back().records) {
            for (int32_t& value : record.ints)
                value = static_cast<int32_t>(random());
            for (size_t text = 0; text < record.strings.size(); ++text)
                record.strings.Set(text, std::string(textLength, static_cast<char>('a' + random() % 26)));
        }
        database.definitions.push_back(test::MakeTypeDefinition("type" + std::to_string(type), itemNames,
                                                                std::vector<std::string>(kData, "data name")));
    }
    return database;
}

struct Cell {
    int32_t type, data, item;
};

// Seeded with 11, so each benchmark reads the same cells. The item is (random() % 15) * 2, an even
// index from 0 to 28, which is an integer item.
std::vector<Cell> RandomIntCells(size_t count) {
    std::mt19937 random(11);
    std::vector<Cell> cells(count);
    for (Cell& cell : cells)
        cell = {static_cast<int32_t>(random() % kTypes), static_cast<int32_t>(random() % kData),
                static_cast<int32_t>(random() % (kItems / 2) * 2)};
    return cells;
}

// Baseline: a load from a flat array of the same number of cells at the same random places.
void BM_FlatArrayRead(benchmark::State& state) {
    std::vector<int32_t> flat(static_cast<size_t>(kTypes) * kData * kItems, 1);
    const std::vector<Cell> cells = RandomIntCells(4096);
    std::vector<size_t> indexes;
    for (const Cell& cell : cells)
        indexes.push_back((static_cast<size_t>(cell.type) * kData + cell.data) * kItems + cell.item);
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += flat[indexes[i]];
        // The mask wraps at 4096, the number of cells, which is a power of two.
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatArrayRead);

void BM_ReadIntRandomCells(benchmark::State& state) {
    // Texts of 8 letters, matching the 8-letter strings of the string baseline.
    const Database database = MakeLargeDatabase(8);
    const std::vector<Cell> cells = RandomIntCells(4096);
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        const Cell& cell = cells[i];
        sum += database.ReadInt(cell.type, cell.data, cell.item);
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadIntRandomCells);

// Each cell is moved to the odd item after its integer one, from 1 to 29, at the same random type
// and data.
std::vector<Cell> RandomTextCells(size_t count) {
    std::vector<Cell> cells = RandomIntCells(count);
    for (Cell& cell : cells)
        ++cell.item; // the string item after each integer one
    return cells;
}

// Texts that events write: two of each length class, alternated so that every write changes the cell.
const std::string kWrittenTexts[] = {
    "short", "tiny", std::string(24, 'm'), std::string(22, 'n'), std::string(120, 'l'), std::string(100, 'k')};

// Baseline: assigning the same texts to one std::string per cell at the same random places.
void BM_PlainStringAssign(benchmark::State& state) {
    std::vector<std::string> flat(static_cast<size_t>(kTypes) * kData * kItems, std::string(8, 'a'));
    const std::vector<Cell> cells = RandomTextCells(4096);
    // Created after the setup, so only the loop's allocations are reported per iteration.
    const bench::AllocationsPerIteration counted{state};
    size_t i = 0;
    for (auto _ : state) {
        const Cell& cell = cells[i & 4095];
        // The text index cycles by 6 while the cell cycles by 4096. Since 4096 % 6 = 4, a given
        // cell gets a different text on each pass.
        flat[(static_cast<size_t>(cell.type) * kData + cell.data) * kItems + cell.item] = kWrittenTexts[i % 6];
        ++i;
    }
    benchmark::DoNotOptimize(flat.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStringAssign);

// The large database written once: "DB.dat" and "DB.project" in a temporary folder.
class LargeDatabaseFiles {
public:
    // Writes the database with 24-letter texts and points the game folder at the temporary folder.
    // DataFolder is emptied, so the loads below name the files as "DB.dat" and "DB.project".
    LargeDatabaseFiles() {
        test::WriteDatabaseFiles(folder_.path() / "DB", MakeLargeDatabase(24));
        test::SettleGameFolder(folder_.path());
        GameFolderResolver().SetBase(folder_.path());
        DataFolder = "";
        // The combined file size is what the read and load benchmarks report as bytes processed.
        bytes_ = static_cast<int64_t>(std::filesystem::file_size(folder_.path() / "DB.dat") +
                                      std::filesystem::file_size(folder_.path() / "DB.project"));
    }
    int64_t bytes() const { return bytes_; }

private:
    test::TempDir folder_;
    int64_t bytes_ = 0;
};

// The files are written on the first call and shared by the three benchmarks that use them. The
// call comes before each timed loop.
LargeDatabaseFiles& Files() {
    static LargeDatabaseFiles files;
    return files;
}

// Baseline: reading both files whole through the file layer.
void BM_PlainReadOfTheFiles(benchmark::State& state) {
    const int64_t bytes = Files().bytes();
    DataFileBuffer cursor;
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        LoadDataFile("DB.dat", cursor);
        LoadDataFile("DB.project", cursor);
        benchmark::DoNotOptimize(cursor.Data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PlainReadOfTheFiles)->Unit(benchmark::kMillisecond);

void BM_LoadLargeDatabase(benchmark::State& state) {
    const int64_t bytes = Files().bytes();
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        Database database;
        // A new Database each iteration, so every load starts empty. Its destruction falls inside
        // the timing.
        if (!database.Load("DB")) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(database.types.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadLargeDatabase)->Unit(benchmark::kMillisecond);

// Text writes into a database read from its files (the cells start in the type's shared block).
void BM_WriteStringRandomCells(benchmark::State& state) {
    // Called for its side effect: the files exist and the game folder points at them before the
    // load.
    Files();
    Database database;
    if (!database.Load("DB")) state.SkipWithError("load failed");
    const std::vector<Cell> cells = RandomTextCells(4096);
    const bench::AllocationsPerIteration counted{state};
    size_t i = 0;
    for (auto _ : state) {
        const Cell& cell = cells[i & 4095];
        database.WriteString(cell.type, cell.data, cell.item, kWrittenTexts[i % 6]);
        ++i;
    }
    benchmark::DoNotOptimize(database.types.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteStringRandomCells);

} // namespace
} // namespace tarn
