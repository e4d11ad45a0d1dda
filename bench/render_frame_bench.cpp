// Preparing a frame for the GPU on the busiest level: RenderSystem::BuildFrame (collecting the
// scene's meshes, lights and blob shadows, then the UI, particle and ad-overlay passes), and,
// through an offscreen OpenGL window, the GL back end's Render of that frame (culling, sorting,
// draw calls) with its draw-call count. Also counts heap allocations per prepared frame.
//
// The level is the level template with the most mesh renderers (its props' templates counted
// in), found by reading the content, driven from a fresh profile with the throttle held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <epoxy/gl.h>
#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "bench/alloc_counter.h"
#include "bench/offscreen_gl.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/render/frame_contributor.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/render/window.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// ---------------------------------------------------------------- the busiest level

struct LevelPick {
    int index = -1;  // LevelNo
    std::string name;
    int meshRenderers = 0;
};

json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in, nullptr, false);
}

// Mesh renderers in a template's object tree, nested templates expanded.
class MeshCounter {
public:
    explicit MeshCounter(const fs::path& templatesDir) {
        for (const auto& entry : fs::recursive_directory_iterator(templatesDir))
            if (entry.path().extension() == ".json") files_[entry.path().stem().string()] = entry.path();
    }
    int Template(const std::string& name) {
        if (auto it = counts_.find(name); it != counts_.end()) return it->second;
        counts_[name] = 0;  // a template naming itself counts once
        const auto file = files_.find(name);
        const int n = file == files_.end() ? 0 : Object(ReadJson(file->second));
        counts_[name] = n;
        return n;
    }
    int Object(const json& o) {
        if (!o.is_object()) return 0;
        int n = 0;
        if (auto t = o.find("template"); t != o.end() && t->is_string()) n += Template(t->get<std::string>());
        if (auto cs = o.find("components"); cs != o.end() && cs->is_array())
            for (const auto& c : *cs)
                if (c.is_object() && c.value("type", "") == "MeshRenderer") ++n;
        if (auto ch = o.find("children"); ch != o.end() && ch->is_array())
            for (const auto& c : *ch) n += Object(c);
        return n;
    }

private:
    std::map<std::string, fs::path> files_;
    std::map<std::string, int> counts_;
};

// The game manager's level list in the game scene: LevelNo n plays entry n on a fresh profile.
const json* FindLevelList(const json& o) {
    if (o.is_object()) {
        if (auto it = o.find("levels"); it != o.end() && it->is_array() && !it->empty() && (*it)[0].is_string())
            return &*it;
        for (const auto& [key, value] : o.items())
            if (const json* found = FindLevelList(value)) return found;
    } else if (o.is_array()) {
        for (const auto& value : o)
            if (const json* found = FindLevelList(value)) return found;
    }
    return nullptr;
}

const LevelPick& BusiestLevel() {
    static const LevelPick pick = [] {
        LevelPick best;
        const fs::path content(CARSMASH_CONTENT_DIR);
        const json scene = ReadJson(content / "scenes" / "Game.json");
        const json* levels = FindLevelList(scene);
        if (!levels) return best;
        MeshCounter counter(content / "templates");
        const std::size_t last = std::min<std::size_t>(levels->size(), carsmash::GameManager::kLastLevelIndex + 1);
        for (std::size_t i = 0; i < last; ++i) {  // beyond the last index the campaign restarts
            const std::string name = (*levels)[i].get<std::string>();
            const int n = counter.Template(name);
            if (n > best.meshRenderers) best = {static_cast<int>(i), name, n};
        }
        return best;
    }();
    return pick;
}

// ---------------------------------------------------------------- a driven level

constexpr int kWidth = 540;  // the default window
constexpr int kHeight = 960;

// The busiest level on a fresh profile, started, the throttle held, a few seconds into the drive.
struct DrivenLevel {
    std::unique_ptr<OffscreenGl> gl;  // outlives the runtime (its renderer's context)
    std::unique_ptr<carsmash::Runtime> rt;
    fs::path dir;
    std::string error;

