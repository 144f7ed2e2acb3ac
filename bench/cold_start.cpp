// A cold start: a fresh process of the player, headless on the virtual clock, from its spawn to its first presented
// frame (the return of its first SDL_GL_SwapWindow, which a preloaded probe timestamps), beside a bare program that
// loads the same libraries, opens the same SDL window and OpenGL context and presents one frame (the floor: loading
// the libraries and the driver). What either does after that first frame (the player's close) is not counted. The
// probe also timestamps the first OpenGL context, so the time after it (the player's own start-up work, which
// varies far less with the machine's load than the libraries' loading before it) is given too.
// The two run in turns and the figures are medians, so both sides meet the same machine load. The demo game runs
// as it is (the loader always turns the MIDI library on, so its SoundFont loads at every start), with the driver's
// shader cache kept from run to run (every start after the first) and with it emptied before each run (the first
// start on a machine). TARN_BENCH_PLAYER names another
// player executable to run instead of this build's (an older build, say, for a figure before a change).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "built_game.h"

extern char** environ;

namespace {

using bench::Median;
using bench::WallMs;

// The driver's shader cache of one case: its own folder, so that no other run warms it. A fresh case empties it
// before each run of the player (a first start on a machine); the others keep it (every later start).
struct ShaderCache {
    tarn::test::TempDir folder;
    bool fresh = false;
    void Prepare() const {
        if (!fresh) return;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }
};

// One start's times in milliseconds: from the spawn to the first presented frame, and from the return of the
// first OpenGL context to that frame (the program's own work; the time before it varies with the machine's load).
struct StartTimes {
    double total = -1;
    double afterContext = -1;
};

// Reads the nanosecond time the probe wrote to `path`; -1 when there is none.
double ProbeMs(const std::string& path) {
    std::ifstream in(path);
    long long ns = 0;
    return in >> ns ? static_cast<double>(ns) / 1e6 : -1;
}

// Runs `program` with the headless run settings and `game` as the game folder and times it through the probe
// preloaded into it; a total of -1 when it failed or never presented.
StartTimes TimedRun(const char* program, const bench::BuiltGame* game, const ShaderCache& cache) {
    static const tarn::test::TempDir probeFolder;
    const std::string presentFile = (probeFolder.path() / "present").string();
    const std::string contextFile = (probeFolder.path() / "context").string();
    std::filesystem::remove(presentFile);
    std::filesystem::remove(contextFile);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const char* setting : {"TARN_HEADLESS=1", "TARN_FRAMES=1", "TARN_VIRTUAL_CLOCK=1", "SDL_VIDEODRIVER=offscreen",
                                "SDL_AUDIODRIVER=dummy", "LD_PRELOAD=" TARN_PRESENT_PROBE_PATH})
        env.emplace_back(setting);
    env.push_back("TARN_BENCH_PRESENT_FILE=" + presentFile);
    env.push_back("TARN_BENCH_CONTEXT_FILE=" + contextFile);
    if (game) {
        game->Restore();
        env.push_back("TARN_GAME_DIR=" + game->folder.path().string());
        cache.Prepare();
    }
    env.push_back("MESA_SHADER_CACHE_DIR=" + cache.folder.path().string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    const double start = WallMs();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const double presented = ProbeMs(presentFile), context = ProbeMs(contextFile);
    if (presented < 0 || context < 0) return {};
    return {presented - start, presented - context};
}

void BM_ColdStartAgainstBareWindow(benchmark::State& state, bool freshShaderCache) {
    static bench::BuiltGame game(bench::DemoGameSpec());
    ShaderCache cache;
    cache.fresh = freshShaderCache;
    const char* chosen = std::getenv("TARN_BENCH_PLAYER");
    const char* player = chosen && *chosen ? chosen : TARN_PLAYER_PATH;
    std::vector<double> players, bares, ratios, playersAfterContext, baresAfterContext;
    int turn = 0;
    for (auto _ : state) {
        // The order alternates, so neither side always runs right after the other.
        StartTimes bare, playerTimes;
        if (turn++ % 2 == 0) {
            bare = TimedRun(TARN_BARE_FIRST_FRAME_PATH, nullptr, cache);
            playerTimes = TimedRun(player, &game, cache);
        } else {
            playerTimes = TimedRun(player, &game, cache);
            bare = TimedRun(TARN_BARE_FIRST_FRAME_PATH, nullptr, cache);
        }
        if (bare.total <= 0 || playerTimes.total <= 0) {
            state.SkipWithError("a run failed");
            return;
        }
        players.push_back(playerTimes.total);
        bares.push_back(bare.total);
        ratios.push_back(playerTimes.total / bare.total);
        playersAfterContext.push_back(playerTimes.afterContext);
        baresAfterContext.push_back(bare.afterContext);
    }
    state.counters["player_ms"] = Median(players);
    state.counters["bare_ms"] = Median(bares);
    state.counters["ratio"] = Median(ratios); // median of the turns' ratios; target 1.5 or less
    // The part of either start after its OpenGL context: the player's own work, with less of the machine's noise.
    state.counters["player_after_context_ms"] = Median(playersAfterContext);
    state.counters["bare_after_context_ms"] = Median(baresAfterContext);
}
BENCHMARK_CAPTURE(BM_ColdStartAgainstBareWindow, demo, false)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdStartAgainstBareWindow, demo_first_start_on_machine, true)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
