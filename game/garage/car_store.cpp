/*
 * SelectCars is the hub: it shows the chosen car and then, from the unlock flag and OfferFor,
 * either makes it current or puts up the coin or ad buttons. A coin purchase and a completed ad
 * count both lead to CarReward, which stores the unlock and makes the car current. The ad path is
 * spread over time: the target is fixed when the ad is asked for, the count goes to the profile,
 * and earnedCar_ carries the finished car across a short delay. If the store is destroyed in that
 * delay, OnDestroy stores the car instead.
 */
#include "game/garage/car_store.h"

#include <algorithm>
#include <string>

#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/ui/widgets.h"
#include "services/ads/mediation_ads.h"

namespace carsmash {

namespace {

constexpr float kCheckSoundDelay = 0.2f;
constexpr float kNoteTime = 1.25f;      // the not-enough-coins note
constexpr float kUnlockDelay = 0.1f;    // last ad watched to the car unlocked
constexpr float kRestartDelay = 0.5f;   // back button to the scene reload

// The cars unlocked by rewarded ads.
constexpr AdUnlock kAdUnlocks[] = {
    {3, 1, "onevideo"},
    {5, 2, "twovideo"},
    {7, 2, "twovideo1"},
    {9, 3, "threevideo"},
};

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

GameManager* Manager() { return GameManager::instance.Get(); }

void PlayClick() {
    if (GameManager* gm = Manager()) Play(gm->btnclick);
}

// Entry i of an editor list, or a default (with a report) when the list is too short.
template <class T>
T Entry(const std::vector<T>& list, int i, const char* name) {
    if (i >= 0 && i < static_cast<int>(list.size())) return list[static_cast<std::size_t>(i)];
    engine::log::Error("CarStore: {} has no entry {}", name, i);
    return T{};
}

// Child 0 of a car button: its selected-state mark.
void ShowMark(const engine::Ref<engine::GameObject>& button, bool on) {
    if (button && button->transform().childCount() > 0) button->transform().GetChild(0)->gameObject().SetActive(on);
}

// One frame of a stat bar's ease toward entry i of its targets (a short list leaves it alone).
void EaseBar(const engine::Ref<engine::ui::Image>& bar, const std::vector<float>& targets, int i) {
    if (!bar || i < 0 || i >= static_cast<int>(targets.size())) return;
    const float target = targets[static_cast<std::size_t>(i)];
    // From 0.2 toward 0.8, the first frame adds 0.05 of the remaining 0.6 and gives 0.23, the next
    // gives 0.2585. The steps shrink as the bar nears the target, so it does not overshoot.
    bar->SetFillAmount(bar->fillAmount() + (target - bar->fillAmount()) * CarStore::kStatEase);
}

}  // namespace

// Covers indexes 0 to 9; any other, negatives included, is Unsettled, which SelectCars handles
// together with Ads. The Ads cases must match the cars in kAdUnlocks, or a car would show the ad
// buttons with no requirement behind them.
CarOffer OfferFor(int car) {
    switch (car) {
        case 0: case 1: return CarOffer::Free;
        case 2: case 4: case 6: case 8: return CarOffer::Coins;
        case 3: case 5: case 7: case 9: return CarOffer::Ads;
        default: return CarOffer::Unsettled;
    }
}

// The result points into a constant table, so it stays valid however long a caller holds it.
const AdUnlock* AdUnlockFor(int car) {
    for (const AdUnlock& a : kAdUnlocks)
        if (a.car == car) return &a;
    return nullptr;
}

// ---------------------------------------------------------------- fields and operations

void CarStore::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("CarBtn", CarBtn);
    v.Field("CarTopBtnSelected", CarTopBtnSelected);
    v.Field("VipcarsBtns", VipcarsBtns);
    v.Field("VipcarsTopBtnSelected", VipcarsTopBtnSelected);
    v.Field("highlighter", highlighter);
    v.Field("unlockBtn", unlockBtn);
    v.Field("selectbtn", selectbtn);
    v.Field("buybtn", buybtn);
    v.Field("cashbar", cashbar);
    v.Field("gloveunlockBtn", gloveunlockBtn);
    v.Field("CarModels", CarModels);
    v.Field("CarBtns", CarBtns);
    v.Field("VipcarModels", VipcarModels);
    v.Field("raceFillBar", raceFillBar);
    v.Field("brakeFillBar", brakeFillBar);
    v.Field("handlingFillBar", handlingFillBar);
    v.Field("prices", prices);
    v.Field("race", race);
    v.Field("brake", brake);
    v.Field("handling", handling);
    v.Field("priceText", priceText);
    v.Field("AdText", AdText);
    v.Field("notecash", notecash);
    v.Field("currentSelectedCar", currentSelectedCar);
    v.Field("adcount", adcount);
    v.Field("totaladcount", totaladcount);
    v.Field("currentindex", currentindex);
}

