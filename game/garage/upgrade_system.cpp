/*
 * Runs the upgrade screen, where three rows share one set of code. A table holds what differs
 * between rows: the widgets, the level accessors, the key of the free flag and the ad placement.
 * Button handlers only pick a row and pass it to Upgrade or TakeFree, which store the new level,
 * refresh all rows from the stored values, then play the effect and sound. The widgets keep no
 * state of their own, so any change to coins, levels or free flags must be followed by
 * SetBrakeAndSuspensionUpgrade to be seen.
 */
#include "game/garage/upgrade_system.h"

#include <algorithm>
#include <string>

#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "platform/anim/particles.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/ui/widgets.h"
#include "services/ads/mediation_ads.h"

namespace carsmash {

namespace {

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

void PlayUpgradeSound() {
    if (GameManager* gm = GameManager::instance.Get())
        if (gm->clicksound) gm->clicksound->Play();
}

void UpdateCoinCounter() {
    if (GameManager* gm = GameManager::instance.Get()) gm->UpdateCoins();
}

}  // namespace

// One row of the screen: its objects, its stored level and free flag, its ad placement.
struct UpgradeSystem::RowDef {
    // These are pointers to members, not to objects, so one static table serves every instance; a
    // widget is reached with this->*def.watchAd.
    engine::Ref<engine::GameObject> UpgradeSystem::*watchAd;
    engine::Ref<engine::ui::Text> UpgradeSystem::*reqCoins;
    engine::Ref<engine::ui::Text> UpgradeSystem::*nextLvl;
    engine::Ref<engine::ui::Image> UpgradeSystem::*fillBar;
    engine::Ref<engine::GameObject> UpgradeSystem::*freeButton;
    // The level accessors are static functions, which lets an ad callback raise a level without a
    // living screen.
    int (*level)();
    void (*setLevel)(int);
    const char* freeKey;
    const char* placement;
};

const UpgradeSystem::RowDef& UpgradeSystem::Def(Row row) {
    using G = GameManager;
    // Entries must stand in the order of the Row enum, since Def indexes by it. The casts choose
    // between the getter and the setter, which share one name.
    static const RowDef rows[kRows] = {
        {&UpgradeSystem::BrakeWatchAd, &UpgradeSystem::BrakeRequiredCoins, &UpgradeSystem::BrakeNextLevel,
         &UpgradeSystem::brakeFillBarImage, &UpgradeSystem::BrakeFree, static_cast<int (*)()>(&G::brakeLevel),
         static_cast<void (*)(int)>(&G::brakeLevel), "BreakFree", "OnBreakUpgrade"},
        {&UpgradeSystem::SuspensionWatchAd, &UpgradeSystem::SuspensionReqCoins, &UpgradeSystem::SuspensionNextLvl,
         &UpgradeSystem::SuspensionfillBar, &UpgradeSystem::SuspensionFree, static_cast<int (*)()>(&G::Suspensionlvl),
         static_cast<void (*)(int)>(&G::Suspensionlvl), "SuspensionFree", "OnSuspensionUpgrade"},
        {&UpgradeSystem::EngineWatchAd, &UpgradeSystem::EngineReqCoins, &UpgradeSystem::EngineNextLvl,
         &UpgradeSystem::EnginefillBar, &UpgradeSystem::EngineFree, static_cast<int (*)()>(&G::Enginelvl),
         static_cast<void (*)(int)>(&G::Enginelvl), "EngineFree", "OnEngineUpgrade"},
    };
    return rows[row];
}

float UpgradeSystem::BarFill(int level) {
    // Both sides are converted to float first, because integer division would leave the bar empty
    // until level 30. Level 15 gives 0.5 and level 45 is held at 1.
    return std::min(1.0f, static_cast<float>(level) / static_cast<float>(kFullBarLevel));
}

int UpgradeSystem::Level(Row row) { return Def(row).level(); }
// A key that was never written reads as 0, so a new profile still has all three free upgrades.
bool UpgradeSystem::FreeTaken(Row row) { return Prefs().GetInt(Def(row).freeKey, 0) != 0; }

// ---------------------------------------------------------------- fields and operations

void UpgradeSystem::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    // The strings are the names content uses and need not match the members: "BreakReqCoins" fills
    // BrakeRequiredCoins. Renaming a member must leave its string alone.
    v.Field("BreakWatchAd", BrakeWatchAd);
    v.Field("BreakReqCoins", BrakeRequiredCoins);
    v.Field("BreakNextLvl", BrakeNextLevel);
    v.Field("BreakfillBar", brakeFillBarImage);
    v.Field("BreakFree", BrakeFree);
    v.Field("SuspensionWatchAd", SuspensionWatchAd);
    v.Field("SuspensionReqCoins", SuspensionReqCoins);
    v.Field("SuspensionNextLvl", SuspensionNextLvl);
    v.Field("SuspensionfillBar", SuspensionfillBar);
    v.Field("SuspensionFree", SuspensionFree);
    v.Field("EngineWatchAd", EngineWatchAd);
    v.Field("EngineReqCoins", EngineReqCoins);
    v.Field("EngineNextLvl", EngineNextLvl);
    v.Field("EnginefillBar", EnginefillBar);
    v.Field("EngineFree", EngineFree);
    v.Field("UiPowerUpEffect", UiPowerUpEffect);
}

