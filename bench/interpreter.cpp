// Interpreter throughput: eight command mixes run for whole frames of the 500,000-command budget, the
// same counted loop in Lua 5.4 and in plain C++ as baselines, and the heap allocations of the hot loops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifdef TARN_BENCH_LUA
#include <lua.hpp>
#endif

#include "data/database.h"
#include "data/error_location.h"
#include "data/language.h"
#include "events/interpreter.h"
#include "events/precompiler.h"
#include "events/store_fakes.h"
#include "shell/runtime.h"
#include "support/data_file_writer.h"
#include "support/game_data_writer.h"
#include "support/report_recorder.h"

#include "interpreter_scripts.h"

// Every heap allocation of the program is counted, so that a timed loop can tell how many it made.
namespace {

std::atomic<uint64_t> heapAllocations{0};

void* CountedAllocate(std::size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* CountedAllocateAligned(std::size_t size, std::align_val_t align) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t alignment = std::max(static_cast<std::size_t>(align), sizeof(void*));
    void* block = nullptr;
    return posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void* OrThrow(void* block) {
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(std::size_t size) {
    return OrThrow(CountedAllocate(size));
}
void* operator new[](std::size_t size) {
    return OrThrow(CountedAllocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return OrThrow(CountedAllocateAligned(size, align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return OrThrow(CountedAllocateAligned(size, align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return CountedAllocateAligned(size, align);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace tarn::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Wall time and heap allocations from construction to Stop().
class HotLoopMeter {
public:
    HotLoopMeter() : allocations_(heapAllocations.load()), start_(Clock::now()) {}
    void Stop() {
        seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
        allocations_ = heapAllocations.load() - allocations_;
    }
    double seconds() const { return seconds_; }
    uint64_t allocations() const { return allocations_; }

private:
    uint64_t allocations_;
    Clock::time_point start_;
    double seconds_ = 0;
};

void ReportFrames(benchmark::State& state, const HotLoopMeter& meter, int64_t frames, int64_t commands) {
    if (frames == 0 || commands == 0) return;
    state.counters["ns_per_command"] = meter.seconds() * 1e9 / static_cast<double>(commands);
    state.counters["frame_ms"] = meter.seconds() * 1e3 / static_cast<double>(frames);
    state.counters["commands_per_frame"] = static_cast<double>(commands) / static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(meter.allocations()) / static_cast<double>(frames);
}

void ReportIterations(benchmark::State& state, const HotLoopMeter& meter, int64_t iterations) {
    if (iterations > 0) state.counters["ns_per_iteration"] = meter.seconds() * 1e9 / static_cast<double>(iterations);
}

// A running game without map or screen: databases, the variable store for `commonEvents` common events,
// and reports recorded (a report in a timed loop is a fault of the benchmark, and is checked for).
struct BenchGame {
    explicit BenchGame(int32_t commonEvents = 1)
        : sysDataBase(test::MakeDatabase(kDatabaseKindSystem, 25, 10)),
          dataBase(test::MakeDatabase(kDatabaseKindUser, 5, 10)),
          cDataBase(test::MakeDatabase(kDatabaseKindVariable, 5, 10)) {
        LanguageIndex = 0;
        ErrorLocation = {};
        DatabaseReadError = 0;
        sysDataBase.SetDataCount(14, 1000);
        runtime->links.DataBase = &dataBase;
        runtime->links.CDataBase = &cDataBase;
        runtime->links.SysDataBase = &sysDataBase;
        runtime->gameSystem.sceneMode = 1;
        runtime->variableStore.Resize(commonEvents, &sysDataBase);
        InstallRuntime(runtime.get());
        Interpreter::CellResolver() = &ResolveStoreOperand;
        VariableStore& store = runtime->variableStore;
        store.WriteInt(kBillion, kLoopLimit);
        store.WriteString(kStringSource, "a string operand");
        store.WriteString(kNumberText, "12345");
        dataBase.WriteInt(1, 2, 3, kDatabaseValue);
    }
    ~BenchGame() {
        Interpreter::CellResolver() = nullptr;
        InstallRuntime(nullptr);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    int32_t Int(int32_t id) { return runtime->variableStore.ReadInt(id); }
    void Compile(CommandList& list, int32_t commonIndex) {
        PrecompileCommandList(list, commonIndex, runtime->variableStore, false);
    }

    test::ReportRecorder recorder;
    Database sysDataBase, dataBase, cDataBase;
    std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>();
};

// Runs an interpreter frame by frame as the frame body does: the counter reset, then the frame run.
// The scripts end every frame with a one-frame wait, so a frame's commands are counted exactly and no
// budget report runs inside the timing.
class FrameDriver {
public:
    FrameDriver(BenchGame& game, Interpreter& root) : game_(game), root_(root) {}

    int32_t Frame() {
        Runtime& runtime = *game_.runtime;
        runtime.FrameCommandCounter = 0;
        root_.RunFrame();
        return runtime.FrameCommandCounter;
    }
    int32_t FrameWith(int32_t iterations) {
        game_.runtime->variableStore.WriteInt(kIterations, iterations);
        return Frame();
    }
    bool Clean() const { return game_.recorder.reports.empty(); }

    // Chooses the inner loop's iteration count that brings a frame closest to the budget without
    // reaching it (the commands grow linearly with the count, plus a few data-dependent ones), then
    // runs one such frame. Empty on success, else why it failed.
    std::string FillFrame() {
        FrameWith(16); // the first frame starts at the top of the script, every later one after its wait
        const int32_t low = FrameWith(256), high = FrameWith(512);
        if (!Clean() || high <= low) return "the frame's commands do not grow with the loop count";
        const double perIteration = (high - low) / 256.0;
        const double margin = 2 * perIteration + 16;
        iterations_ = 256 + static_cast<int32_t>((kFrameCommandLimit - margin - low) / perIteration);
        commandsPerFrame_ = FrameWith(iterations_);
        if (!Clean() || commandsPerFrame_ > kFrameCommandLimit) return "a frame reached the budget and was cut";
        if (commandsPerFrame_ < kFrameCommandLimit * 0.995) return "a frame ran well short of the budget";
        return {};
    }

    // One timed frame; false (and the benchmark marked failed) when it ran other than the filled frame.
    bool TimedFrame(benchmark::State& state) {
        if (Frame() == commandsPerFrame_ && Clean()) return true;
        state.SkipWithError("a frame ran other commands than the filled frame");
        return false;
    }

    int32_t iterations() const { return iterations_; }
    int32_t commandsPerFrame() const { return commandsPerFrame_; }

private:
    BenchGame& game_;
    Interpreter& root_;
    int32_t iterations_ = 0;
    int32_t commandsPerFrame_ = 0;
};

enum class Form { kCompiled, kPlain, kMapEventPage };

// What a mix runs, and how its last frame is checked (empty: the variables are right). An iteration
// ("ns_per_iteration") is one pass of the mix's inner loop, the unit in which compiled and plain forms
// compare: the compiled form runs fewer commands for the same pass.
struct FrameMix {
    CommandList script;
    std::string (*check)(BenchGame&, int32_t iterations);
};

// Full frames of `mix`, under a chain of `depth` callers above the interpreter that runs it.
void RunFrameMix(benchmark::State& state, FrameMix mix, Form form, int32_t depth) {
    BenchGame game;
    if (form == Form::kCompiled) game.Compile(mix.script, 0);
    const CommandList callerScript = CallerScript();
    Interpreter root;
    root.Init(0, false);
    Interpreter* running = &root;
    for (int32_t level = 1; level <= depth; ++level) {
        running->Start(&callerScript, -1, 0);
        running->child = std::make_unique<Interpreter>();
        running->child->Init(level, false);
        running = running->child.get();
    }
    if (form == Form::kMapEventPage)
        running->Start(&mix.script, 1, -1);
    else
        running->Start(&mix.script, -1, 0);

    FrameDriver driver(game, root);
    if (std::string error = driver.FillFrame(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t frames = 0;
    HotLoopMeter meter;
    for (auto _ : state) {
        if (!driver.TimedFrame(state)) break;
        ++frames;
    }
    meter.Stop();
    if (std::string error = mix.check ? mix.check(game, driver.iterations()) : std::string(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    ReportFrames(state, meter, frames, frames * driver.commandsPerFrame());
    ReportIterations(state, meter, frames * driver.iterations());
    if (ContainsCode(mix.script, 213)) state.counters["compiled_jumps"] = CompiledLabelJumps(mix.script);
}

std::string CheckCountedLoop(BenchGame& game, int32_t iterations) {
    if (game.Int(kIndex) != iterations) return "the counted loop ended at the wrong count";
    if (game.Int(kSum) != CountedLoopReference(iterations)) return "the counted loop's sum is wrong";
    return {};
}

std::string CheckThreeCommandLoop(BenchGame& game, int32_t iterations) {
    return game.Int(kSum) == ThreeCommandLoopReference(iterations) ? std::string() : "the loop's sum is wrong";
}

std::string CheckLoopCount(BenchGame& game, int32_t iterations) {
    return game.Int(kIndex) == iterations ? std::string() : "the loop ended at the wrong count";
}

std::string CheckGeneralOperations(BenchGame& game, int32_t) {
    if (game.Int(kVar) != kDatabaseValue) return "the database cell read the wrong value";
    if (game.Int(kVar + 1) < 0 || game.Int(kVar + 1) > 99) return "a random number left its range";
    if (game.Int(kVar + 3) != 12345) return "the text was not read as a number";
    if (game.runtime->variableStore.ReadString(kStringTarget) != "a string operand") return "the string was not copied";
    return {};
}

std::string CheckArithmetic(BenchGame& game, int32_t iterations) {
    const int32_t a = iterations * 7 / 3;
    if (game.Int(kIndex) != iterations) return "the loop ended at the wrong count";
    if (game.Int(kVar + 4) != a) return "the product and the quotient are wrong";
    if (game.Int(kVar + 5) != std::max(a % 1000, 500)) return "the remainder or the larger value is wrong";
    if (game.Int(kVar + 6) != iterations / 2) return "the real quotient is wrong";
    if (game.Int(kVar + 7) != std::min<int64_t>(int64_t{a} * 1000, 999999)) return "the six-digit clamp is wrong";
    if (game.Int(kVar) != kDatabaseValue) return "the database cell read the wrong value";
    if (game.Int(kCDataBaseCell) != iterations) return "the variable database cell was not written";
    if (game.Int(kVar + 1) < 0 || game.Int(kVar + 1) > 99) return "a random number left its range";
    return {};
}

std::string CheckBranches(BenchGame& game, int32_t iterations) {
    int32_t taken = 0;
    for (int32_t k = 0; k < 4; ++k)
        taken += game.Int(kCaseCounts + k);
    if (taken != iterations) return "the branch took a case fewer or more times than it ran";
    if (game.Int(kCaseCounts + 3) != (iterations + 1) / 4) return "the branch took the else case at the wrong times";
    return {};
}

struct FrameMixEntry {
    const char* name;
    CommandList (*script)();
    std::string (*check)(BenchGame&, int32_t iterations);
    Form form;
    int32_t depth = 0;
};

// Every mix that has a compiled form also runs plain: as a map-event page (pages are never pre-compiled)
// or as the same common event left uncompiled; both take one path through the interpreter. Mix 2 runs its
// loop as an endless loop left by a break, as a count loop (one command fewer a pass), and as the
// three-command pass of the target (loop end, variable operation, branch). Mix 3 is mix 2's first loop
// plain. Mix 4 runs as a page: the general path's operations, with text (a string copied, a text read as a
// number) and without (arithmetic, database cells by id, random numbers). In mix 6, "compiled_jumps" tells
// how many jumps the pre-compiler resolved; the plain forms find theirs in the list's label table. Mix 7's
// chain runs mix 2's loop at the bottom of 500 callers, so each frame goes through every caller's frame run.
const FrameMixEntry kFrameMixes[] = {
    {"BM_Mix1_Comments", CommentFrame, nullptr, Form::kCompiled},
    {"BM_Mix1_CommentsPage", CommentFrame, nullptr, Form::kMapEventPage},
    {"BM_Mix2_CountedLoopCompiled", CountedLoopFrame, CheckCountedLoop, Form::kCompiled},
    {"BM_Mix2_CountLoopCompiled", CountLoopFrame, CheckCountedLoop, Form::kCompiled},
    {"BM_Mix2_CountLoopPage", CountLoopFrame, CheckCountedLoop, Form::kMapEventPage},
    {"BM_Mix2_ThreeCommandLoopCompiled", ThreeCommandLoopFrame, CheckThreeCommandLoop, Form::kCompiled},
    {"BM_Mix2_ThreeCommandLoopPage", ThreeCommandLoopFrame, CheckThreeCommandLoop, Form::kMapEventPage},
    {"BM_Mix3_CountedLoopPage", CountedLoopFrame, CheckCountedLoop, Form::kMapEventPage},
    {"BM_Mix3_CountedLoopPlain", CountedLoopFrame, CheckCountedLoop, Form::kPlain},
    {"BM_Mix4_GeneralOperations", GeneralOperationsFrame, CheckGeneralOperations, Form::kMapEventPage},
    {"BM_Mix4_ArithmeticPage", ArithmeticFrame, CheckArithmetic, Form::kMapEventPage},
    {"BM_Mix5_BranchesCompiled", BranchFrame, CheckBranches, Form::kCompiled},
    {"BM_Mix5_BranchesPlain", BranchFrame, CheckBranches, Form::kPlain},
    {"BM_Mix5_BranchesPage", BranchFrame, CheckBranches, Form::kMapEventPage},
    {"BM_Mix6_LabelJumpsCompiled", LabelJumpFrame, CheckLoopCount, Form::kCompiled},
    {"BM_Mix6_LabelJumpsPlain", LabelJumpFrame, CheckLoopCount, Form::kPlain},
    {"BM_Mix6_LabelJumpsPage", LabelJumpFrame, CheckLoopCount, Form::kMapEventPage},
    {"BM_Mix7_CallChain500", CountedLoopFrame, CheckCountedLoop, Form::kCompiled, kMaxCallDepth},
};

// 7b: 100 parallel-style interpreters, each running its own compiled common event (a short script and a
// one-frame wait) once per frame. A frame holds far fewer than 500,000 commands, so "frame_ms" is the
// frame scaled to the full budget and "run_us" the wall time of the 100 runs.
void BM_Mix7_ParallelInterpreters100(benchmark::State& state) {
    constexpr int32_t kInterpreters = 100;
    BenchGame game(kInterpreters);
    std::vector<CommandList> scripts(kInterpreters, ParallelScript());
    std::vector<Interpreter> interpreters(kInterpreters);
    for (int32_t k = 0; k < kInterpreters; ++k) {
        game.Compile(scripts[static_cast<size_t>(k)], k);
        interpreters[static_cast<size_t>(k)].Init(0, false);
        interpreters[static_cast<size_t>(k)].Start(&scripts[static_cast<size_t>(k)], -1, k);
    }
    Runtime& runtime = *game.runtime;
    auto frame = [&] {
        runtime.FrameCommandCounter = 0;
        for (Interpreter& interpreter : interpreters)
            interpreter.RunFrame();
        return runtime.FrameCommandCounter;
    };
    frame(); // the first frame starts at the top of each script
    int64_t timedFrames = 0;
    int64_t commands = 0;
    HotLoopMeter meter;
    for (auto _ : state) {
        commands += frame();
        ++timedFrames;
    }
    meter.Stop();
    if (!game.recorder.reports.empty() || game.Int(kParallelRuns) != kInterpreters * (timedFrames + 1)) {
        state.SkipWithError("an interpreter missed a frame or reported");
        return;
    }
    ReportFrames(state, meter, timedFrames, commands);
    state.counters["frame_ms"] = meter.seconds() * 1e3 / static_cast<double>(commands) * kFrameCommandLimit;
    state.counters["run_us"] = meter.seconds() * 1e6 / static_cast<double>(timedFrames);
}

// glibc's default trim threshold.
constexpr int kDefaultTrimThreshold = 128 * 1024;

// 8: pre-compiling every common event of a 5,000-event "CommonEvent.dat" of 500 lines each, loaded once.
// Each run compiles a fresh copy of the loaded lists, as the start-up does ("precompile_ms", the timed
// figure), then compiles them again, as a reload or a loaded save does ("recompile_ms").
void BM_Mix8_PrecompileCommonEvents(benchmark::State& state) {
    BenchGame game(kGeneratedEvents);
    CommonEventList loaded;
    {
        const std::filesystem::path file = game.recorder.folder() / "Data" / "BasicData" / "CommonEvent.dat";
        std::filesystem::create_directories(file.parent_path());
        test::WriteBinaryFile(file, test::MakeCommonEventDat(GeneratedCommonEvents()));
    }
    if (!loaded.Load("Data/") || loaded.size() != kGeneratedEvents) {
        state.SkipWithError("the generated CommonEvent.dat did not load");
        return;
    }
    const CommonEventList asLoaded = loaded;
    game.runtime->links.commonEvents = &loaded;
    int64_t commands = 0;
    for (int32_t number = 0; number < loaded.size(); ++number)
        commands += static_cast<int64_t>(loaded[number].commands.size());
    int64_t runs = 0;
    double compileSeconds = 0, recompileSeconds = 0;
    auto timed = [](const auto& work) {
        const Clock::time_point start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Freeing the replaced lists would hand their pages back to the system and the next compile would
    // fault them in again: that measures the machine's page faults, not the compiler. Keep them, and
    // warm them with one untimed round.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    loaded = asLoaded;
    PrecompileCommonEvents();
    for (auto _ : state) {
        loaded = asLoaded;
        const double seconds = timed(PrecompileCommonEvents);
        recompileSeconds += timed(PrecompileCommonEvents);
        compileSeconds += seconds;
        state.SetIterationTime(seconds);
        ++runs;
    }
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    if (runs == 0) return;
    if (CompiledCommands(loaded) == 0) {
        state.SkipWithError("nothing was compiled");
        return;
    }
    state.counters["ns_per_command"] = compileSeconds * 1e9 / static_cast<double>(runs * commands);
    state.counters["precompile_ms"] = compileSeconds * 1e3 / static_cast<double>(runs);
    state.counters["recompile_ms"] = recompileSeconds * 1e3 / static_cast<double>(runs);
    state.counters["commands"] = static_cast<double>(commands);
}

// The baselines: the counted loop of mix 2 as Lua 5.4 and as C++, one iteration per loop pass.
constexpr int32_t kBaselineIterations = 100000;

void BM_Baseline_CountedLoopCpp(benchmark::State& state) {
    int32_t x = 0;
    HotLoopMeter meter;
    for (auto _ : state) {
        x = 0;
        for (int32_t i = 1; i <= kBaselineIterations; ++i) {
            x += i;
            if (x > kLoopLimit) x -= kLoopLimit;
            benchmark::DoNotOptimize(x);
        }
    }
    meter.Stop();
    if (x != CountedLoopReference(kBaselineIterations)) state.SkipWithError("the C++ loop's sum is wrong");
    ReportIterations(state, meter, static_cast<int64_t>(state.iterations()) * kBaselineIterations);
}

#ifdef TARN_BENCH_LUA
// `x` is a local, Lua's fastest form of the loop.
void BM_Baseline_CountedLoopLua(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    const char* chunk = "local n = ... local x = 0 "
                        "for i = 1, n do x = x + i; if x > 1000000000 then x = x - 1000000000 end end "
                        "return x";
    if (!lua || luaL_loadstring(lua, chunk) != LUA_OK) {
        state.SkipWithError("the Lua loop did not compile");
        if (lua) lua_close(lua);
        return;
    }
    lua_Integer x = 0;
    HotLoopMeter meter;
    for (auto _ : state) {
        lua_pushvalue(lua, -1);
        lua_pushinteger(lua, kBaselineIterations);
        if (lua_pcall(lua, 1, 1, 0) != LUA_OK) {
            state.SkipWithError("the Lua loop failed");
            break;
        }
        x = lua_tointeger(lua, -1);
        lua_pop(lua, 1);
    }
    meter.Stop();
    lua_close(lua);
    if (x != CountedLoopReference(kBaselineIterations)) state.SkipWithError("the Lua loop's sum is wrong");
    ReportIterations(state, meter, static_cast<int64_t>(state.iterations()) * kBaselineIterations);
}
BENCHMARK(BM_Baseline_CountedLoopLua)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_Baseline_CountedLoopCpp)->Unit(benchmark::kMillisecond)->UseRealTime();
// The frame mixes, registered in the table's order.
const bool frameMixesRegistered = [] {
    for (const FrameMixEntry& entry : kFrameMixes) {
        benchmark::RegisterBenchmark(entry.name,
                                     [&entry](benchmark::State& state) {
                                         RunFrameMix(state, {entry.script(), entry.check}, entry.form, entry.depth);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();
BENCHMARK(BM_Mix7_ParallelInterpreters100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Mix8_PrecompileCommonEvents)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace tarn::bench
