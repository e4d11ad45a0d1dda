#pragma once
// Puts the game together: the engine, its systems, the SDK stand-ins and every component class,
// on a data directory. The headless runner, the window and the scenario driver all drive one.

#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/options.h"
#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace engine {
class AudioSystem;
class PhysicsSystem;
class RenderSystem;
class TweenSystem;
namespace ui {
class UiSystem;
}
namespace sdk {
class LocalAdNetwork;
struct SdkRegistry;
}
namespace anim {
class AnimSystem;
}
}  // namespace engine

namespace carsmash {

class AdOverlay;
class FpsOverlay;
class SaveNotice;

class Runtime {
public:
    // `renderer`: what draws the frames (null: the null renderer).
    Runtime(const AppOptions& options, std::unique_ptr<engine::render::Renderer> renderer = nullptr);
    ~Runtime();

    engine::Engine& engine() { return *engine_; }
    engine::Session& session() { return engine_->session(); }  // this run's game state
    const AppOptions& options() const { return options_; }
    const std::filesystem::path& dataDir() const { return data_dir_; }
    engine::RenderSystem& render() { return *render_; }
    engine::AudioSystem& audio() { return *audio_; }
    engine::ui::UiSystem& ui() { return *ui_; }
    engine::sdk::LocalAdNetwork& adNetwork() { return *ad_network_; }
    AdOverlay& adOverlay() { return *ad_overlay_; }

    // Before Start (scenarios): remote values served from this JSON object instead of
    // --remote-config, and a layer of ad network settings over the current ones.
    void UseRemoteValues(const nlohmann::json& values);
    void ApplyAdSettings(const nlohmann::json& layer);

    // Opens the splash scene (index 0), which goes on to the game scene. False, with the reason
    // in `error`, when a scene of the build list is missing or broken.
    bool Start(std::string* error = nullptr);
    // One frame: on the virtual clock when headless, else `unscaledDt` of real time.
    void Frame(double unscaledDt);
    void StepFrame() { Frame(1.0 / engine_->time().FrameRateOrDefault()); }

private:
    // The SDKs over the local ad network (the overlay draws the consent form of this one).
    void InstallAdSdks(engine::sdk::SdkRegistry& sdks);

    AppOptions options_;
    std::filesystem::path data_dir_;
    double ad_time_scale_ = 1.0;
    // Systems outlive the engine: its teardown runs handlers that still reach them.
    std::unique_ptr<engine::PhysicsSystem> physics_;
    std::unique_ptr<engine::TweenSystem> tweens_;
    std::unique_ptr<engine::ui::UiSystem> ui_;
    std::unique_ptr<engine::anim::AnimSystem> anim_;
    std::unique_ptr<engine::AudioSystem> audio_;
    std::unique_ptr<engine::RenderSystem> render_;
    std::unique_ptr<engine::sdk::LocalAdNetwork> ad_network_;  // outlives the ad SDKs
    std::unique_ptr<AdOverlay> ad_overlay_;
    std::unique_ptr<FpsOverlay> fps_overlay_;
    std::unique_ptr<SaveNotice> save_notice_;
    std::unique_ptr<engine::Engine> engine_;
};

// Every component class the content may name.
void RegisterAllComponents(engine::ComponentRegistry& registry);
// Every asset name the content may use (sounds, meshes, materials, sprites).
void DeclareAllAssets(engine::Engine& engine);

}  // namespace carsmash
