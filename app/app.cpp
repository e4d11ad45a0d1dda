#include "app/app.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "app/autoplay.h"
#include "app/balance_report.h"
#include "app/frame_loop.h"
#include "app/input.h"
#include "app/options.h"
#include "app/page.h"
#include "app/quit_signals.h"
#include "app/scenario.h"
#include "game/flow/content_checks.h"
#include "game/flow/game_manager.h"
#include "app/runtime.h"
#include "platform/audio/audio_source.h"
#include "platform/core/frame_stats.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_components.h"
#include "platform/render/window.h"
#include "platform/ui/canvas.h"

namespace carsmash {

namespace {

DrivePolicy PolicyOf(const AppOptions& o) {
    if (auto p = ParseDrivePolicy(o.policy)) return *p;
    return o.careful ? DrivePolicy::Careful : DrivePolicy::FlatOut;
}

// A report's name for the run: its policy, and the car and upgrades when asked for.
std::string RunLabel(const AppOptions& o) {
    std::string label = DrivePolicyName(PolicyOf(o));
    if (o.car >= 0) label += " car " + std::to_string(o.car);
    if (o.upgrades > 0) label += " upgrades " + std::to_string(o.upgrades);
    return label;
}

// The car and upgrade levels a bot run asks for, stored as the garage would store them. A run
// with its own car drives that car all the way: the first gift is marked as received, so
// declining it at level 5 does not hand over and select the gift car instead.
void SetUpGarage(engine::Engine& e, const AppOptions& o) {
    if (o.car >= 0) {
        e.prefs().SetInt("Car" + std::to_string(o.car), 1);
        e.prefs().SetInt("CurrentVehicle", o.car);
        e.prefs().SetInt("CarSelection", 1);
    }
    if (o.upgrades > 0)
        for (const char* key : {"Breaklvl", "Suspensionlvl", "Enginelvl"}) e.prefs().SetInt(key, o.upgrades);
}

int CheckContent(Runtime& rt) {
    auto& e = rt.engine();
    engine::log::SetQuiet(true);
    auto errors = e.content().CheckAll(e.options().buildList);
    for (auto& g : CheckGameContent(e.content())) errors.push_back(g);
    for (auto& c : CheckConfigFiles(e.content().contentDir())) errors.push_back(c);
    engine::log::SetQuiet(false);
    for (const auto& err : errors) std::printf("%s\n", err.ToString().c_str());
    std::printf("content: %zu scenes, %zu templates, %zu problems\n", e.options().buildList.size(),
                e.content().TemplateNames().size(), errors.size());
    return errors.empty() ? 0 : 1;
}

// Opens the first scene; false (and the reason on stderr) when the content cannot start a game.
bool StartGame(Runtime& rt) {
    std::string error;
    if (rt.Start(&error)) return true;
    std::fprintf(stderr, "carsmash: cannot start: %s\n", error.c_str());
    return false;
}

// What --sound-report prints at exit: the mix's loudness and how often each sound started.
void PrintSoundReport(Runtime& rt) {
    const engine::audio::SoundReport r = rt.audio().device().Report();
    std::printf("sound: %.1f s mixed on %s, peak %.3f (voices summed %.3f), limiter on %.2f s, deepest cut x%.2f, %d dropped, %d merged\n",
                r.mixedSeconds, std::string(rt.audio().device().Name()).c_str(), r.outputPeak, r.mixPeak, r.limitedSeconds,
                r.lowestGain, r.dropped, r.merged);
    std::string plays;
    for (const auto& [clip, n] : r.plays) plays += " " + clip + " " + std::to_string(n);
    std::printf("sound: plays%s\n", plays.empty() ? " none" : plays.c_str());
}

bool TakeScreenshot(Runtime& rt, const std::string& file) {
    std::string error;
    if (!rt.render().renderer().Screenshot(file, &error)) {
        std::fprintf(stderr, "carsmash: screenshot %s failed: %s\n", file.c_str(), error.c_str());
        return false;
    }
    std::printf("carsmash: screenshot written to %s\n", file.c_str());
    return true;
}

// Headless: the virtual clock, no audio device; a screenshot renders offscreen through GL.
int RunHeadless(const AppOptions& o) {
    engine::ui::FitCanvasToScreen({static_cast<float>(o.width), static_cast<float>(o.height)});
    std::unique_ptr<engine::render::Window> window;
    std::unique_ptr<engine::render::Renderer> renderer;
    if (!o.screenshot.empty()) {
        engine::render::WindowDesc desc;
        desc.width = o.width;
        desc.height = o.height;
        desc.offscreen = true;
        desc.hidden = true;
        std::string error;
        window = engine::render::Window::Create(desc, &error);
        if (window) {
            const auto size = window->drawable_size();
            engine::render::GlRendererOptions glo;
            glo.present = false;
            renderer = engine::render::GlRenderer::Create(size.x, size.y, &error, glo);
        }
        if (!renderer) {
            std::fprintf(stderr, "carsmash: no offscreen GL for the screenshot: %s\n", error.c_str());
            return 1;
        }
    }
    Runtime rt(o, std::move(renderer));
    if (o.checkContent) return CheckContent(rt);
    if (window) rt.render().SetViewport(glm::vec2(window->drawable_size()));
    if (!o.scenario.empty()) {
        ScenarioHooks hooks;
        hooks.remoteConfig = [&rt](const nlohmann::json& values) { rt.UseRemoteValues(values); };
        hooks.ads = [&rt](const nlohmann::json& layer) { rt.ApplyAdSettings(layer); };
        // With --screenshot and --at, the frame at that time; with no --at (or a time the run
        // never reached), the frame the scenario ended on (a state it reached).
        bool shot = false, shotFailed = false;
        if (!o.screenshot.empty() && o.screenshotAt > 0.0)
            hooks.afterFrame = [&]() {
                if (shot || rt.engine().time().realtimeSinceStartup < o.screenshotAt) return;
                shot = true;
                shotFailed = !TakeScreenshot(rt, o.screenshot);
            };
        const int result = RunScenarioFile(rt, o.scenario, hooks);
        if (o.soundReport) PrintSoundReport(rt);
        if (!o.screenshot.empty() && !shot && !TakeScreenshot(rt, o.screenshot)) return 1;
        if (shotFailed) return 1;
        return result;
    }
    auto& e = rt.engine();
    if (o.autoplay) SetUpGarage(e, o);
    if (!StartGame(rt)) return 1;
    std::unique_ptr<BalanceReport> report;
    if (o.autoplay && !o.report.empty()) report = std::make_unique<BalanceReport>(o.report, RunLabel(o));
    std::unique_ptr<Autoplay> bot;
    if (o.autoplay) bot = std::make_unique<Autoplay>(rt, o.levels, PolicyOf(o), report.get());
    bool shot = false;
    while (!e.QuitRequested()) {
        if (bot) {
            bot->BeforeFrame();
            if (bot->Done()) break;
        }
        rt.StepFrame();
        const double t = e.time().realtimeSinceStartup;
        if (!o.screenshot.empty() && !shot && t >= o.screenshotAt) {
            shot = true;
            if (!TakeScreenshot(rt, o.screenshot)) return 1;
            if (o.seconds <= 0.0) break;
        }
        if (o.seconds > 0.0 && t >= o.seconds) break;
    }
    if (bot) {
        std::printf("autoplay: %d levels won, %d failed, coins %d\n", bot->won(), bot->failed(), GameManager::Coins());
        // The game's own frame on the virtual clock (the engine keeps the whole run's): what the
        // desktop and the browser compare.
        const auto f = e.frameStats().Summary();
        std::printf("frames: %ld, median %.0f us, p99 %.0f us, worst %.1f ms\n", f.frames, f.p50 * 1e6, f.p99 * 1e6,
                    f.max * 1e3);
    }
    if (report) std::printf("report: %s\n", SummaryText(Summarise(report->Document())).c_str());
    if (o.soundReport) PrintSoundReport(rt);
    return 0;
}

// Windowed: the real clock, v-sync and a frame cap; minimised, hidden (a browser tab in the
// background) or unfocused, the game pauses and goes quiet until it comes back. Held on the heap
// and stepped frame by frame by RunFrames, which in the browser returns to the page between frames.
class WindowedGame {
public:
    WindowedGame(const AppOptions& o, std::unique_ptr<engine::render::Window> window,
                 std::unique_ptr<engine::render::Renderer> renderer)
        : o_(o), window_(std::move(window)), rt_(std::make_unique<Runtime>(o, std::move(renderer))) {
        rt_->render().SetViewport(glm::vec2(window_->drawable_size()));
    }
    ~WindowedGame() {
        if (o_.soundReport) PrintSoundReport(*rt_);
    }

