#include "app/runtime.h"

#include "platform/vehicle/touch_input.h"

#include "app/ad_overlay.h"
#include "app/fps_overlay.h"
#include "app/quit_signals.h"
#include "app/save_notice.h"

#include <cstdlib>

#include "platform/anim/anim_system.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/render/null_renderer.h"
#include "platform/render/render_components.h"
#include "platform/sdk/ad_config.h"
#include "platform/sdk/ad_mediation_sdk_local.h"
#include "platform/sdk/ad_network.h"
#include "platform/sdk/ad_network_sdk_local.h"
#include "platform/sdk/consent_local.h"
#include "platform/sdk/analytics_jsonl.h"
#include "platform/sdk/attribution_jsonl.h"
#include "platform/sdk/remote_config_local.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/register.h"
#include "services/analytics/global_constant.h"
#include "services/analytics/register.h"
#include "platform/spline/spline_components.h"
#include "platform/ui/ui_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "game/flow/register.h"
#include "game/frontend/register.h"
#include "game/garage/register.h"
#include "game/obstacles/register.h"
#include "game/scenery/register.h"
#include "game/vehicle/register.h"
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
    engine::RegisterPhysicsComponents(registry);
    engine::RegisterVehicleComponents(registry);
    engine::RegisterSplineComponents(registry);
    engine::RegisterAudioComponents(registry);
    engine::RegisterRenderComponents(registry);
    engine::ui::RegisterUiComponents(registry);
    engine::anim::RegisterAnimComponents(registry);
    RegisterAnalyticsComponents(registry);
    RegisterAdsComponents(registry);
    RegisterFlowComponents(registry);
    carsmash::RegisterVehicleComponents(registry);
    RegisterObstacleComponents(registry);
    RegisterSceneryComponents(registry);
    RegisterFrontendComponents(registry);
    RegisterGarageComponents(registry);
}

void DeclareAllAssets(engine::Engine& engine) {
    auto& assets = engine.content().assets();
    engine::AudioSystem::DeclareClips(assets);
    engine::AudioSystem::MakeClipsOnWarmUp(engine.content());
    engine::Materials::Load(engine.content().contentDir() / "config" / "materials.json");
    engine::Materials::Declare(assets);
    engine::MeshLibrary::LoadFolder(engine.content().contentDir() / "meshes");
    engine::MeshLibrary::Declare(assets);
}

