#include "app/runtime.h"

#include <cstdlib>

#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"
#include "platform/render/null_renderer.h"
#include "platform/render/render_components.h"
#include "platform/spline/spline_components.h"
#include "platform/tween/transform_tweens.h"

namespace carsmash {

namespace fs = std::filesystem;

namespace {

fs::path MakeFreshDir() {
    std::string templ = (fs::temp_directory_path() / "carsmash-XXXXXX").string();
    if (char* made = ::mkdtemp(templ.data())) return made;
    return fs::temp_directory_path() / "carsmash-fresh";
}

}  // namespace

void RegisterAllComponents(engine::ComponentRegistry& registry) {
    engine::RegisterSplineComponents(registry);
    engine::RegisterAudioComponents(registry);
    engine::RegisterRenderComponents(registry);
}

void DeclareAllAssets(engine::Engine& engine) {
    auto& assets = engine.content().assets();
    engine::AudioSystem::DeclareClips(assets);
    engine::Materials::Load(engine.content().contentDir() / "config" / "materials.json");
    engine::Materials::Declare(assets);
    engine::MeshLibrary::Declare(assets);
}

Runtime::Runtime(const AppOptions& options, std::unique_ptr<engine::render::Renderer> renderer) : options_(options) {
    engine::log::SetDebugEnabled(options_.verbose);
    data_dir_ = options_.fresh ? MakeFreshDir() : (options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir);
    std::error_code ec;
    fs::create_directories(data_dir_, ec);
    if (ec) engine::log::Error("cannot create the data directory {}: {}", data_dir_.string(), ec.message());

    tweens_ = std::make_unique<engine::TweenSystem>();
    audio_ = std::make_unique<engine::AudioSystem>(
        options_.headless ? std::unique_ptr<engine::audio::AudioDevice>(std::make_unique<engine::audio::NullAudioDevice>())
                          : engine::audio::OpenAudioDevice());
    render_ = std::make_unique<engine::RenderSystem>(
        renderer ? std::move(renderer) : std::unique_ptr<engine::render::Renderer>(std::make_unique<engine::render::NullRenderer>()));

    engine::EngineOptions eo;
    eo.contentDir = options_.contentDir.empty() ? fs::path(CARSMASH_CONTENT_DIR) : options_.contentDir;
    eo.profilePath = data_dir_ / "profile.db";
    engine_ = std::make_unique<engine::Engine>(eo);
    RegisterAllComponents(engine_->registry());
    DeclareAllAssets(*engine_);
    engine_->time().targetFrameRate = 60;
    // Frame order of the systems: tweens after the routines, then sound, then the picture last
    // (it collects what the others contributed).
    engine_->AddSystem(tweens_.get());
    engine_->AddSystem(audio_.get());
    engine_->AddSystem(render_.get());
}

Runtime::~Runtime() { engine_.reset(); }

void Runtime::Start() { engine_->LoadScene(0); }

void Runtime::Frame(double unscaledDt) { engine_->Frame(unscaledDt); }

}  // namespace carsmash
