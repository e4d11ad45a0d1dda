// Every frame of a whole level, as a player plays it: the game scene reloaded onto the level,
// the first frame, a second's wait, start pressed, the throttle held to the finish (or a fail),
// and three seconds of the outcome screen. For level 1, level 40 and the busiest level it
// reports the frame-time histogram in CPU time of the game's thread (median, 99th percentile,
// worst, the first frame, worst over median; the worst wall time beside it) and the heap
// allocations per frame (mean, worst, how many frames allocate), counted in the malloc family
// itself so the standard library's and every C library's count; beside them Bullet's calls to
// its allocator (served by the game's physics pools) and how often a pool grew from the heap.
// The reload frame itself (old scene torn down, new one built) is reported on its own, and so
// is the frame the win or fail screen first shows in (`outcome_us`, `outcome_allocs`).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/offscreen_gl.h"
#include "bench/busiest_level.h"
#include "bench/game_level.h"
#include "game/flow/game_manager.h"
#include "platform/render/gl_renderer.h"
#include "platform/physics/physics_system.h"
#include "platform/render/window.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Set while the driving frames run (from a second after start to the outcome screen), so a
// debugger can stop on the allocations made in them: `break malloc if g_driving_frames`.
volatile bool g_driving_frames = false;

// With CARSMASH_ALLOC_TRACE=<file>, every allocation in the level's frames is written there
// with its call stack (module offsets, for addr2line), after a line naming the frame.
int OpenAllocationTrace() {
    static const int fd = [] {
        const char* path = std::getenv("CARSMASH_ALLOC_TRACE");
        if (!path || !*path) return -1;
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder before any counted allocation
        return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }();
    return fd;
}

void MarkFrame(int fd, int frame) {
    if (fd < 0) return;
    char line[32];
    const int n = std::snprintf(line, sizeof line, "frame %d\n", frame);
    [[maybe_unused]] auto written = ::write(fd, line, static_cast<std::size_t>(n));
}

bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

// Times the fixed steps of the physics system (the sync, Bullet's step, the write-back and the
// contact callbacks the game's pieces and triggers run), by standing a stopwatch on each side of
// it in the engine's list of systems: a frame's time outside it is the rest of the game.
class PhysicsStopwatch {
public:
    explicit PhysicsStopwatch(engine::Engine& e) {
        const std::vector<engine::EngineSystem*> systems = e.systems();
        for (engine::EngineSystem* s : systems) e.RemoveSystem(s);
        for (engine::EngineSystem* s : systems) {
            const bool physics = dynamic_cast<engine::PhysicsSystem*>(s) != nullptr;
            if (physics) e.AddSystem(&start_);
            e.AddSystem(s);
            if (physics) e.AddSystem(&stop_);
        }
    }
    double TakeSeconds() { return std::exchange(seconds_, 0.0); }

private:
    struct Edge final : engine::EngineSystem {
        Edge(PhysicsStopwatch& w, bool start) : watch(w), starts(start) {}
        void FixedStep(float) override {
            if (starts) watch.began_ = ThreadCpuSeconds();
            else watch.seconds_ += ThreadCpuSeconds() - watch.began_;
        }
        PhysicsStopwatch& watch;
        bool starts;
    };
    Edge start_{*this, true}, stop_{*this, false};
    double began_ = 0.0, seconds_ = 0.0;
};

// With CARSMASH_PROFILE_FRAME=<n>, the level's frame n runs inside this function, so a profiler
// can collect that one frame: valgrind --tool=callgrind --toggle-collect='*ProfiledFrame*'.
__attribute__((noinline)) void ProfiledFrame(bench::GameLevel& level) {
    level.Step();
    asm volatile("");  // keeps the call a call
}

int ProfiledFrameNumber() {
    static const int n = [] {
        const char* v = std::getenv("CARSMASH_PROFILE_FRAME");
        return v && *v ? std::atoi(v) : -1;
    }();
    return n;
}

struct FrameRecord {
    double wall = 0.0;
    double cpu = 0.0;  // this thread's CPU time: what the frame cost, whatever else the machine runs
    double physics = 0.0;  // of which the physics system's fixed steps
    long long allocations = 0;
    long long bullet = 0;
};

