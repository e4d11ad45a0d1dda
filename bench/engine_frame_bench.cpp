// The engine's own frame: 1,000 active objects with an Update, on the virtual clock.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

// Gives each object real per-frame work: a virtual Update that also writes its transform, so the
// measured frame covers both dispatch and transform changes.
class Spinner : public engine::Component {
    ENGINE_COMPONENT(Spinner, engine::Component)
public:
    float angle = 0.0f;
    void Update() override {
        // Scaled by frame time, so a 0.02 s frame turns it 1.8 degrees.
        angle += 90.0f * engine::Time().deltaTime;
        transform().SetLocalEulerAngles({0.0f, angle, 0.0f});
    }
};

void EngineFrame1000Objects(benchmark::State& state) {
    engine::log::SetQuiet(true);
    engine::Engine e({});
    for (int i = 0; i < 1000; ++i) {
        auto& go = e.CreateObject("Spinner");
        // Lays out a 40 by 25 grid; the integer division picks the row, so i = 85 lands at x 5, z
        // 2.
        go.transform().SetPosition({float(i % 40), 0.0f, float(i / 40)});
        go.AddComponent<Spinner>();
    }
    e.StepFrames(10);  // starts done, vectors grown
    // Read after the set-up and warm-up, so their allocations stay out of the per-frame figure.
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        e.StepFrame();
        ++frames;
    }
    // Dividing as doubles keeps fractions: 5 allocations over 10 frames report 0.5.
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
}
BENCHMARK(EngineFrame1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