    bool Start() {
        if (o_.autoplay) SetUpGarage(rt_->engine(), o_);
        if (!StartGame(*rt_)) return false;
        if (o_.autoplay && !o_.report.empty()) report_ = std::make_unique<BalanceReport>(o_.report, RunLabel(o_));
        if (o_.autoplay) bot_ = std::make_unique<Autoplay>(*rt_, o_.levels, PolicyOf(o_), report_.get());
        last_ = Clock::now();
        return true;
    }

    FrameResult Step() {
        auto& e = rt_->engine();
        if (e.QuitRequested()) return FrameResult::Quit;
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
                case SDL_QUIT: e.Quit(); break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        const auto d = window_->drawable_size();
                        rt_->render().renderer().Resize(d.x, d.y);
                        rt_->render().SetViewport(glm::vec2(d));
                    } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                               ev.window.event == SDL_WINDOWEVENT_HIDDEN) {
                        if (!paused_) {
                            paused_ = true;
                            soundWasPaused_ = engine::AudioListener::pause();  // e.g. by the offline panel
                            engine::AudioListener::SetPause(true);
                            e.SetApplicationPaused(true);
                        }
                    } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED ||
                               ev.window.event == SDL_WINDOWEVENT_SHOWN) {
                        if (paused_) {
                            paused_ = false;
                            engine::AudioListener::SetPause(soundWasPaused_);
                            e.SetApplicationPaused(false);
                            last_ = Clock::now();  // the time away is not game time
                        }
                    }
                    break;
                case SDL_KEYDOWN:
                    if (ev.key.keysym.sym == SDLK_F11) window_->SetFullscreen(!window_->fullscreen());
                    break;
                default: break;
            }
            InputEvent(*rt_, *window_, ev);
        }
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        if (paused_) return QuitSignalled() ? FrameResult::Quit : FrameResult::Paused;  // no frames run while paused to notice it
        if (bot_) {
            bot_->BeforeFrame();
            if (bot_->Done()) return FrameResult::Quit;
        }
        rt_->Frame(dt);
        if (!o_.screenshot.empty() && !shot_ && e.time().realtimeSinceStartup >= o_.screenshotAt) {
            shot_ = true;
            TakeScreenshot(*rt_, o_.screenshot);
        }
        window_->Swap();
        return FrameResult::Played;
    }

    double FrameSeconds() { return 1.0 / rt_->engine().time().FrameRateOrDefault(); }