void WholeLevel(benchmark::State& state, int levelIndex, const std::string& label, bool drawn = false) {
    std::unique_ptr<OffscreenGl> gl;  // outlives the runtime (its renderer's context)
    std::unique_ptr<engine::render::Renderer> renderer;
    if (drawn) {
        gl = std::make_unique<OffscreenGl>();
        if (!gl->renderer) {
            state.SkipWithError(("no offscreen OpenGL: " + gl->error).c_str());
            return;
        }
        renderer = std::move(gl->renderer);
    }
    bench::GameLevel level(levelIndex, std::move(renderer));
    auto& e = level.rt->engine();
    PhysicsStopwatch physicsWatch(e);
    std::vector<FrameRecord> frames;
    frames.reserve(20000);
    double reloadMs = 0.0;
    long long reloadAllocs = 0;
    long long poolRefills = 0;
    double headroomUsed = 0.0;
    int outcomeAt = -1;  // the frame the win or fail screen first showed in
    double cpu = 0.0, wall = 0.0;
    bool won = false;
    for (auto _ : state) {
        frames.clear();
        // The reload every way out of a level goes through; then the level's own frames.
        const std::uint64_t old = carsmash::GameManager::instance ? carsmash::GameManager::instance->InstanceId() : 0;
        e.LoadScene(1);
        const long long a0 = bench::Allocations();
        const auto r0 = std::chrono::steady_clock::now();
        while (e.SceneLoadPending() || !carsmash::GameManager::instance ||
               carsmash::GameManager::instance->InstanceId() == old)
            level.Step();
        reloadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - r0).count();
        reloadAllocs = bench::Allocations() - a0;

        physicsWatch.TakeSeconds();  // the reload's own steps are not the level's first frame's
        const double cpu0 = ThreadCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        int outcomeFrames = -1;
        const long long refills0 = bench::PhysicsPoolRefills();
        outcomeAt = -1;
        const int traceFd = OpenAllocationTrace();
        bench::g_trace_fd = traceFd;
        for (int i = 0; i < 60 * 150 && outcomeFrames < 180; ++i) {
            if (i == 60) level.Drive();
            g_driving_frames = i >= 120 && outcomeFrames < 0;
            const long long a = bench::Allocations(), b = bench::BulletAllocations();
            MarkFrame(traceFd, i);
            bench::g_tracing = true;
            const double c0 = ThreadCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            if (i == ProfiledFrameNumber()) ProfiledFrame(level);
            else level.Step();
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = ThreadCpuSeconds();
            bench::g_tracing = false;
            frames.push_back({std::chrono::duration<double>(t1 - t0).count(), c1 - c0, physicsWatch.TakeSeconds(), bench::Allocations() - a,
                              bench::BulletAllocations() - b});
            auto* gm = carsmash::GameManager::instance.Get();
            if (outcomeFrames >= 0) ++outcomeFrames;
            else if (gm && (Shown(gm->CompletePanel) || Shown(gm->FailPanel))) {
                outcomeFrames = 0;
                outcomeAt = i;
                won = Shown(gm->CompletePanel);
            }
        }
        g_driving_frames = false;
        poolRefills = bench::PhysicsPoolRefills() - refills0;
        headroomUsed = bench::PhysicsHeadroomUsed();
        cpu = ThreadCpuSeconds() - cpu0;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }

    // The histogram is of CPU time on the game's thread: on a shared machine wall time mostly
    // measures the other processes. The worst wall time is reported beside it.
    std::vector<double> times;
    times.reserve(frames.size());
    double worstWall = 0.0;
    long long allocs = 0, worstAllocs = 0, allocFrames = 0, bullet = 0;
    int worstAt = 0, slowestAt = 0, worstWallAt = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& f = frames[i];
        times.push_back(f.cpu);
        if (f.wall > worstWall) {
            worstWall = f.wall;
            worstWallAt = static_cast<int>(i);
        }
        if (f.cpu > frames[static_cast<std::size_t>(slowestAt)].cpu) slowestAt = static_cast<int>(i);
        allocs += f.allocations;
        bullet += f.bullet;
        if (f.allocations > 0) ++allocFrames;
        if (f.allocations > worstAllocs) {
            worstAllocs = f.allocations;
            worstAt = static_cast<int>(i);
        }
    }
    const double first = times.empty() ? 0.0 : times.front();
    // Nearest rank: the smallest frame time with at least p of the frames at or below it.
    auto rank = [](std::vector<double>& sorted, double p) {
        if (sorted.empty()) return 0.0;
        const auto k = static_cast<std::size_t>(std::ceil(p * double(sorted.size())));
        return sorted[std::min(sorted.size() - 1, k > 0 ? k - 1 : 0)];
    };
    // The same histogram for the frame outside the physics system's steps: a smash's new
    // contacts are physics work that grows with the pieces hit; what is left is the rest.
    std::vector<double> outside;
    outside.reserve(frames.size());
    int slowestOutsideAt = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        outside.push_back(frames[i].cpu - frames[i].physics);
        if (outside.back() > outside[static_cast<std::size_t>(slowestOutsideAt)]) slowestOutsideAt = static_cast<int>(i);
    }
    const double slowestPhysics = frames.empty() ? 0.0 : frames[static_cast<std::size_t>(slowestAt)].physics;
    std::sort(outside.begin(), outside.end());
    const double outsideP50 = rank(outside, 0.5), outsideWorst = outside.empty() ? 0.0 : outside.back();
    std::sort(times.begin(), times.end());
    const double p50 = rank(times, 0.5), p99 = rank(times, 0.99), worst = times.empty() ? 0.0 : times.back();
    const double n = double(std::max<std::size_t>(1, frames.size()));
    state.counters["frames"] = double(frames.size());
    state.counters["p50_us"] = p50 * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = worst * 1e6;
    state.counters["first_us"] = first * 1e6;
    state.counters["max_over_p50"] = p50 > 0.0 ? worst / p50 : 0.0;
    state.counters["max_wall_us"] = worstWall * 1e6;
    state.counters["max_wall_at_frame"] = worstWallAt;
    state.counters["allocs_mean"] = double(allocs) / n;
    state.counters["allocs_worst"] = double(worstAllocs);
    state.counters["worst_at_frame"] = worstAt;
    state.counters["slowest_at_frame"] = slowestAt;
    state.counters["slowest_physics_us"] = slowestPhysics * 1e6;  // the slowest frame's physics steps
    state.counters["outside_physics_p50_us"] = outsideP50 * 1e6;
    state.counters["outside_physics_max_us"] = outsideWorst * 1e6;
    state.counters["outside_physics_max_over_p50"] = outsideP50 > 0.0 ? outsideWorst / outsideP50 : 0.0;
    state.counters["outside_physics_slowest_at"] = slowestOutsideAt;
    state.counters["frames_allocating"] = double(allocFrames);
    state.counters["bullet_calls"] = double(bullet);
    state.counters["pool_refills"] = double(poolRefills);
    state.counters["pool_headroom_used"] = headroomUsed;
    if (outcomeAt >= 0) {
        state.counters["outcome_at_frame"] = outcomeAt;
        state.counters["outcome_us"] = frames[static_cast<std::size_t>(outcomeAt)].cpu * 1e6;
        state.counters["outcome_allocs"] = double(frames[static_cast<std::size_t>(outcomeAt)].allocations);
    }
    state.counters["reload_ms"] = reloadMs;
    state.counters["reload_allocs"] = double(reloadAllocs);
    // Game seconds (60 frames each) per second of wall time and of this thread's CPU time.
    state.counters["game_s_per_wall_s"] = wall > 0.0 ? n / 60.0 / wall : 0.0;
    state.counters["game_s_per_cpu_s"] = cpu > 0.0 ? n / 60.0 / cpu : 0.0;
    state.SetLabel(label + (won ? ", won" : ", not won"));
}

void WholeLevel1(benchmark::State& state) { WholeLevel(state, 0, "Level 1 (LevelNo 0)"); }
void WholeLevel40(benchmark::State& state) { WholeLevel(state, 39, "Level 40 (LevelNo 39)"); }
void WholeBusiestLevel(benchmark::State& state) {
    const bench::Busiest& b = bench::BusiestLevel();
    WholeLevel(state, b.index, b.name + " (LevelNo " + std::to_string(b.index) + ", busiest)");
}
BENCHMARK(WholeLevel1)->Unit(benchmark::kMillisecond)->Iterations(1);
// The same level drawn by the GL back end into an offscreen window (software GL here: each frame
// is mostly rasterisation, so the figures to read are the first frame and worst over median).
void WholeLevel1Drawn(benchmark::State& state) { WholeLevel(state, 0, "Level 1 (LevelNo 0), GL", true); }
BENCHMARK(WholeLevel1Drawn)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WholeLevel40)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WholeBusiestLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
