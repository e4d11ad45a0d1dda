/*
 * Builds a playable level scene in its constructor and leaves it ready for a test to drive through
 * gm. Setup runs from the recording fake and component registration, through the services, to the
 * controller with its widgets and coin flight. A test then calls a controller method, advances
 * time, and reads panels, labels, stored preferences, scene loads or recorded events. The player's
 * car is left out until a test asks for it.
 */
#pragma once
// A small game scene for the level-flow, contact and obstacle tests: the controller world
// (tests/game/support/controller_world.h) with the analytics router over a recording
// design-event fake, the game's obstacle, flow and car components, and a level controller with
// every panel, label, button and sound it uses, built in code.

#include <memory>
#include <string>

#include "game/flow/cash_collection.h"
#include "game/flow/game_manager.h"
#include "game/flow/register.h"
#include "game/obstacles/register.h"
#include "game/vehicle/follow_track.h"
#include "game/vehicle/register.h"
#include "platform/physics/physics_components.h"
#include "platform/sdk/analytics_fakes.h"
#include "platform/sdk/sdk_registry.h"
#include "services/analytics/remote_values.h"
#include "tests/game/support/controller_world.h"

namespace game_test {

using carsmash::GameManager;
using gametest::LevelController;

// GoogleTest constructs a new fixture for each TEST_F, so no pointer held here outlives its own
// test.
struct GameWorld : gametest::ControllerWorld {
    std::shared_ptr<engine::sdk::RecordingDesignEvents> design = std::make_shared<engine::sdk::RecordingDesignEvents>();
    carsmash::CashCollection* cash = nullptr;
    engine::GameObject* level = nullptr;  // the level's root: obstacles go under it

    GameWorld() {
        engine::sdk::SdkRegistry sdks;
        // Sharing the pointer lets tests keep reading the fake through design after the registry
        // is moved into Install. This happens before AddServices, so the fake is already in place
        // when the services are set up.
        sdks.designEvents = design;
        engine::sdk::SdkRegistry::Install(std::move(sdks));
        auto& r = world->registry();
        // Component types are registered before the scene code below adds any of them.
        carsmash::RegisterObstacleComponents(r);
        carsmash::RegisterFlowComponents(r);
        carsmash::RegisterVehicleComponents(r);
        AddServices(true);
        level = &world->CreateObject("Level");
        BuildController();
    }

    // ---- building the controller's scene

    engine::Ref<engine::GameObject> Panel(const std::string& name, bool active = false) { return &Make(name, ui, active); }
    engine::ui::Button* ButtonOn(const std::string& name, bool active = true) {
        return ButtonObject(name, ui, active).GetComponent<engine::ui::Button>();
    }
    engine::anim::Animator* Needle(const std::string& name) { return &Make(name, ui).AddComponent<engine::anim::Animator>(); }

    void BuildController() {
        // This comes first because the assignments below write through gm.
        AddController();
        gm->gameplayPanel = Panel("Gameplay", true);
        gm->controls = Panel("Controls");
        // Outcome panels start hidden, so finding one active shows that the controller opened it.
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
        // Next switches this animator off along with the needle, and the tests read it from the
        // button, so it must exist.
        gm->Reward2X->gameObject().AddComponent<engine::anim::Animator>();
        // Starts hidden so its delayed reveal can be seen: after a win it appears about three
        // seconds after the complete panel.
        gm->NoThanks = ButtonOn("NoThanks", false);
        gm->RewardClaimbtn = ButtonOn("RewardClaim");
        gm->NoClaimbtn = ButtonOn("NoClaim", false);
        gm->Skipbtn = ButtonOn("Skip");
        gm->Tryagain = ButtonOn("TryAgain", false);
        gm->needle = Needle("Needle");
        gm->needle1 = Needle("Needle1");
        // A separate object from the two animators, so a test can set its rotation by hand. The
        // rotation's quaternion z picks the multiplier: with a base reward of 1000, z 0 shows
        // 5000, 0.3 shows 3000 and 0.7 shows 2000.
        gm->needleTransforms = &Make("NeedlePivot", ui).transform();
        gm->btnclick = Sound("Click");
        gm->bgsound = Sound("Music");
        gm->bounceSound = Sound("Bonus");
        gm->trainsound = Sound("Train");
        // The braced list needs all six members to have one type; a field of another type needs
        // its own line.
        for (auto* s : {&gm->bottlesounds, &gm->hitsounds, &gm->crashsound, &gm->gatesound, &gm->vlcsound, &gm->woodsound})
            *s = Sound("Effect");
        gm->brakeButton = &Make("Brake", ui).AddComponent<engine::BrakeButton>();
        // Level index 4 is level 5 to the player: a win is titled "LEVEL 5 DONE", and Next stores
        // 5 as LevelNo.
        gm->currentLevel = 4;
        gm->tempLevel = 5;
        BuildCoins(10);
    }

    // The coin flight: `n` coins resting in a row under the controller, flying to a counter icon.
    void BuildCoins(int n) {
        // A repeat call replaces the flight with one of another size, so pointers to the earlier
        // flight or its coins must not be kept.
        if (cash) world->Destroy(&cash->gameObject());
        engine::GameObject& counterBox = Make("CounterBox", ui);
        counterBox.transform().SetPosition({900, 1800, 0});
        engine::GameObject& icon = Make("CounterIcon", &counterBox);
        engine::GameObject& flight = Make("CashFlight", ui, false);
        for (int i = 0; i < n; ++i) {
            engine::GameObject& coin = Make("Coin" + std::to_string(i), &flight, false);
            // Placed before SaveCoinStartingPos is added, so that component joins a coin already
            // at rest. Coin 0 sits at x 0, coin 3 at 120 and coin 9 at 360, relative to the
            // flight.
            coin.transform().SetLocalPosition({40.0f * static_cast<float>(i), 0, 0});
            coin.AddComponent<carsmash::SaveCoinStartingPos>();
        }
        engine::AudioSource& sound = flight.AddComponent<engine::AudioSource>();
        sound.clip = {"cash"};
        sound.loop = true;
        // Added after the coins and the sound, so both are there from its first moment.
        cash = &flight.AddComponent<carsmash::CashCollection>();
        cash->TargetPosition = &icon.transform();
        gm->cashCollection = cash;
    }

    // ---- the player's car, for what reads its speed

    engine::GameObject* car = nullptr;
    // Null, like car, until MakePlayerCar runs.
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
        // The car is made on first use and reused afterwards; calling MakePlayerCar directly again
        // would create a second one and repoint these fields.
        if (!car) MakePlayerCar();
        controller->SetSpeed(kmh);
    }

    // A rewarded ad the player watched to the end.
    void CompleteRewardedAd() {
        // A reward request such as RewardMultiplied, RewardClaim or SkipLevel has to come first to
        // set the callback. A failed assertion leaves only this helper, so the calling test
        // carries on.
        ASSERT_TRUE(ads->RewardActionResult);
        ads->RewardActionResult(true);
    }

    std::vector<std::string> Designs() const { return design->DesignNames(); }
    // The marker tells a missing label apart from one whose text is empty.
    static std::string TextOf(const engine::Ref<engine::ui::Text>& t) { return t ? t->text : std::string("<none>"); }
};

}  // namespace game_test
