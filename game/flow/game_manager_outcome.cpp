// The end of a level: the win screen with its reward and the needle multiplier, the gift claim
// screen, the fail screen with retry and skip, and every way out, which reloads the game scene.
//
// Timeline of a win: MissionComplete, 4 s to the win screen, 3 s more to the no-thanks button;
// after Next, 0.75 s to the bonus sound and 3 s to the loading cover (or the claim screen), then
// 1.6 s to the reload. Timeline of a fail: MissionFail, 1 s to the fail screen, 3 s more to the
// retry button and the fail event. Every wait is in scaled game time.

#include <string>

#include "game/flow/cash_collection.h"
#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/core/time.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/widgets.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

namespace {

constexpr float kLoadingDelay = 1.6f;  // loading cover to scene reload
constexpr float kScreenVolume = 0.225f;
constexpr double kNeedleRetry = 0.5;   // unscaled seconds after a multiplier tap with no ad on screen

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

template <class C>
void ShowObjectOf(const engine::Ref<C>& c) {
    if (c) c->gameObject().SetActive(true);
}

void NotInteractable(const engine::Ref<engine::ui::Button>& button) {
    if (button) button->SetInteractable(false);
}

void Disable(engine::Component* c) {
    if (c) c->SetEnabled(false);
}

void FreezeBody(const engine::Ref<engine::GameObject>& car) {
    if (!car) return;
    if (auto* body = car->GetComponent<engine::Rigidbody>()) body->SetKinematic(true);
}

void Progress(eventType event, int levelNumber) {
    if (AnalyticsManager* analytics = AnalyticsManager::instance.Get())
        analytics->ProgressionEvent(event, GlobalConstant::CareerMode, levelNumber);
}

// A rewarded ad through the mediation manager; `onReward` runs only when the reward was earned
// and this controller is still alive. Without a manager no ad is shown and nothing changes.
void RewardedAd(GameManager& gm, const std::string& placement, void (*onReward)(GameManager&)) {
    MediationAds* ads = MediationAds::instance.Get();
    if (!ads) return;
    ads->ShowRewardedAd(
        [self = engine::Ref<GameManager>(&gm), onReward](bool earned) {
            if (earned && self) onReward(*self);
        },
        placement);
}

}  // namespace

void GameManager::OutcomeMethods(engine::MethodTable& t) {
    t.Add("MissionComplete", &GameManager::MissionComplete);
    t.Add("MissionFail", &GameManager::MissionFail);
    t.Add("RewardMutiplyed", &GameManager::RewardMultiplied);
    t.Add("Next", &GameManager::Next);
    t.Add("RewardClaim", &GameManager::RewardClaim);
    t.Add("NoClaim", &GameManager::NoClaim);
    t.Add("SkipLevel", &GameManager::SkipLevel);
    t.Add("TryAgain", &GameManager::TryAgain);
    t.Add("Restart", &GameManager::Restart);
    t.Add("Home", &GameManager::Home);
    t.Add("Settingbtn", &GameManager::Settingbtn);
    t.Add("Shopbtn", &GameManager::Shopbtn);
    t.Add("NextWait", &GameManager::NextWait);
    t.Add("NextWait1", &GameManager::NextWait1);
    t.Add("WaitLoading", &GameManager::WaitLoading);
    t.Add("CashSound", &GameManager::CashSound);
    t.Add("NoClaimActive", &GameManager::NoClaimActive);
    t.Add("NextClaimWait", &GameManager::NextClaimWait);
    t.Add("TotalCoins", &GameManager::TotalCoins);
    t.Add("UpdateCoins", &GameManager::UpdateCoins);
    t.Add("RewardUser", &GameManager::RewardUser);
    t.Add("UnLockAllLevels", &GameManager::UnLockAllLevels);
    t.Add("Unlockall", &GameManager::Unlockall);
    t.Add("RemoveAds", &GameManager::RemoveAds);
    t.Add("unlockeverything", &GameManager::unlockeverything);
    t.Add("unlockeverything1", &GameManager::unlockeverything1);
    t.Add("CalculateGameTime", &GameManager::CalculateGameTime);
    t.Add("waitSkipLevel", &GameManager::waitSkipLevel);
    t.Add("ShowProgression", &GameManager::ShowProgression);
}

// ---- reward

int GameManager::BaseReward(float healthFill) {
    const int coins = static_cast<int>(healthFill * 1000.0f);  // toward zero
    const int digit = coins % 10;
    if (digit >= 1 && digit <= 5) return coins - digit;
    if (digit >= 6) return coins + (10 - digit);
    return coins;
}

int GameManager::NeedleMultiplier(double z) {
    if (z > -0.2 && z < 0.17) return 5;
    if (z > -0.59 && z < 0.58) return 3;
    return 2;
}