private:
    using Clock = std::chrono::steady_clock;
    const AppOptions o_;
    std::unique_ptr<engine::render::Window> window_;
    std::unique_ptr<Runtime> rt_;
    std::unique_ptr<BalanceReport> report_;  // before the bot, which writes into it
    std::unique_ptr<Autoplay> bot_;
    Clock::time_point last_;
    bool paused_ = false;
    bool soundWasPaused_ = false;  // the sound's pause before the window lost focus
    bool shot_ = false;
};

int RunWindowed(const AppOptions& o) {
    engine::render::WindowDesc desc;
    desc.width = o.width;
    desc.height = o.height;
    desc.fullscreen = o.fullscreen && !o.windowed;
    std::string error;
    auto window = engine::render::Window::Create(desc, &error);
    if (!window) {
        std::fprintf(stderr, "carsmash: cannot open a window (%s); running headless with the bot\n", error.c_str());
        AppOptions h = o;
        h.headless = true;
        h.autoplay = true;
        return RunHeadless(h);
    }
    // Game controllers: their triggers drive (app/input.cpp opens each one as it is plugged in)
    // and a hit rumbles them.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) engine::log::Warn("no game controller support: {}", SDL_GetError());
    const auto drawable = window->drawable_size();
    engine::ui::FitCanvasToScreen(glm::vec2(drawable));
    auto renderer = engine::render::GlRenderer::Create(drawable.x, drawable.y, &error);
    if (!renderer) {
        std::fprintf(stderr, "carsmash: the GL renderer failed (%s); running headless with the bot\n", error.c_str());
        window.reset();
        AppOptions h = o;
        h.headless = true;
        h.autoplay = true;
        return RunHeadless(h);
    }
    auto game = std::make_shared<WindowedGame>(o, std::move(window), std::move(renderer));
    if (!game->Start()) return 1;
    return RunFrames([game] { return game->Step(); }, [game] { return game->FrameSeconds(); });
}

}  // namespace

int RunApp(int argc, char** argv) {
    AppOptions options;
    if (auto code = ParseOptions(argc, argv, options)) return *code;
    InstallQuitSignals();
    ConnectToPage();
    if (!options.reportFrom.empty() && !options.autoplay) {
        // Draws finished runs (one per policy) into one page.
        std::vector<std::filesystem::path> inputs(options.reportFrom.begin(), options.reportFrom.end());
        std::string error;
        if (options.report.empty() || !WriteBalanceHtml(inputs, options.report, &error)) {
            std::fprintf(stderr, "carsmash: %s\n", options.report.empty() ? "--report-from needs --report FILE.html" : error.c_str());
            return 1;
        }
        std::printf("carsmash: report written to %s\n", options.report.c_str());
        return 0;
    }
    if (options.checkContent) options.headless = true;
    if (options.headless) return RunHeadless(options);
    if (!engine::render::DisplayAvailable()) {
        std::printf("carsmash: no display available; running --headless --autoplay instead\n");
        options.headless = true;
        options.autoplay = true;
        return RunHeadless(options);
    }
    return RunWindowed(options);
}

}  // namespace carsmash
