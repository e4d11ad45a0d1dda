#pragma once
// A small game scene for the level-flow, contact and obstacle tests: an engine with physics,
// tweens and animation on the real content folder, the analytics router over a recording
// design-event fake, a mediation ad manager without an SDK (a test hands it the reward), and a
// level controller with every panel, label, button and sound it uses, built in code.
//
// The controller is the real GameManager with its level start left out (these scenes have no
// level or car to spawn); everything after the level start is the game's own code.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/flow/cash_collection.h"
#include "game/flow/game_manager.h"
#include "game/flow/register.h"
#include "game/obstacles/register.h"
#include "game/vehicle/follow_track.h"
#include "game/vehicle/register.h"
#include "platform/anim/anim_system.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/sdk/analytics_fakes.h"
#include "platform/sdk/sdk_registry.h"
#include "platform/tween/transform_tweens.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/vehicle_controller.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"

namespace game_test {

using carsmash::GameManager;

// The real controller without its level start.
class LevelController : public GameManager {
    ENGINE_COMPONENT(LevelController, GameManager)
public:
    void Awake() override { instance = this; }
    void Start() override {}
};

struct GameWorld : ::testing::Test {
    // Systems outlive the engine: its teardown runs handlers that still reach them.
    engine::PhysicsSystem physics;
    engine::TweenSystem tweens;
    engine::anim::AnimSystem anim;
    engine::AudioSystem audio{std::make_unique<engine::audio::NullAudioDevice>()};
    std::shared_ptr<engine::sdk::RecordingDesignEvents> design = std::make_shared<engine::sdk::RecordingDesignEvents>();
    std::unique_ptr<engine::Engine> world;
    std::vector<std::string> loads;  // scenes loaded since the start

    LevelController* gm = nullptr;
    carsmash::MediationAds* ads = nullptr;
    carsmash::CashCollection* cash = nullptr;
    engine::GameObject* ui = nullptr;
    engine::GameObject* level = nullptr;  // the level's root: obstacles go under it

    GameWorld() {
        engine::log::SetQuiet(true);

        engine::EngineOptions options;
        options.contentDir = CARSMASH_CONTENT_DIR;
        // The test scene is the engine's first, "Untitled": listed so a reload by name can happen
        // (it has no file, so the reload leaves an empty scene).
        options.buildList = {"Splash", "Game", "Untitled"};
        world = std::make_unique<engine::Engine>(options);
        engine::sdk::SdkRegistry sdks;
        sdks.designEvents = design;
        engine::sdk::SdkRegistry::Install(std::move(sdks));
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
        carsmash::RegisterObstacleComponents(r);
        carsmash::RegisterFlowComponents(r);
        engine::RegisterVehicleComponents(r);
        carsmash::RegisterVehicleComponents(r);
        world->onSceneLoaded = [this](engine::Scene& s) { loads.push_back(s.name()); };

        engine::GameObject& services = world->CreateObject("Services");
        services.AddComponent<carsmash::AnalyticsManager>();
        ads = &services.AddComponent<carsmash::MediationAds>();
        level = &world->CreateObject("Level");
        BuildController();
    }

    ~GameWorld() override {
        world.reset();
        engine::log::SetQuiet(false);
    }

    engine::ProfileStore& prefs() { return world->prefs(); }

    // ---- building the controller's scene

    engine::GameObject& Make(const std::string& name, engine::GameObject* parent, bool active = true) {
        engine::GameObject& go = world->CreateObject(name, parent ? &parent->transform() : nullptr);
        go.SetActive(active);
        return go;
    }
    engine::Ref<engine::GameObject> Panel(const std::string& name, bool active = false) { return &Make(name, ui, active); }
    engine::ui::Text* Label(const std::string& name) { return &Make(name, ui).AddComponent<engine::ui::Text>(); }
    engine::ui::Button* ButtonOn(const std::string& name, bool active = true) {
        engine::GameObject& go = Make(name, ui, active);
        go.AddComponent<engine::ui::Image>();
        return &go.AddComponent<engine::ui::Button>();
    }
    engine::AudioSource* Sound(const std::string& name) { return &Make(name, ui).AddComponent<engine::AudioSource>(); }
    engine::anim::Animator* Needle(const std::string& name) { return &Make(name, ui).AddComponent<engine::anim::Animator>(); }