Runtime::Runtime(const AppOptions& options, std::unique_ptr<engine::render::Renderer> renderer) : options_(options) {
    engine::log::SetDebugEnabled(options_.verbose);
    data_dir_ = options_.fresh ? MakeFreshDir() : (options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir);
    std::error_code ec;
    fs::create_directories(data_dir_, ec);
    if (ec) engine::log::Error("cannot create the data directory {}: {}", data_dir_.string(), ec.message());
    if (options_.fresh)
        engine::log::Info("data directory for this run: {}{}", data_dir_.string(),
                          options_.keepData ? " (kept at exit)" : " (removed at exit)");

    physics_ = std::make_unique<engine::PhysicsSystem>();
    tweens_ = std::make_unique<engine::TweenSystem>();
    ui_ = std::make_unique<engine::ui::UiSystem>();
    anim_ = std::make_unique<engine::anim::AnimSystem>();
    std::unique_ptr<engine::audio::AudioDevice> sound;
    if (options_.headless) {
        auto quiet = std::make_unique<engine::audio::NullAudioDevice>();
        quiet->SetMixing(options_.soundReport);  // the report's loudness figures need a real mix
        sound = std::move(quiet);
    } else {
        sound = engine::audio::OpenAudioDevice();
    }
    audio_ = std::make_unique<engine::AudioSystem>(std::move(sound));
    render_ = std::make_unique<engine::RenderSystem>(
        renderer ? std::move(renderer) : std::unique_ptr<engine::render::Renderer>(std::make_unique<engine::render::NullRenderer>()));

    engine::EngineOptions eo;
    eo.contentDir = options_.contentDir.empty() ? fs::path(CARSMASH_CONTENT_DIR) : options_.contentDir;
    eo.profilePath = data_dir_ / "profile.db";
    engine_ = std::make_unique<engine::Engine>(eo);
    RegisterAllComponents(engine_->registry());
    DeclareAllAssets(*engine_);
    engine_->time().targetFrameRate = 60;
    // A new scene brings its own controls: nothing pressed in the last one stays pressed (the
    // handbrake a released throttle set would otherwise hold the next level's car at its start).
    engine_->onSceneLoaded = [](engine::Scene&) { engine::TouchInput::Shared().Clear(); };

    // The SDK stand-ins: analytics and attribution write analytics.jsonl in the data directory;
    // remote values come from --remote-config (a file or an http:// address) or stay built in.
    // Headless, the remote config works inline so a run is repeatable.
    auto sink = std::make_shared<engine::sdk::JsonlSink>(data_dir_ / engine::sdk::kAnalyticsFileName);
    engine::sdk::RemoteConfigSettings remote;
    if (!options_.remoteConfig.empty()) remote.source = engine::sdk::RemoteConfigSource::FromArgument(options_.remoteConfig);
    remote.online = [offline = options_.offline] { return !offline; };
    remote.work_inline = options_.headless;
    // --offline also takes the device's route away (the connectivity guard sees no network);
    // otherwise the device is asked, and headless runs always have one.
    engine::device::ForceReachability(options_.offline ? std::optional(engine::NetworkReachability::NotReachable)
                                                       : std::nullopt);
    // The local ad network: content/config/ads.json, then --ads, --seed, --offline. Headless it
    // runs on the frame's clock (advanced before each frame) so a run is repeatable; windowed
    // it works on its own thread in real time, as a real SDK does.
    std::vector<std::string> adErrors;
    auto adConfig = engine::sdk::AdNetworkConfig::FromContent(eo.contentDir, &adErrors);
    if (!options_.ads.empty()) adConfig.ApplyFile(options_.ads, &adErrors);
    if (options_.seed) adConfig.seed = *options_.seed;
    if (options_.offline) adConfig.offline = true;
    for (const auto& err : adErrors) engine::log::Error("ads: {}", err);
    ad_time_scale_ = adConfig.time_scale;
    ad_network_ = std::make_unique<engine::sdk::LocalAdNetwork>(
        adConfig, options_.headless ? engine::sdk::AdNetworkClock::Manual : engine::sdk::AdNetworkClock::RealTime);
    InstallAdSettings(adConfig.settings);
    ad_overlay_ = std::make_unique<AdOverlay>(*ad_network_);

    engine::sdk::SdkRegistry sdks;
    InstallAdSdks(sdks);
    sdks.eventLog = std::make_shared<engine::sdk::JsonlEventLog>(sink);
    sdks.designEvents = std::make_shared<engine::sdk::JsonlDesignEvents>(sink);
    sdks.structuredEvents = std::make_shared<engine::sdk::JsonlStructuredEvents>(sink);
    sdks.attribution = std::make_shared<engine::sdk::JsonlAttribution>(sink);
    sdks.remoteConfig = std::make_shared<engine::sdk::LocalRemoteConfig>(engine_->mainThread(), std::move(remote));
    engine::sdk::SdkRegistry::Install(std::move(sdks));
    GlobalConstant::UseLogs = options_.verbose;
    // The app's focus changes reach the network ad SDK as foreground/background notifications
    // (the app-open ads listen to them); whichever network SDK is installed at that moment.
    engine_->onApplicationPause = [](bool paused) {
        const auto& installed = engine::sdk::SdkRegistry::Current().networkAds;
        if (auto* sdk = dynamic_cast<engine::sdk::LocalNetworkAdSdk*>(installed.get()))
            sdk->NotifyAppStateChanged(paused ? engine::sdk::AppState::Background : engine::sdk::AppState::Foreground);
    };
    // Frame order of the systems: tweens after the routines, then sound, then the picture last
    // (it collects what the others contributed).
    engine_->AddSystem(physics_.get());
    engine_->AddSystem(tweens_.get());
    engine_->AddSystem(audio_.get());
    engine_->AddSystem(render_.get());
    // The UI and particles add to the frame the render system builds; UI-layer particles on top.
    engine::ui::SetupUi(*engine_, *ui_);
    engine::anim::SetupAnim(*engine_, *anim_);
    engine_->AddSystem(ad_overlay_.get());  // drawn over everything else
    save_notice_ = std::make_unique<SaveNotice>();
    engine_->AddSystem(save_notice_.get());
    if (options_.fps) {
        fps_overlay_ = std::make_unique<FpsOverlay>();
        engine_->AddSystem(fps_overlay_.get());
    }
}

