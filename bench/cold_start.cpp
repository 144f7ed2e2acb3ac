// A cold start: a fresh process of the player, headless on the virtual clock, from its start to the exit after
// its first presented frame (TARN_FRAMES=1), beside a bare program that loads the same libraries, opens the same
// SDL window and OpenGL context, presents one frame and exits (the floor: loading the libraries and the driver).
// The two run in turns and the figures are medians, so both sides meet the same machine load. The demo game runs
// as it is (its "Game.dat" asks for the MIDI library, as "Game.dat" does by default: the SoundFont loads at start)
// and with the MIDI library left out. TARN_BENCH_PLAYER names another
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
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "support/game_builder.h"
#include "support/test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using bench::Median;
using bench::WallMs;

// The demo game, built once; without `midi` its "Game.dat" does not ask for the MIDI library.
struct Game {
    explicit Game(bool midi) {
        std::ifstream in(TARN_SOURCE_DIR "/examples/demo/game.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string spec = text.str();
        const std::string options = "\"options\": {";
        if (!midi) spec.insert(spec.find(options) + options.size(), "\"UseMidiLibrary\": 0, ");
        tarn::test::BuildGame(spec, folder.path());
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.is_regular_file()) built.insert(entry.path());
    }
    // What a run leaves ("Game.ini", logs) goes, so that every run starts alike.
    void Restore() const {
        std::vector<fs::path> left;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.is_regular_file() && !built.count(entry.path())) left.push_back(entry.path());
        for (const fs::path& path : left)
            fs::remove(path);
    }
    tarn::test::TempDir folder;
    std::set<fs::path> built;
};

// Runs `program` with the headless run settings and `game` as the game folder; answers the wall time from the
// spawn to the exit, or -1 when it failed.
double TimedRun(const char* program, const Game* game) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const char* setting : {"TARN_HEADLESS=1", "TARN_FRAMES=1", "TARN_VIRTUAL_CLOCK=1", "SDL_VIDEODRIVER=offscreen",
                                "SDL_AUDIODRIVER=dummy"})
        env.emplace_back(setting);
    if (game) {
        game->Restore();
        env.push_back("TARN_GAME_DIR=" + game->folder.path().string());
    }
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
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    const double spent = WallMs() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? spent : -1;
}

void BM_ColdStartAgainstBareWindow(benchmark::State& state, bool midi) {
    static Game plain(false), withMidi(true);
    const Game& game = midi ? withMidi : plain;
    const char* chosen = std::getenv("TARN_BENCH_PLAYER");
    const char* player = chosen && *chosen ? chosen : TARN_PLAYER_PATH;
    std::vector<double> players, bares, ratios;
    int turn = 0;
    for (auto _ : state) {
        // The order alternates, so neither side always runs right after the other.
        double bare = 0, playerMs = 0;
        if (turn++ % 2 == 0) {
            bare = TimedRun(TARN_BARE_FIRST_FRAME_PATH, nullptr);
            playerMs = TimedRun(player, &game);
        } else {
            playerMs = TimedRun(player, &game);
            bare = TimedRun(TARN_BARE_FIRST_FRAME_PATH, nullptr);
        }
        if (bare <= 0 || playerMs <= 0) {
            state.SkipWithError("a run failed");
            return;
        }
        players.push_back(playerMs);
        bares.push_back(bare);
        ratios.push_back(playerMs / bare);
    }
    state.counters["player_ms"] = Median(players);
    state.counters["bare_ms"] = Median(bares);
    state.counters["ratio"] = Median(ratios); // median of the turns' ratios; target 1.5 or less
}
BENCHMARK_CAPTURE(BM_ColdStartAgainstBareWindow, demo, true)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdStartAgainstBareWindow, demo_without_midi, false)->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