void UpgradeSystem::Methods(engine::MethodTable& t) {
    t.Add("OnClickBreakUpgrade", &UpgradeSystem::OnClickBrakeUpgrade);
    t.Add("OnClickSuspensionUpgrade", &UpgradeSystem::OnClickSuspensionUpgrade);
    t.Add("OnClickEngineUpgrade", &UpgradeSystem::OnClickEngineUpgrade);
    t.Add("OnclickBreakFree", &UpgradeSystem::OnClickBrakeFree);
    t.Add("OnclickSuspensionFree", &UpgradeSystem::OnClickSuspensionFree);
    t.Add("OnclickEngineFree", &UpgradeSystem::OnClickEngineFree);
    t.Add("SetBreakAndSuspensionUpgrade", &UpgradeSystem::SetBrakeAndSuspensionUpgrade);
}

void UpgradeSystem::OnClickBrakeUpgrade(bool WatchAd) { Upgrade(Break, WatchAd); }
void UpgradeSystem::OnClickSuspensionUpgrade(bool WatchAd) { Upgrade(Suspension, WatchAd); }
void UpgradeSystem::OnClickEngineUpgrade(bool WatchAd) { Upgrade(Engine, WatchAd); }
void UpgradeSystem::OnClickBrakeFree() { TakeFree(Break); }
void UpgradeSystem::OnClickSuspensionFree() { TakeFree(Suspension); }
void UpgradeSystem::OnClickEngineFree() { TakeFree(Engine); }

// ---------------------------------------------------------------- the screen

void UpgradeSystem::Start() {
    UpdateCoinCounter();
    SetBrakeAndSuspensionUpgrade();
    for (int r = 0; r < kRows; ++r) {
        const RowDef& def = Def(static_cast<Row>(r));
        // A row whose free upgrade is gone is left alone, so its free button has to be inactive in
        // the content already.
        if (FreeTaken(static_cast<Row>(r))) continue;
        SetActive(this->*def.freeButton, true);
        SetActive(this->*def.watchAd, false);
    }
}

void UpgradeSystem::SetBrakeAndSuspensionUpgrade() {
    const int coins = GameManager::Coins();
    for (int r = 0; r < kRows; ++r) {
        const RowDef& def = Def(static_cast<Row>(r));
        const int level = def.level();
        SetText(this->*def.nextLvl, std::to_string(level));
        SetText(this->*def.reqCoins, std::to_string(Cost(level)));
        if (const auto& bar = this->*def.fillBar) bar->SetFillAmount(BarFill(level));
        // The ad is offered exactly when a coin upgrade would be refused: at level 2 (cost 450)
        // the button shows with 449 coins and hides with 450. The loop below may hide it again, so
        // it must come second.
        SetActive(this->*def.watchAd, coins < Cost(level));
    }
    // While a row's free upgrade is on offer its watch-ad button stays hidden.
    for (int r = 0; r < kRows; ++r)
        if (!FreeTaken(static_cast<Row>(r))) SetActive(this->*Def(static_cast<Row>(r)).watchAd, false);
}

// ---------------------------------------------------------------- the three ways up

void UpgradeSystem::Upgrade(Row row, bool watchAd) {
    const RowDef& def = Def(row);
    if (watchAd) {
        MediationAds* ads = MediationAds::instance.Get();
        if (!ads) return;
        // The result arrives later, so the callback captures the row by value and a Ref that can
        // be tested, not a bare this pointer.
        ads->ShowRewardedAd(
            [self = engine::Ref<UpgradeSystem>(this), row](bool earned) {
                // An ad that did not earn its reward changes nothing.
                if (!earned) return;
                // The level is the player's even if the screen went away under the ad.
                const RowDef& s = Def(row);
                // The level is read when the reward arrives, not when the ad was started, so a
                // change made in between is kept.
                s.setLevel(SaturatingAdd(s.level(), 1));
                if (!self) return;
                self->SetBrakeAndSuspensionUpgrade();
                self->PlayEffect(row);
                PlayUpgradeSound();
            },
            def.placement);
        return;
    }
    // The cost is taken from the level before it rises. At level 4 with 1000 coins, 900 are paid,
    // 100 remain, the level becomes 5 and the next cost shows as 1125.
    const int cost = Cost(def.level());
    const int coins = GameManager::Coins();
    if (coins < cost) return;  // refused: the watch-ad button is the offer for a short balance
    GameManager::Coins(coins - cost);
    def.setLevel(SaturatingAdd(def.level(), 1));
    SetBrakeAndSuspensionUpgrade();
    PlayEffect(row);
    // Only this path spends coins, so the ad and free paths leave the counter alone.
    UpdateCoinCounter();
    PlayUpgradeSound();
}

void UpgradeSystem::TakeFree(Row row) {
    const RowDef& def = Def(row);
    // The flag must be stored before the refresh below, which keeps the watch-ad button hidden for
    // as long as the free upgrade counts as available.
    Prefs().SetInt(def.freeKey, 1);
    def.setLevel(SaturatingAdd(def.level(), 1));
    if (row == Break) engine::log::Debug("brake upgraded for free to level {}", def.level());
    PlayEffect(row);
    PlayUpgradeSound();
    SetBrakeAndSuspensionUpgrade();
    // The refresh does not touch free buttons, so this one is hidden here; on a later Start the
    // stored flag keeps it from being shown again.
    SetActive(this->*def.freeButton, false);
}

void UpgradeSystem::PlayEffect(Row row) {
    // One particle system serves all rows, so it is moved to the row's watch-ad button before
    // playing. The button is needed only for its position and may be hidden; a row without one
    // gets no effect.
    const auto& at = this->*Def(row).watchAd;
    if (!UiPowerUpEffect || !at) return;
    UiPowerUpEffect->transform().SetPosition(at->transform().position());
    UiPowerUpEffect->Play();
}

}  // namespace carsmash