    void BuildController() {
        ui = &Make("Canvas", nullptr);
        engine::GameObject& holder = Make("GameManager", nullptr);
        gm = &holder.AddComponent<LevelController>();
        gm->gameplayPanel = Panel("Gameplay", true);
        gm->controls = Panel("Controls");
        gm->FailPanel = Panel("FailPanel");
        gm->CompletePanel = Panel("CompletePanel");
        gm->ProgressionPanel = Panel("ProgressionPanel");
        gm->SettingPanel = Panel("SettingPanel");
        gm->ShopPanel = Panel("ShopPanel");
        gm->SmallProgressionPanel = Panel("SmallProgression", true);
        gm->LoadingPanel = Panel("Loading");
        gm->confetti = Panel("Confetti");
        gm->Coinsbar = Panel("Coinsbar", true);
        engine::GameObject& health = Make("Health", ui);
        gm->Healthbar = &health.AddComponent<engine::ui::Image>();
        gm->coinsText = Label("Coins");
        gm->CoinsTxt = Label("WinCoins");
        gm->bonusReward = Label("Bonus");
        gm->RewardCoins = Label("Multiplied");
        gm->CompleteLeveltxt = Label("CompleteTitle");
        gm->FailLeveltxt = Label("FailTitle");
        gm->progressionPercentage = Label("Percent");
        gm->frontsprite = &Make("Front", ui).AddComponent<engine::ui::Image>();
        gm->backsprite = &Make("Back", ui).AddComponent<engine::ui::Image>();
        gm->frontspritenew = &Make("FrontNew", ui).AddComponent<engine::ui::Image>();
        gm->Reward2X = ButtonOn("Reward2X");
        gm->Reward2X->gameObject().AddComponent<engine::anim::Animator>();
        gm->NoThanks = ButtonOn("NoThanks", false);
        gm->RewardClaimbtn = ButtonOn("RewardClaim");
        gm->NoClaimbtn = ButtonOn("NoClaim", false);
        gm->Skipbtn = ButtonOn("Skip");
        gm->Tryagain = ButtonOn("TryAgain", false);
        gm->needle = Needle("Needle");
        gm->needle1 = Needle("Needle1");
        gm->needleTransforms = &Make("NeedlePivot", ui).transform();
        gm->btnclick = Sound("Click");
        gm->bgsound = Sound("Music");
        gm->bounceSound = Sound("Bonus");
        gm->trainsound = Sound("Train");
        for (auto* s : {&gm->bottlesounds, &gm->hitsounds, &gm->crashsound, &gm->gatesound, &gm->vlcsound, &gm->woodsound})
            *s = Sound("Effect");
        gm->brakeButton = &Make("Brake", ui).AddComponent<engine::BrakeButton>();
        gm->currentLevel = 4;
        gm->tempLevel = 5;
        BuildCoins(10);
    }

    // The coin flight: `n` coins resting in a row under the controller, flying to a counter icon.
    void BuildCoins(int n) {
        if (cash) world->Destroy(&cash->gameObject());
        engine::GameObject& counterBox = Make("CounterBox", ui);
        counterBox.transform().SetPosition({900, 1800, 0});
        engine::GameObject& icon = Make("CounterIcon", &counterBox);
        engine::GameObject& flight = Make("CashFlight", ui, false);
        for (int i = 0; i < n; ++i) {
            engine::GameObject& coin = Make("Coin" + std::to_string(i), &flight, false);
            coin.transform().SetLocalPosition({40.0f * static_cast<float>(i), 0, 0});
            coin.AddComponent<carsmash::SaveCoinStartingPos>();
        }
        engine::AudioSource& sound = flight.AddComponent<engine::AudioSource>();
        sound.clip = {"cash"};
        sound.loop = true;
        cash = &flight.AddComponent<carsmash::CashCollection>();
        cash->TargetPosition = &icon.transform();
        gm->cashCollection = cash;
    }

    // ---- the player's car, for what reads its speed

    engine::GameObject* car = nullptr;
    engine::VehicleController* controller = nullptr;
    void MakePlayerCar() {
        car = &Make("PlayerCar", nullptr);
        car->SetTag("Player");
        auto& body = car->AddComponent<engine::Rigidbody>();
        body.mass = 1200.0f;
        body.useGravity = false;  // no road under it: it stays where it is put
        controller = &car->AddComponent<engine::VehicleController>();
        gm->vehicleObj = car;
    }
    // The speed the controller reports until its next physics step.
    void SetPlayerSpeed(float kmh) {
        if (!car) MakePlayerCar();
        controller->SetSpeed(kmh);
    }

    // ---- time

    void Seconds(double s) { world->StepSeconds(s); }
    void Frames(int n) { world->StepFrames(n); }

    // A rewarded ad the player watched to the end.
    void CompleteRewardedAd() {
        ASSERT_TRUE(ads->RewardActionResult);
        ads->RewardActionResult(true);
    }

    std::vector<std::string> Designs() const { return design->DesignNames(); }
    static bool Active(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }
    static std::string TextOf(const engine::Ref<engine::ui::Text>& t) { return t ? t->text : std::string("<none>"); }
};

}  // namespace game_test