// While the win screen runs, the multiplied reward follows the swinging needle; after a tap on
// the multiplier it stays at the tapped amount until the ad attempt is over.
void GameManager::Update() {
    if (!win) return;
    if (needle_held_) {
        // Under a full-screen ad the game's clock stands still; once the game runs again a
        // moment with no reward means the ad was refused, closed early or never came.
        const engine::TimeState& time = engine::Time();
        if (time.held || time.unscaledTime - needle_held_at_ < kNeedleRetry) return;
        ReleaseNeedle();
    }
    ReadNeedle();
}

void GameManager::ReadNeedle() {
    const double z = needleTransforms ? static_cast<double>(needleTransforms->localRotation().z) : 0.0;
    MultiplyableCash = tempGold * NeedleMultiplier(z);
    SetText(RewardCoins, std::to_string(MultiplyableCash));
}

void GameManager::OnDestroy() {}

// ---- the end of a level

void GameManager::MissionComplete() {
    if (isGameOver) return;
    isGameOver = true;
    win = true;
    SetActive(gameplayPanel, false);
    engine::Time().timeScale = 1.0f;
    const int unlocked = SaturatingAdd(Prefs().GetInt("LevelsUnlocked", 0), 1);
    Prefs().SetInt("Appopen", 1);
    Prefs().SetInt("LevelsUnlocked", unlocked);
    StartCoroutine(WinRoutine());
}

engine::Routine GameManager::WinRoutine() {
    co_await engine::WaitForSeconds(4.0f);
    SetText(CoinsTxt, std::to_string(Coins()));
    tempGold = BaseReward(Healthbar ? Healthbar->fillAmount() : 0.0f);
    if (bgsound) bgsound->SetVolume(kScreenVolume);
    SetText(bonusReward, std::to_string(tempGold));
    SetText(CompleteLeveltxt, "LEVEL " + std::to_string(tempLevel) + " DONE");
    SetActive(Coinsbar, false);
    SetActive(CompletePanel, true);
    if (isBoss) FreezeBody(AICar);
    ShowProgression();
    Progress(eventType::LevelComplete, tempLevel);
    co_await engine::WaitForSeconds(3.0f);
    ShowObjectOf(NoThanks);
}

void GameManager::MissionFail() {
    if (isGameOver) return;
    isGameOver = true;
    SetActive(gameplayPanel, false);
    if (isBoss) {
        FreezeBody(AICar);
        if (trainsound) trainsound->Stop();
    }
    StartCoroutine(FailRoutine());
}

engine::Routine GameManager::FailRoutine() {
    co_await engine::WaitForSeconds(1.0f);
    if (bgsound) bgsound->SetVolume(kScreenVolume);
    SetText(FailLeveltxt, "LEVEL " + std::to_string(tempLevel) + " FAILED !");
    SetActive(FailPanel, true);
    if (isBoss) FreezeBody(AICar);
    co_await engine::WaitForSeconds(3.0f);
    ShowObjectOf(Tryagain);
    Progress(eventType::LevelFail, tempLevel);
}

// ---- leaving a level

void GameManager::LeaveLevel() {
    currentLevel = SaturatingAdd(currentLevel, 1);
    Prefs().SetInt("LevelNo", currentLevel);
    if (IsAlreadyUnlock) {
        tempcurrentlevel = SaturatingAdd(tempcurrentlevel, 1);
        Prefs().SetInt("Leveltemp", tempcurrentlevel);
    }
}

// Starts the coin flight for `total` coins.
static void PayOut(GameManager& gm, int total) {
    CashCollection* cash = gm.cashCollection.Get();
    if (!cash) {
        gm.TotalCoins(total);  // no flight on screen: pay at once
        return;
    }
    cash->totalCash = static_cast<float>(total);
    cash->gameObject().SetActive(true);
    cash->NextCashFloat();
}

static void StopNeedle(GameManager& gm) {
    Disable(gm.needle.Get());
    Disable(gm.needle1.Get());
}

void GameManager::HoldNeedle() {
    if (needle_held_) return;  // a second tap keeps the first one's amount
    StopNeedle(*this);
    needle_held_ = true;
    // The amount where the needle stands at the tap, on the label from now on.
    ReadNeedle();
    tapped_cash_ = MultiplyableCash;
    needle_held_at_ = engine::Time().unscaledTime;
}

void GameManager::ReleaseNeedle() {
    needle_held_ = false;
    if (needle) needle->SetEnabled(true);
    if (needle1) needle1->SetEnabled(true);
}

void GameManager::Next() {
    Play(btnclick);
    LeaveLevel();
    NotInteractable(NoThanks);
    needle_held_ = false;  // stopped for good
    StopNeedle(*this);
    if (Reward2X) Disable(Reward2X->GetComponent<engine::anim::Animator>());
    NotInteractable(Reward2X);
    PayOut(*this, tempGold);
    Invoke("NextWait1", 3.0f);
    Invoke("CashSound", 0.75f);
}