Runtime::~Runtime() {
    const engine::EngineScope scope(*engine_);
    // The remote config's worker posts to the engine's queue: stop it first.
    ad_overlay_->SetConsent(nullptr);
    engine::sdk::SdkRegistry::Clear();
    // The engine takes this run's session with it: the app-open state, the forced route, the
    // published instances.
    engine_.reset();
    ad_network_.reset();
    // A --fresh directory is this run's alone: the profile writer has finished with it above.
    if (options_.fresh && !options_.keepData) {
        std::error_code ec;
        fs::remove_all(data_dir_, ec);
        if (ec) engine::log::Warn("cannot remove the data directory {}: {}", data_dir_.string(), ec.message());
        else engine::log::Info("removed the data directory of this run, {}", data_dir_.string());
    }
}

void Runtime::UseRemoteValues(const nlohmann::json& values) {
    const engine::EngineScope scope(*engine_);
    engine::sdk::RemoteConfigSettings remote;
    remote.source = engine::sdk::RemoteConfigSource::FromJson(values);
    remote.online = [offline = options_.offline] { return !offline; };
    remote.work_inline = options_.headless;
    engine::sdk::SdkRegistry::Current().remoteConfig =
        std::make_shared<engine::sdk::LocalRemoteConfig>(engine_->mainThread(), std::move(remote));
}

void Runtime::ApplyAdSettings(const nlohmann::json& layer) {
    const engine::EngineScope scope(*engine_);
    auto config = ad_network_->Config();
    std::vector<std::string> errors;
    config.Apply(layer, "scenario", &errors);
    for (const auto& err : errors) engine::log::Error("ads: {}", err);
    // A new network with the new settings; the SDK over the old one goes first.
    auto& sdks = engine::sdk::SdkRegistry::Current();
    sdks.mediationAds.reset();
    sdks.networkAds.reset();
    ad_overlay_->SetConsent(nullptr);
    sdks.consent.reset();
    const auto clock = ad_network_->Clock();
    ad_network_ = std::make_unique<engine::sdk::LocalAdNetwork>(config, clock);
    ad_time_scale_ = config.time_scale;
    InstallAdSettings(config.settings);
    InstallAdSdks(sdks);
    ad_overlay_->SetNetwork(*ad_network_);
}

void Runtime::InstallAdSdks(engine::sdk::SdkRegistry& sdks) {
    sdks.mediationAds = std::make_shared<engine::sdk::LocalMediationAdSdk>(*ad_network_);
    sdks.networkAds = std::make_shared<engine::sdk::LocalNetworkAdSdk>(*ad_network_, &engine_->mainThread());
    auto consent = std::make_shared<engine::sdk::LocalConsentSdk>(*ad_network_);
    ad_overlay_->SetConsent(consent.get());
    sdks.consent = std::move(consent);
}

bool Runtime::Start(std::string* error) {
    const engine::EngineScope scope(*engine_);
    // Every scene of the build list must be a scene document: a run that cannot open one would
    // only show an empty world (the game scene is opened later, by the splash).
    auto& content = engine_->content();
    for (const auto& name : engine_->options().buildList) {
        const auto path = content.contentDir() / "scenes" / (name + ".json");
        const nlohmann::json* doc = content.Document(path);
        if (!doc || !doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array()) {
            if (error) {
                *error = "the scene \"" + name + "\" (" + path.string() + ") " +
                         (doc ? "is not a scene document with a list of objects" : "cannot be read or is not JSON");
            }
            return false;
        }
    }
    engine_->LoadScene(0);
    return true;
}

void Runtime::Frame(double unscaledDt) {
    if (QuitSignalled()) engine_->Quit();
    if (options_.headless) ad_network_->AdvanceTime(unscaledDt * ad_time_scale_);
    // A full-screen ad keeps the game under it still, as on a phone: nothing moves on, no
    // delayed call comes due, until the ad has gone.
    engine_->time().held = ad_network_->Overlay().kind == engine::sdk::AdOverlayKind::Ad;
    engine_->Frame(unscaledDt);
}

}  // namespace carsmash
