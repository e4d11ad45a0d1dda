// The busiest level of the campaign and the reload between levels, on the whole headless
// runtime. The busiest level is picked from the content: the level template whose obstacle
// field has the most pieces with a collider. Measured there: a frame while the car, throttle
// held, smashes through the field; a steady-state frame with the car standing at the start; and
// the game-scene reload (`LoadScene(1)`, then frames until the fresh level has run its first
// frame), the way every way out of a level goes. Also counts heap allocations per frame.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "bench/alloc_counter.h"
#include "bench/busiest_level.h"
#include "bench/game_level.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

using bench::Busiest;
using bench::BusiestLevel;

// A level of the game that can say which level template it shows.
struct Level : bench::GameLevel {
    using GameLevel::GameLevel;
    bool Shows(const std::string& level) const {
        auto* gm = carsmash::GameManager::instance.Get();
        return gm && gm->ActiveLevel && gm->ActiveLevel->name() == level;
    }
};

void Label(benchmark::State& state, const Busiest& b) {
    state.SetLabel(b.name + " (LevelNo " + std::to_string(b.index) + ", " + std::to_string(b.obstacles) +
                   " obstacles, " + std::to_string(b.pieces) + " pieces)");
}

// Frames while the car drives through the obstacle field: 1 s to get going, then every frame
// until the finish, or 30 s. Each pass of the loop is one frame.
void BusiestLevelSmashFrame(benchmark::State& state) {
    const Busiest& b = BusiestLevel();
    Level level(b.index);
    if (!level.Shows(b.name)) {
        state.SkipWithError("the level index does not lead to the busiest template");
        return;
    }
    level.Drive();
    for (int i = 0; i < 60; ++i) level.Step();
    auto* follower = carsmash::FollowTrack::instance.Get();
    const long long before = bench::Allocations();
    long long frames = 0;
    double topKmh = 0.0;
    for (auto _ : state) {
        level.Step();
        ++frames;
        if (follower && follower->carController) topKmh = std::max<double>(topKmh, follower->carController->speed());
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
    state.counters["top_kmh"] = topKmh;
    if (follower) state.counters["health"] = follower->Health;
    if (follower && follower->sp) state.counters["track_pct"] = follower->sp->percent() * 100.0;
    Label(state, b);
}
BENCHMARK(BusiestLevelSmashFrame)->Unit(benchmark::kMicrosecond)->Iterations(1800);

// A steady-state frame of the busiest level: loaded, every obstacle intact, the car waiting at
// the start.
void BusiestLevelIdleFrame(benchmark::State& state) {
    const Busiest& b = BusiestLevel();
    Level level(b.index);
    for (int i = 0; i < 120; ++i) level.Step();
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        level.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
    Label(state, b);
}
BENCHMARK(BusiestLevelIdleFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The reloads themselves, apart from setting up the level (so a profiler can collect only
// these: `valgrind --tool=callgrind --toggle-collect='*Reloads*'`).
[[gnu::noinline]] void Reloads(benchmark::State& state, Level& level, const std::string& label) {
    auto& e = level.rt->engine();
    long long frames = 0, allocations = 0, reloads = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        const std::uint64_t old = carsmash::GameManager::instance ? carsmash::GameManager::instance->InstanceId() : 0;
        const long long allocBefore = bench::Allocations();
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        e.LoadScene(1);
        int n = 0;
        do {
            level.Step();
            ++n;
        } while (n < 600 && (e.SceneLoadPending() || !carsmash::GameManager::instance ||
                             carsmash::GameManager::instance->InstanceId() == old));
        level.Step();  // the fresh level's first frame
        ++n;
        const auto t1 = std::chrono::steady_clock::now();
        cpu += ThreadCpuSeconds() - c0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frames += n;
        allocations += bench::Allocations() - allocBefore;
        ++reloads;
    }
    state.counters["frames_per_reload"] = double(frames) / double(reloads);
    state.counters["allocs_per_reload"] = double(allocations) / double(reloads);
    // CPU time of the game's thread per reload: what the reload costs, whatever else runs.
    state.counters["cpu_ms_per_reload"] = cpu * 1e3 / double(reloads);
    state.SetLabel(label);
}

// One reload of the game scene: `LoadScene(1)`, then frames until the new controller has spawned
// the level and run its first frame. Wall time per reload, frames and allocations per reload.
void Reload(benchmark::State& state, int levelIndex, const std::string& label) {
    Level level(levelIndex);
    Reloads(state, level, label);
}

void GameSceneReloadBusiest(benchmark::State& state) {
    const Busiest& b = BusiestLevel();
    Reload(state, b.index, b.name + " (LevelNo " + std::to_string(b.index) + ")");
}
void GameSceneReloadLevel1(benchmark::State& state) { Reload(state, 0, "Level1 (LevelNo 0)"); }
BENCHMARK(GameSceneReloadBusiest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(GameSceneReloadLevel1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
