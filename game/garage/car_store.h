#pragma once
// The car store: the game scene's ShopPanel, opened by GameManager.Shopbtn.
//
// The player browses the cars, sees three stat bars per car, buys a car with coins, unlocks
// some cars with one to three rewarded ads, and picks the car the next level drives. The store
// changes only stored data (coins, the "Car<n>" flags, "CurrentVehicle" and the ad progress
// keys); the level reads them when the back button reloads the game scene.
//
// Hooks:
//   Start      the first time the panel is shown: hides the shop button, shows the regular tab
//              (which selects the current car) and stops a boss level's sound 0.2 s later
//   Update     eases the stat bars toward the selected car's stats
//   OnDisable  a boss level's sound plays again and the shop button comes back
//
// Button bindings: "CarStore.ShowCars", "CarStore.ShowVipCars", "CarStore.SelectCars(3)",
// "CarStore.BuyCar", "CarStore.UnlockCar", "CarStore.BackButton".

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace carsmash {

// How a car that is not owned yet is obtained, by car index.
enum class CarOffer { Free, Coins, Ads, Unsettled };

// A car unlocked by rewarded ads: how many it needs and the key its progress is stored under.
struct AdUnlock {
    int car;
    int adsRequired;
    const char* progressKey;
};

CarOffer OfferFor(int car);
const AdUnlock* AdUnlockFor(int car);  // null for a car that is not unlocked by ads

class CarStore : public engine::Component {
    ENGINE_COMPONENT(CarStore, engine::Component)
public:
    // ---- editor data
    engine::Ref<engine::GameObject> CarBtn;                 // the regular tab's car buttons
    engine::Ref<engine::GameObject> CarTopBtnSelected;      // marker of the regular tab
    engine::Ref<engine::GameObject> VipcarsBtns;            // the VIP tab's car buttons
    engine::Ref<engine::GameObject> VipcarsTopBtnSelected;  // marker of the VIP tab
    engine::Ref<engine::GameObject> highlighter;            // frame moved onto the selected button
    engine::Ref<engine::GameObject> unlockBtn;              // watch ads to unlock
    engine::Ref<engine::GameObject> selectbtn;              // shown for an owned car
    engine::Ref<engine::GameObject> buybtn;                 // buy with coins (has a Button)
    engine::Ref<engine::GameObject> cashbar;                // the price display
    engine::Ref<engine::GameObject> gloveunlockBtn;         // only ever hidden
    std::vector<engine::Ref<engine::GameObject>> CarModels;  // one per car index
    std::vector<engine::Ref<engine::GameObject>> CarBtns;    // one per car index; child 0 marks the selected one
    std::vector<engine::Ref<engine::GameObject>> VipcarModels;  // only ever hidden
    engine::Ref<engine::ui::Image> raceFillBar, brakeFillBar, handlingFillBar;
    std::vector<int> prices;                                // coins per car index
    std::vector<float> race, brake, handling;               // stat bar targets per car index, 0..1
    engine::Ref<engine::ui::Text> priceText;
    engine::Ref<engine::ui::Text> AdText;                   // "ads watched/ads required"
    engine::Ref<engine::GameObject> notecash;               // not-enough-coins note

    // ---- state (declared as fields too, so scenarios can read it)
    int currentSelectedCar = 0;  // the car last passed to SelectCars
    int adcount = 0;             // ads watched toward the ad-unlock car `currentindex`
    int totaladcount = 0;        // ads that car needs
    int currentindex = 0;        // the ad-unlock car whose progress `adcount` holds

    static constexpr float kStatEase = 0.05f;  // share of the remaining distance per frame

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;  // an unlock earned but not yet shown is stored all the same

    // ---- bound to the screen's buttons
    void ShowCars();        // regular tab, then selects the current car
    void ShowVipCars();     // VIP tab; selection and model stay
    void SelectCars(int i);
    void BuyCar();
    void UnlockCar();       // asks for a rewarded ad toward the selected car
    void BackButton();      // click, then the scene reloads 0.5 s later

    // ---- invoked by name or from the reward
    void CheckSound();      // "CheckSound": a boss level's sound stops while the store is open
    void cashtext();        // "cashtext": the buy button works again, the note goes
    void CarReward();       // "CarReward": the car earned (else the selected one) is owned and current
    void RewardReady();     // one more ad watched toward the ad-unlock car on show
    void ConfettiActive();  // nothing

    // What a watched ad is for, fixed when the ad is asked for: the car whose progress key
    // counts it and the car it unlocks once the count is reached (the same car, but for a car
    // above the unlock table, whose ads count toward the ad car selected before it).
    struct AdTarget {
        int progressCar;
        int unlockCar;
    };
    // Counts one watched ad in the profile against `target`; the new count, or -1 when
    // `progressCar` has no progress key. Works with no store open, so an earned reward is kept
    // even when the screen went away under the ad.
    static int CountAd(const AdTarget& target);

private:
    engine::Routine RestartRoutine();
    void ShowOwnedButtons();
    void RewardFor(const AdTarget& target);

    int earnedCar_ = -1;  // the car CarReward unlocks next, when an ad earned it
};

}  // namespace carsmash