void CarStore::Methods(engine::MethodTable& t) {
    t.Add("ShowCars", &CarStore::ShowCars);
    t.Add("ShowVipCars", &CarStore::ShowVipCars);
    t.Add("SelectCars", &CarStore::SelectCars);
    t.Add("BuyCar", &CarStore::BuyCar);
    t.Add("UnlockCar", &CarStore::UnlockCar);
    t.Add("BackButton", &CarStore::BackButton);
    t.Add("CheckSound", &CarStore::CheckSound);
    t.Add("cashtext", &CarStore::cashtext);
    t.Add("CarReward", &CarStore::CarReward);
    t.Add("RewardReady", &CarStore::RewardReady);
    t.Add("ConfitActive", &CarStore::ConfettiActive);
}

// ---------------------------------------------------------------- opening and closing

void CarStore::Start() {
    if (GameManager* gm = Manager()) SetActive(gm->Shopbutton, false);
    ShowCars();
    // The string must match the name registered in Methods.
    Invoke("CheckSound", kCheckSoundDelay);
}

void CarStore::OnDisable() {
    GameManager* gm = Manager();
    if (!gm) return;
    if (gm->isBoss) Play(gm->trainsound);
    SetActive(gm->Shopbutton, true);
}

void CarStore::CheckSound() {
    GameManager* gm = Manager();
    if (gm && gm->isBoss && gm->trainsound) gm->trainsound->Stop();
}

void CarStore::Update() {
    EaseBar(raceFillBar, race, currentSelectedCar);
    EaseBar(brakeFillBar, brake, currentSelectedCar);
    EaseBar(handlingFillBar, handling, currentSelectedCar);
}

// ---------------------------------------------------------------- tabs and selection

void CarStore::ShowCars() {
    SetActive(CarBtn, true);
    SetActive(CarTopBtnSelected, true);
    SetActive(VipcarsBtns, false);
    SetActive(VipcarsTopBtnSelected, false);
    SelectCars(GameManager::CurrentCar());
}

void CarStore::ShowVipCars() {
    SetActive(CarBtn, false);
    SetActive(CarTopBtnSelected, false);
    SetActive(VipcarsBtns, true);
    SetActive(VipcarsTopBtnSelected, true);
}

void CarStore::ShowOwnedButtons() {
    SetActive(cashbar, false);
    SetActive(selectbtn, true);
    SetActive(buybtn, false);
    SetActive(unlockBtn, false);
    SetActive(gloveunlockBtn, false);
}