    explicit DrivenLevel(bool withGl) {
        engine::log::SetQuiet(true);
        const LevelPick& level = BusiestLevel();
        if (level.index < 0) {
            error = "no level list in the game scene";
            return;
        }
        std::unique_ptr<engine::render::Renderer> renderer;
        if (withGl) {
            gl = std::make_unique<OffscreenGl>(kWidth, kHeight);
            if (!gl->renderer) {
                error = "no offscreen OpenGL: " + gl->error;
                return;
            }
            renderer = std::move(gl->renderer);
        }
        carsmash::AppOptions o;
        o.headless = true;
        o.fresh = true;
        rt = std::make_unique<carsmash::Runtime>(o, std::move(renderer));
        dir = rt->dataDir();
        rt->render().SetViewport({float(kWidth), float(kHeight)});
        rt->engine().prefs().SetInt("LevelNo", level.index);
        rt->Start();
        for (int i = 0; i < 1200 && !carsmash::GameManager::instance; ++i) rt->StepFrame();
        auto* gm = carsmash::GameManager::instance.Get();
        if (!gm) {
            error = "the game scene did not start";
            return;
        }
        if (!gm->ActiveLevel || !gm->ActiveLevel->name().starts_with(level.name)) {
            error = "LevelNo " + std::to_string(level.index) + " did not spawn " + level.name;
            return;
        }
        rt->StepFrame();  // the first picture, then the player's taps
        if (gm->UpgradePanel) gm->UpgradePanel->SetActive(false);  // closes the upgrades
        TapStart();
        for (int i = 0; i < 180; ++i) Step();  // up to speed, every list and cache grown
    }
    ~DrivenLevel() {
        rt.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // The start button as a tap presses it (its bindings start the drive and hide it).
    void TapStart() {
        engine::GameObject* start = rt->engine().activeScene().FindPath("Canvas/GameplayPanel/StartButton");
        auto* button = start ? start->GetComponent<engine::ui::Button>() : nullptr;
        if (!button || !button->Click()) carsmash::GameManager::instance->CallOperation("MoveAI");
    }
    double Kmh() const {
        auto* follower = carsmash::FollowTrack::instance.Get();
        auto* car = follower ? follower->carController.Get() : nullptr;
        return car ? car->speed() : 0.0;
    }
    // The on-screen throttle held down, as a finger would (a boss level shows it after its intro).
    void Step() {
        for (engine::PedalControl* p : rt->engine().FindObjectsOfType<engine::PedalControl>())
            if (p->pedal == engine::Pedal::Throttle) p->Press();
        rt->StepFrame();
    }
    bool Ready(benchmark::State& state) {
        if (error.empty()) return true;
        state.SkipWithError(error.c_str());
        return false;
    }
};

// The level's name and the car's speed at the end of the run.
void Describe(benchmark::State& state, const DrivenLevel& level) {
    state.SetLabel(BusiestLevel().name);
    state.counters["kmh"] = level.Kmh();
}

void FrameCounters(benchmark::State& state, const engine::render::FrameDesc& f) {
    state.counters["meshes"] = double(f.meshes.size());
    state.counters["billboards"] = double(f.billboards.size());
    state.counters["shadows"] = double(f.shadows.size());
    state.counters["ui_rects"] = double(f.ui.rects().size());
    state.counters["ui_texts"] = double(f.ui.texts().size());
}

void RenderCounters(benchmark::State& state, const engine::render::RenderStats& s) {
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["drawn"] = s.meshes_drawn;
    state.counters["culled"] = s.meshes_culled;
    state.counters["triangles"] = double(s.triangles);
    state.counters["text_misses"] = s.text_rasterised;
}

// The class name of a system, without its namespaces.
std::string ClassName(const engine::EngineSystem& sys) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(sys).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(sys).name();
    std::free(demangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

// ---------------------------------------------------------------- benchmarks

// BuildFrame alone, the level going on between frames (the frame step itself is not timed).
void BuildFrameBusiestLevel(benchmark::State& state) {
    DrivenLevel level(false);
    if (!level.Ready(state)) return;
    auto& render = level.rt->render();
    long long allocations = 0;
    long long frames = 0;
    for (auto _ : state) {
        level.Step();
        const long long before = bench::Allocations();
        const auto t0 = std::chrono::steady_clock::now();
        render.BuildFrame();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += bench::Allocations() - before;
        ++frames;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames);
    FrameCounters(state, render.lastFrame());
    Describe(state, level);
}
BENCHMARK(BuildFrameBusiestLevel)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

// Where BuildFrame's time goes, on one frame held still: each pass that adds to the frame (UI,
// particles, ad overlay) timed again on its own into a scratch frame; "scene" is the rest, the
// walk over the scene's objects collecting meshes, lights and blob shadows. The time column is
// BuildFrame's.
void BuildFramePassesBusiestLevel(benchmark::State& state) {
    DrivenLevel level(false);
    if (!level.Ready(state)) return;
    auto& render = level.rt->render();
    struct Pass {
        std::string name;
        engine::render::FrameContributor* contributor;
        double seconds = 0.0;
        long long allocations = 0;
    };
    std::vector<Pass> passes;
    for (engine::EngineSystem* sys : level.rt->engine().systems())
        if (auto* c = dynamic_cast<engine::render::FrameContributor*>(sys)) passes.push_back({ClassName(*sys), c});
    engine::render::FrameDesc scratch;
    for (Pass& p : passes) p.contributor->Contribute(scratch, render.viewport());  // grown once
    double total = 0.0;
    long long totalAllocations = 0;
    long long frames = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        long long before = bench::Allocations();
        auto t0 = Clock::now();
        render.BuildFrame();
        const double built = std::chrono::duration<double>(Clock::now() - t0).count();
        total += built;
        totalAllocations += bench::Allocations() - before;
        for (Pass& p : passes) {
            scratch.Clear();
            before = bench::Allocations();
            t0 = Clock::now();
            p.contributor->Contribute(scratch, render.viewport());
            p.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            p.allocations += bench::Allocations() - before;
        }
        ++frames;
        state.SetIterationTime(built);
    }
    double scene = total;
    long long sceneAllocations = totalAllocations;
    for (const Pass& p : passes) {
        state.counters[p.name + "_us"] = p.seconds / double(frames) * 1e6;
        state.counters[p.name + "_allocs"] = double(p.allocations) / double(frames);
        scene -= p.seconds;
        sceneAllocations -= p.allocations;
    }
    state.counters["scene_us"] = scene / double(frames) * 1e6;
    state.counters["scene_allocs"] = double(sceneAllocations) / double(frames);
    int objects = 0, components = 0;
    for (engine::Scene* s : {&level.rt->engine().activeScene(), &level.rt->engine().persistentScene()})
        for (const auto& go : s->objects()) {
            ++objects;
            components += static_cast<int>(go->components().size());
        }
    state.counters["objects"] = objects;
    state.counters["components"] = components;
    Describe(state, level);
}
BENCHMARK(BuildFramePassesBusiestLevel)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The GL back end drawing the prepared frame at 540x960 (culling, sorting, state, draw calls),
// up to the finished picture (glFinish). The CPU column is the calling thread's: our back end and
// the driver's front end; a software GL rasterises on threads of its own.
void GlRenderBusiestLevel(benchmark::State& state) {
    DrivenLevel level(true);
    if (!level.Ready(state)) return;
    auto& renderer = level.rt->render().renderer();
    const auto& frame = level.rt->render().lastFrame();  // as the last frame step drew it
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        renderer.Render(frame);
        glFinish();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
    FrameCounters(state, frame);
    RenderCounters(state, renderer.stats());
    Describe(state, level);
}
BENCHMARK(GlRenderBusiestLevel)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A whole frame of the game, the level going on: with the null renderer (as headless runs) and
// with the GL renderer drawing it (as the window does); the difference is the drawing.
void GameFrameBusiestLevel(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    DrivenLevel level(gl);
    if (!level.Ready(state)) return;
    const long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        level.Step();
        if (gl) glFinish();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(frames);
    if (gl) RenderCounters(state, level.rt->render().renderer().stats());
    Describe(state, level);
    state.SetLabel(BusiestLevel().name + (gl ? ", gl" : ", null"));
}
BENCHMARK(GameFrameBusiestLevel)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

// The benchmarks' context names the level and the GL implementation the figures come from.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const LevelPick& level = BusiestLevel();
    benchmark::AddCustomContext("level", level.index < 0 ? "none found" : level.name + " (LevelNo " + std::to_string(level.index) +
                                                                              ", " + std::to_string(level.meshRenderers) + " mesh renderers)");
    {
        OffscreenGl gl(kWidth, kHeight);
        benchmark::AddCustomContext("gl", gl.renderer ? gl.window->gl_description() : "none: " + gl.error);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
