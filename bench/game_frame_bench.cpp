// One game frame on a real level with the car driving: the whole headless runtime (physics,
// vehicle, follower, camera, UI, audio and render systems on their null back ends), level 1 and
// a later, busier level, the throttle held. Also counts heap allocations per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/runtime.h"
#include "bench/alloc_counter.h"
#include "bench/game_level.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/camera_follow.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

namespace fs = std::filesystem;

// A level of the game with the car driving for a few seconds: up to speed, every pool and list grown.
struct DrivingLevel : bench::GameLevel {
    explicit DrivingLevel(int levelIndex) : GameLevel(levelIndex) {
        Drive();
        for (int i = 0; i < 180; ++i) Step();
    }
};

void Frame(benchmark::State& state, int levelIndex) {
    DrivingLevel level(levelIndex);
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        level.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
    if (auto* f = carsmash::FollowTrack::instance.Get())
        if (auto* c = f->carController.Get()) state.counters["kmh"] = c->speed();
}

void GameFrameLevel1(benchmark::State& state) { Frame(state, 0); }
void GameFrameLevel40(benchmark::State& state) { Frame(state, 39); }
BENCHMARK(GameFrameLevel1)->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(GameFrameLevel40)->Unit(benchmark::kMicrosecond)->Iterations(600);

// The follower's and the camera's own per-frame work, alone: no allocation, constant cost.
void FollowerAndCameraUpdate(benchmark::State& state) {
    DrivingLevel level(0);
    auto* follower = carsmash::FollowTrack::instance.Get();
    auto* camera = carsmash::ChaseCamera();
    if (!follower || !camera) {
        state.SkipWithError("no follower or camera in the level");
        return;
    }
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        follower->Update();
        camera->LateUpdate();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
}
BENCHMARK(FollowerAndCameraUpdate)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