void CarStore::SelectCars(int i) {
    currentSelectedCar = i;
    const engine::Ref<engine::GameObject> button = Entry(CarBtns, i, "CarBtns");
    if (highlighter && button) {
        // The frame becomes a child of the button, so a local position of zero puts it at that
        // button's origin wherever the button lies.
        highlighter->transform().SetParent(&button->transform(), false);
        highlighter->transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    }

    // Everything goes off before the chosen model and mark go on, so no trace of the earlier
    // selection remains. The earlier index is not needed for this.
    for (const auto& model : VipcarModels) SetActive(model, false);
    for (const auto& model : CarModels) SetActive(model, false);
    for (const auto& b : CarBtns) ShowMark(b, false);
    ShowMark(button, true);
    SetActive(Entry(CarModels, i, "CarModels"), true);

    // Ownership is tested before the offer, so a car already bought or earned shows no price or ad
    // count. It becomes the current car at once and returns before the closing click sound.
    if (GameManager::GetCarUnlock(i) != 0) {
        ShowOwnedButtons();
        GameManager::CurrentCar(i);
        return;
    }
    switch (OfferFor(i)) {
        case CarOffer::Free:
            // No unlock flag is stored for a free car, so it can take this branch each time it is
            // selected.
            ShowOwnedButtons();
            GameManager::CurrentCar(i);
            break;
        case CarOffer::Coins:
            SetActive(unlockBtn, false);
            SetActive(selectbtn, false);
            SetText(priceText, std::to_string(Entry(prices, i, "prices")));
            SetActive(cashbar, true);
            SetActive(buybtn, true);
            break;
        case CarOffer::Ads:
        case CarOffer::Unsettled:
            // A car above the unlock table takes the ad buttons but no requirement: a watched
            // ad counts toward the ad-unlock car selected last, if any.
            if (const AdUnlock* unlock = AdUnlockFor(i)) {
                // These three fields belong together: UnlockCar takes currentindex as the car to
                // count for, and RewardFor compares against it before it refreshes the text. Car 5
                // with one ad watched shows "1/2".
                totaladcount = unlock->adsRequired;
                currentindex = i;
                adcount = Prefs().GetInt(unlock->progressKey, 0);
                SetText(AdText, std::to_string(adcount) + "/" + std::to_string(totaladcount));
                if (adcount >= totaladcount) {
                    // Every ad was watched but the unlock never landed: the car is the player's.
                    earnedCar_ = i;
                    // Called directly, without the delay used after an ad. CarReward sets the
                    // buttons for an owned car, so the return must skip the lines below that would
                    // put the ad button back.
                    CarReward();
                    PlayClick();
                    return;
                }
            }
            SetActive(selectbtn, false);
            SetActive(unlockBtn, true);
            SetActive(gloveunlockBtn, false);
            SetActive(cashbar, false);
            SetActive(buybtn, false);
            break;
    }
    PlayClick();
}

// ---------------------------------------------------------------- coins

void CarStore::BuyCar() {
    const int price = Entry(prices, currentSelectedCar, "prices");
    // Entry gives 0 for a missing price, which would make the car free, so the index is checked
    // again here. A listed price of 0 does pass and costs nothing.
    if (currentSelectedCar < 0 || currentSelectedCar >= static_cast<int>(prices.size()) || price < 0) {
        engine::log::Error("CarStore: car {} has no price; it is not for sale", currentSelectedCar);
        return;
    }
    if (GameManager::Coins() < price) {
        SetActive(notecash, true);
        // The button stays disabled while the note is up, so further taps cannot queue more
        // cashtext calls; cashtext enables it again after 1.25 s.
        if (buybtn)
            if (auto* button = buybtn->GetComponent<engine::ui::Button>()) button->SetInteractable(false);
        Invoke("cashtext", kNoteTime);
        return;
    }
    // Coins() reads the balance and Coins(n) stores it. The price is no higher than the balance at
    // this point, so the result cannot drop below 0: 500 coins less 300 leaves 200.
    GameManager::Coins(GameManager::Coins() - price);
    if (GameManager* gm = Manager()) {
        SetText(gm->coinsText, std::to_string(GameManager::Coins()));
        Play(gm->cashminsound);
    }
    CarReward();
}

void CarStore::cashtext() {
    if (buybtn)
        if (auto* button = buybtn->GetComponent<engine::ui::Button>()) button->SetInteractable(true);
    SetActive(notecash, false);
}

void CarStore::CarReward() {
    // An ad-earned car comes before the selected one, since the player may have picked another
    // during the delay; -1 means that none is waiting.
    const int car = earnedCar_ >= 0 ? earnedCar_ : currentSelectedCar;
    // Cleared so that OnDestroy does not store the same car again.
    earnedCar_ = -1;
    GameManager::SetCarUnlock(car);
    GameManager::CurrentCar(car);
    // The buttons follow the car on show; another car picked meanwhile keeps its own.
    if (car == currentSelectedCar) {
        SetActive(selectbtn, true);
        SetActive(buybtn, false);
        SetActive(cashbar, false);
        SetActive(unlockBtn, false);
        SetActive(gloveunlockBtn, false);
    }
}

