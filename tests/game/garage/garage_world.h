#pragma once
// A small game scene for the garage tests: the controller world
// (tests/game/support/controller_world.h) with the garage's components, and a level controller
// without its level start that holds the coin label, the shop button and the sounds the garage
// uses. The store and the upgrade screen are built in code, each on a panel that starts hidden,
// as in the game scene.

#include <string>

#include "game/flow/game_manager.h"
#include "game/garage/car_store.h"
#include "game/garage/register.h"
#include "game/garage/upgrade_system.h"
#include "platform/anim/particles.h"
#include "tests/game/support/controller_world.h"

namespace garage_test {

using carsmash::CarStore;
using carsmash::GameManager;
using carsmash::UpgradeSystem;
using gametest::LevelController;

inline constexpr int kCars = 10;

struct GarageWorld : gametest::ControllerWorld {
    GarageWorld() {
        carsmash::RegisterGarageComponents(world->registry());
        AddServices(false);
        AddController();
        gm->coinsText = Label("Coins");
        gm->Shopbutton = &Make("Shopbutton", ui);
        gm->btnclick = Sound("Click", "click");
        gm->clicksound = Sound("Upgrade", "coin");
        gm->cashminsound = Sound("Cash", "cash");
        gm->trainsound = Sound("Train", "train");
        gm->trainsound->loop = true;
    }

    engine::ui::Image* Bar(const std::string& name, engine::GameObject* parent, float fill) {
        auto* image = &Make(name, parent).AddComponent<engine::ui::Image>();
        image->SetFillAmount(fill);
        return image;
    }

    // ---- the car store: ten cars, car i costs 1000 * i, stats i / 10, 0.5, 1 - i / 10

    engine::GameObject* shop = nullptr;
    CarStore* store = nullptr;

    CarStore& BuildStore() {
        shop = &Make("ShopPanel", ui, false);
        store = &shop->AddComponent<CarStore>();
        engine::GameObject& regular = Make("CarBtn", shop);
        store->CarBtn = &regular;
        store->CarTopBtnSelected = &Make("CarsMarker", shop);
        store->VipcarsBtns = &Make("VipcarsBtns", shop, false);
        store->VipcarsTopBtnSelected = &Make("VipMarker", shop, false);
        store->highlighter = &Make("Highlighter", shop);
        store->unlockBtn = &ButtonObject("Unlock", shop, true, "CarStore.UnlockCar");
        store->selectbtn = &Make("Select", shop);
        store->buybtn = &ButtonObject("Buy", shop, true, "CarStore.BuyCar");
        store->cashbar = &Make("Cashbar", shop);
        store->gloveunlockBtn = &Make("GloveUnlock", shop);
        for (int i = 0; i < kCars; ++i) {
            store->CarModels.push_back(&Make("Model" + std::to_string(i), shop));
            engine::GameObject& button = ButtonObject("Car" + std::to_string(i), &regular);
            Make("Selected", &button);
            store->CarBtns.push_back(&button);
            store->prices.push_back(1000 * i);
            store->race.push_back(i / 10.0f);
            store->brake.push_back(0.5f);
            store->handling.push_back(1.0f - i / 10.0f);
        }
        store->VipcarModels.push_back(&Make("VipModel", shop));
        store->raceFillBar = Bar("Race", shop, 0.0f);
        store->brakeFillBar = Bar("Brake", shop, 0.0f);
        store->handlingFillBar = Bar("Handling", shop, 0.0f);
        store->priceText = Label("Price", shop);
        store->AdText = Label("AdText", shop);
        store->notecash = &Make("NoteCash", shop, false);
        return *store;
    }

    // GameManager.Shopbtn's part: the panel shown; its first frame runs the opening.
    void OpenStore() {
        if (!store) BuildStore();
        shop->SetActive(true);
        Frames(1);
    }

    // ---- the upgrade screen: per row a level and cost label, a bar, watch-ad and free buttons

    engine::GameObject* upgrades = nullptr;
    UpgradeSystem* screen = nullptr;

    struct RowObjects {
        engine::GameObject* watchAd;
        engine::ui::Text* reqCoins;
        engine::ui::Text* nextLvl;
        engine::ui::Image* fillBar;
        engine::GameObject* free;
    };
    RowObjects rows[UpgradeSystem::kRows] = {};

    UpgradeSystem& BuildUpgrades() {
        upgrades = &Make("UpgradePanel", ui, false);
        screen = &upgrades->AddComponent<UpgradeSystem>();
        const char* names[] = {"Brake", "Suspension", "Engine"};
        for (int r = 0; r < UpgradeSystem::kRows; ++r) {
            engine::GameObject& row = Make(names[r], upgrades);
            row.transform().SetPosition({540.0f, 1400.0f - 300.0f * r, 0.0f});
            engine::GameObject& watch = ButtonObject("WatchAd", &row, true);
            watch.transform().SetLocalPosition({200.0f, -50.0f, 0.0f});
            rows[r] = {&watch, Label("ReqCoins", &row), Label("NextLvl", &row), Bar("Fill", &row, 0.5f),
                       &ButtonObject("Free", &row, false)};
        }
        screen->BrakeWatchAd = rows[0].watchAd;
        screen->BrakeRequiredCoins = rows[0].reqCoins;
        screen->BrakeNextLevel = rows[0].nextLvl;
        screen->brakeFillBarImage = rows[0].fillBar;
        screen->BrakeFree = rows[0].free;
        screen->SuspensionWatchAd = rows[1].watchAd;
        screen->SuspensionReqCoins = rows[1].reqCoins;
        screen->SuspensionNextLvl = rows[1].nextLvl;
        screen->SuspensionfillBar = rows[1].fillBar;
        screen->SuspensionFree = rows[1].free;
        screen->EngineWatchAd = rows[2].watchAd;
        screen->EngineReqCoins = rows[2].reqCoins;
        screen->EngineNextLvl = rows[2].nextLvl;
        screen->EnginefillBar = rows[2].fillBar;
        screen->EngineFree = rows[2].free;
        engine::GameObject& effect = Make("UiPowerUpEffect", upgrades);
        auto& particles = effect.AddComponent<engine::anim::ParticleSystem>();
        particles.playOnAwake = false;
        particles.uiLayer = true;
        particles.ApplyPreset("upgrade");
        screen->UiPowerUpEffect = &particles;
        return *screen;
    }

    // The level start's part: the screen shown; its first frame runs the opening.
    void OpenUpgrades() {
        if (!screen) BuildUpgrades();
        upgrades->SetActive(true);
        Frames(1);
    }

    // ---- ads

    // The latest rewarded request ends: watched to the end, or not.
    void FinishRewardedAd(bool earned) {
        ASSERT_TRUE(ads->RewardActionResult);
        ads->RewardActionResult(earned);
    }

    int Clicks() const { return gm->btnclick->playCount(); }
};

}  // namespace garage_test
