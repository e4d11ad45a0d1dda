#pragma once
// The base of the scene tests that build the level controller in code (the garage, the level
// flow, the contacts and the obstacles): an engine on the real content folder with physics,
// tweens, animation and audio, a "Services" object with the mediation ad manager (without an
// SDK: a test hands it the reward, or the refusal), a canvas, and helpers to make objects,
// labels, buttons and sounds and to step time. Each test's engine holds its own session, so
// nothing is reset between tests.
//
// The controller is the real GameManager with its level start left out: these scenes have no
// level or car to spawn; everything after the level start is the game's own code.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/flow/game_manager.h"
#include "platform/anim/anim_system.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/tween/transform_tweens.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/vehicle_controller.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"

namespace gametest {

// The real controller without its level start.
class LevelController : public carsmash::GameManager {
    ENGINE_COMPONENT(LevelController, carsmash::GameManager)
public:
    void Awake() override { instance = this; }
    void Start() override {}
};

struct ControllerWorld : ::testing::Test {
    // Systems outlive the engine: its teardown runs handlers that still reach them.
    engine::PhysicsSystem physics;
    engine::TweenSystem tweens;
    engine::anim::AnimSystem anim;
    engine::AudioSystem audio{std::make_unique<engine::audio::NullAudioDevice>()};
    std::unique_ptr<engine::Engine> world;
    std::vector<std::string> loads;  // scenes loaded since the start

    LevelController* gm = nullptr;
    carsmash::MediationAds* ads = nullptr;
    engine::GameObject* ui = nullptr;

    ControllerWorld() {
        engine::log::SetQuiet(true);
        engine::EngineOptions options;
        options.contentDir = CARSMASH_CONTENT_DIR;
        // The test scene is the engine's first, "Untitled": listed so a reload by name can happen
        // (it has no file, so the reload leaves an empty scene).
        options.buildList = {"Splash", "Game", "Untitled"};
        world = std::make_unique<engine::Engine>(options);
        world->AddSystem(&physics);
        world->AddSystem(&tweens);
        world->AddSystem(&anim);
        world->AddSystem(&audio);
        auto& r = world->registry();
        engine::RegisterPhysicsComponents(r);
        engine::RegisterAudioComponents(r);
        engine::RegisterRenderComponents(r);
        engine::ui::RegisterUiComponents(r);
        engine::anim::RegisterAnimComponents(r);
        engine::RegisterVehicleComponents(r);
        world->onSceneLoaded = [this](engine::Scene& s) { loads.push_back(s.name()); };
    }

    ~ControllerWorld() override {
        world.reset();
        engine::log::SetQuiet(false);
    }

    // The services object: the analytics router first when asked for, then the ad manager.
    void AddServices(bool analytics) {
        engine::GameObject& services = world->CreateObject("Services");
        if (analytics) services.AddComponent<carsmash::AnalyticsManager>();
        ads = &services.AddComponent<carsmash::MediationAds>();
    }
    // The canvas, then the controller's object.
    LevelController& AddController() {
        ui = &Make("Canvas", nullptr);
        gm = &Make("GameManager", nullptr).AddComponent<LevelController>();
        return *gm;
    }

    engine::ProfileStore& prefs() { return world->prefs(); }

    engine::GameObject& Make(const std::string& name, engine::GameObject* parent, bool active = true) {
        engine::GameObject& go = world->CreateObject(name, parent ? &parent->transform() : nullptr);
        go.SetActive(active);
        return go;
    }
    engine::AudioSource* Sound(const std::string& name, const std::string& clip = {}) {
        auto* sound = &Make(name, ui).AddComponent<engine::AudioSource>();
        if (!clip.empty()) sound->clip = {clip};
        return sound;
    }
    engine::ui::Text* Label(const std::string& name, engine::GameObject* parent = nullptr) {
        return &Make(name, parent ? parent : ui).AddComponent<engine::ui::Text>();
    }
    engine::GameObject& ButtonObject(const std::string& name, engine::GameObject* parent, bool active = true,
                                     const std::string& binding = {}) {
        engine::GameObject& go = Make(name, parent, active);
        go.AddComponent<engine::ui::Image>();
        auto& button = go.AddComponent<engine::ui::Button>();
        if (!binding.empty()) button.onClick.bindings = {binding};
        return go;
    }

    void Seconds(double s) { world->StepSeconds(s); }
    void Frames(int n) { world->StepFrames(n); }

    static bool Active(const engine::GameObject* go) { return go && go->activeSelf(); }
    static bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }
};

}  // namespace gametest