void CarStore::OnDestroy() {
    // A car waits here only between RewardFor setting it and the delayed CarReward. The two writes
    // are the same as in CarReward; the buttons are left out because they go away with the store.
    if (earnedCar_ < 0) return;
    GameManager::SetCarUnlock(earnedCar_);
    GameManager::CurrentCar(earnedCar_);
    earnedCar_ = -1;
}

// ---------------------------------------------------------------- rewarded ads

void CarStore::UnlockCar() {
    PlayClick();
    MediationAds* ads = MediationAds::instance.Get();
    if (!ads) return;
    // The reward belongs to the car on show now, whatever is selected when it arrives.
    const AdTarget target{currentindex, currentSelectedCar};
    // The callback holds a Ref and its own copy of the target rather than a bare this, because the
    // store may be destroyed while the ad plays; self then tests false.
    ads->ShowRewardedAd(
        [self = engine::Ref<CarStore>(this), target](bool earned) {
            if (!earned) return;
            if (self) {
                self->RewardFor(target);
                return;
            }
            // The store went away under the ad: the reward still counts, and a car it completes
            // is the player's.
            const int count = CountAd(target);
            const AdUnlock* unlock = AdUnlockFor(target.progressCar);
            // With no store left to run CarReward, the unlock is written directly, without
            // earnedCar_ or the delay.
            if (unlock && count >= unlock->adsRequired) {
                GameManager::SetCarUnlock(target.unlockCar);
                GameManager::CurrentCar(target.unlockCar);
            }
        },
        "Car_Unlock" + std::to_string(currentSelectedCar));
}

int CarStore::CountAd(const AdTarget& target) {
    const AdUnlock* unlock = AdUnlockFor(target.progressCar);
    if (!unlock) return -1;
    // A negative stored count is treated as 0, so the next ad gives 1: a stored -4 becomes 1, a
    // stored 1 becomes 2.
    const int count = SaturatingAdd(std::max(0, Prefs().GetInt(unlock->progressKey, 0)), 1);
    Prefs().SetInt(unlock->progressKey, count);
    return count;
}

// Follows the same path as a finished ad, but takes its target from the selection at the moment of
// the call.
void CarStore::RewardReady() { RewardFor({currentindex, currentSelectedCar}); }

void CarStore::RewardFor(const AdTarget& target) {
    const AdUnlock* unlock = AdUnlockFor(target.progressCar);
    // currentindex starts at 0, which has no entry in the ad table. Until an ad car has been
    // selected, a watched ad therefore raises only the in-memory count: nothing is stored and no
    // unlock follows.
    if (!unlock) {
        adcount = SaturatingAdd(adcount, 1);
        return;
    }
    const int count = CountAd(target);
    // The profile has the new count either way; the field and the text change only if they still
    // describe the car that was counted.
    if (target.progressCar == currentindex) {
        adcount = count;
        SetText(AdText, std::to_string(adcount) + "/" + std::to_string(totaladcount));
    }
    // The requirement comes from the table and not from totaladcount, which may belong to another
    // car by now. For car 9 the third ad gives 3 of 3, and the unlock follows 0.1 s later.
    if (count >= unlock->adsRequired) {
        // Set before the delay starts, so that OnDestroy can still find the car.
        earnedCar_ = target.unlockCar;
        Invoke("CarReward", kUnlockDelay);
    }
}

// Empty, but registered as "ConfitActive", so content that binds that name still finds a method.
void CarStore::ConfettiActive() {}

// ---------------------------------------------------------------- leaving

void CarStore::BackButton() {
    PlayClick();
    // The work continues in a routine, so the click has half a second to sound before the scene
    // goes.
    StartCoroutine(RestartRoutine());
}

engine::Routine CarStore::RestartRoutine() {
    co_await engine::WaitForSeconds(kRestartDelay);
    engine::Engine& engine = engine::Engine::Current();
    // Loading the active scene by its own name is a reload.
    engine.LoadScene(engine.activeScene().name());
}

}  // namespace carsmash