void GameManager::RewardMultiplied() {
    Play(btnclick);
    // The player is paid what the screen showed at the tap, however long the ad runs.
    HoldNeedle();
    needle_held_at_ = engine::Time().unscaledTime;
    RewardedAd(*this, "RewardMultiply", [](GameManager& gm) {
        StopNeedle(gm);
        if (gm.needle_held_) gm.MultiplyableCash = gm.tapped_cash_;
        gm.needle_held_ = false;
        SetText(gm.RewardCoins, std::to_string(gm.MultiplyableCash));
        gm.win = false;
        NotInteractable(gm.Reward2X);
        if (gm.Reward2X) Disable(gm.Reward2X->GetComponent<engine::anim::Animator>());
        gm.LeaveLevel();
        PayOut(gm, gm.MultiplyableCash);
        NotInteractable(gm.NoThanks);
        gm.Invoke("NextWait", 3.0f);
    });
}

void GameManager::NextWait() {
    SetActive(CompletePanel, false);
    SetActive(FailPanel, false);
    if (isProgressionComplete) {
        SetActive(ProgressionPanel, true);
        Invoke("NoClaimActive", 4.0f);
        return;
    }
    SetActive(LoadingPanel, true);
    Invoke("WaitLoading", kLoadingDelay);
}

void GameManager::NextWait1() { NextWait(); }

void GameManager::WaitLoading() {
    engine::Engine& engine = engine::Engine::Current();
    engine.LoadScene(engine.activeScene().name());
}

void GameManager::CashSound() { Play(bounceSound); }

void GameManager::NoClaimActive() { ShowObjectOf(NoClaimbtn); }

// ---- the gift claim screen

static void GiveGift(GameManager& gm) {
    GameManager::SetCarUnlock(gm.giftunlock);
    GameManager::CurrentCar(gm.giftunlock);
}

void GameManager::RewardClaim() {
    Play(btnclick);
    RewardedAd(*this, "RewardClaim", [](GameManager& gm) {
        GiveGift(gm);
        NotInteractable(gm.RewardClaimbtn);
        NotInteractable(gm.NoClaimbtn);
        Prefs().SetInt("CarSelection", 1);
        gm.NextClaimWait();
    });
}

void GameManager::NoClaim() {
    Play(btnclick);
    if (Prefs().GetInt("CarSelection", 0) == 0) {  // the very first gift is given even when declined
        Prefs().SetInt("CarSelection", 1);
        GiveGift(*this);
    }
    NotInteractable(RewardClaimbtn);
    NotInteractable(NoClaimbtn);
    NextClaimWait();
}

void GameManager::NextClaimWait() {
    SetActive(LoadingPanel, true);
    SetActive(ProgressionPanel, false);
    Invoke("WaitLoading", kLoadingDelay);
}

// ---- the fail screen and the menu buttons

static void CoverAndReload(GameManager& gm) {
    SetActive(gm.LoadingPanel, true);
    SetActive(gm.CompletePanel, false);
    SetActive(gm.FailPanel, false);
    gm.Invoke("WaitLoading", kLoadingDelay);
}

void GameManager::TryAgain() {
    Play(btnclick);
    Disable(Tryagain.Get());
    CoverAndReload(*this);
}

void GameManager::Restart() {
    Play(btnclick);
    if (!(RemoteValues::inter_FirstAd > currentLevel))
        if (MediationAds* ads = MediationAds::instance.Get()) ads->ShowInterstitial("Restart_btn");
    CoverAndReload(*this);
}

void GameManager::SkipLevel() {
    Play(btnclick);
    RewardedAd(*this, "LevelSkipped", [](GameManager& gm) { gm.waitSkipLevel(); });
}

void GameManager::waitSkipLevel() {
    NotInteractable(Skipbtn);
    NotInteractable(Tryagain);
    Prefs().SetInt("LevelsUnlocked", currentLevel);
    LeaveLevel();
    Invoke("NextWait", 0.25f);
}

void GameManager::Home() {
    SetActive(LoadingPanel, true);
    SetActive(CompletePanel, false);
    SetActive(FailPanel, false);
    engine::Engine::Current().LoadScene(1);
}

void GameManager::Settingbtn() {
    Play(btnclick);
    SetActive(SettingPanel, true);
}

void GameManager::Shopbtn() {
    Play(btnclick);
    SetActive(ShopPanel, true);
}

// ---- coins

void GameManager::TotalCoins(int value) {
    AddCoins(value);
    SetText(CoinsTxt, std::to_string(Coins()));
}

void GameManager::UpdateCoins() { SetText(coinsText, std::to_string(Coins())); }

void GameManager::RewardUser() {
    AddCoins(500);
    SetText(coinsText, std::to_string(Coins()));
    Prefs().SetInt("gameoverreward", 0);
    engine::AudioListener::SetVolume(Prefs().GetInt("Sound", 0) == 1 ? 0.5f : 0.0f);
}

// Kept as operations of the controller; they do nothing.
void GameManager::UnLockAllLevels() {}
void GameManager::Unlockall() {}
void GameManager::RemoveAds() {}
void GameManager::unlockeverything() {}
void GameManager::unlockeverything1() {}
void GameManager::CalculateGameTime() {}

}  // namespace carsmash
