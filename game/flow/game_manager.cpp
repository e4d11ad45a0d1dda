/*
 * Brings a level to life and starts the drive. Awake publishes the controller, repairs or defaults
 * the stored profile, fills the start screen, then spawns the level and after it the player's car;
 * content inside the level can already reach the lights and the level index through `instance`.
 * MoveAI later hands over the controls, at once in a normal level or through a chain of timed
 * calls in a boss race. Fog goes to the global render settings, either from the fixed table or
 * from a LevelFogSetting in the level, and both use the same two helpers.
 */
#include "game/flow/game_manager.h"

#include <string>

#include "game/flow/cash_collection.h"
#include "game/flow/handles.h"
#include "game/flow/services_link.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/render/render_components.h"
#include "platform/anim/animator.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_scene.h"

namespace carsmash {

namespace {

engine::ProfileStore& Prefs() { return engine::Engine::Current().prefs(); }

}  // namespace

// ---------------------------------------------------------------- fields and operations

void GameManager::Fields(engine::FieldVisitor& v) {
    // Everything, in declaration order: the scene sets the editor data; the state the controller
    // fills in itself is declared too, so the scenario driver can read it by name.
    Super::Fields(v);
    // The strings are the keys that content uses and they do not always match the member: "confit"
    // fills `confetti`, "IsBoos" fills `isBoss`, "CameraFollow" fills `chaseCamera`.
    // CheckGameContent reads some of the same keys from the scene file, so a key changed here must
    // change there and in the scene too.
    v.Field("splineComputer", splineComputer);
    v.Field("ForwardFollower", ForwardFollower);
    v.Field("ReverseFollower", ReverseFollower);
    v.Field("ForwardProjector", ForwardProjector);
    v.Field("ReverseProjector", ReverseProjector);
    v.Field("gameplayPanel", gameplayPanel);
    v.Field("controls", controls);
    v.Field("FailPanel", FailPanel);
    v.Field("CompletePanel", CompletePanel);
    v.Field("ProgressionPanel", ProgressionPanel);
    v.Field("BossPanel", BossPanel);
    v.Field("SettingPanel", SettingPanel);
    v.Field("ShopPanel", ShopPanel);
    v.Field("UpgradePanel", UpgradePanel);
    v.Field("SmallProgressionPanel", SmallProgressionPanel);
    v.Field("LoadingPanel", LoadingPanel);
    v.Field("vehicles", vehicles);
    v.Field("lights", lights);
    v.Field("Healthbar", Healthbar);
    v.Field("levelprogressionfiller", levelprogressionfiller);
    v.Field("levels", levels);
    v.Field("levelprogressionamount", levelprogressionamount);
    v.Field("currentVehicle", currentVehicle);
    v.Field("currentLevel", currentLevel);
    v.Field("LevelParent", LevelParent);
    v.Field("VehicleParent", VehicleParent);
    v.Field("confit", confetti);
    v.Field("ActiveLevel", ActiveLevel);
    v.Field("tempLevel", tempLevel);
    v.Field("vehicleObj", vehicleObj);
    v.Field("AICar", AICar);
    v.Field("coinsText", coinsText);
    v.Field("isGameOver", isGameOver);
    v.Field("win", win);
    v.Field("StartAI", StartAI);
    v.Field("IsBoos", isBoss);
    v.Field("Count", Count);
    v.Field("BreakButton", brakeButton);
    v.Field("bottlesounds", bottlesounds);
    v.Field("hitsounds", hitsounds);
    v.Field("crashsound", crashsound);
    v.Field("enginesound", enginesound);
    v.Field("gatesound", gatesound);
    v.Field("vlcsound", vlcsound);
    v.Field("woodsound", woodsound);
    v.Field("btnclick", btnclick);
    v.Field("clicksound", clicksound);
    v.Field("bgsound", bgsound);
    v.Field("cashminsound", cashminsound);
    v.Field("bounssound", bounceSound);
    v.Field("CurrentLeveltxt", CurrentLeveltxt);
    v.Field("CurrentNewLeveltxt", CurrentNewLeveltxt);
    v.Field("FailLeveltxt", FailLeveltxt);
    v.Field("CompleteLeveltxt", CompleteLeveltxt);
    v.Field("CameraFollow", chaseCamera);
    v.Field("Once", Once);
    v.Field("Reward2X", Reward2X);
    v.Field("NoThanks", NoThanks);
    v.Field("RewardClaimbtn", RewardClaimbtn);
    v.Field("NoClaimbtn", NoClaimbtn);
    v.Field("Skipbtn", Skipbtn);
    v.Field("Tryagain", Tryagain);
    v.Field("Shopbutton", Shopbutton);
    v.Field("CoinsTxt", CoinsTxt);
    v.Field("Coinsbar", Coinsbar);
    v.Field("cashCollectionControll", cashCollection);
    v.Field("Neddle", needle);
    v.Field("Neddle1", needle1);
    v.Field("NeddleTransforms", needleTransforms);
    v.Field("RewardCoins", RewardCoins);
    v.Field("bonusReward", bonusReward);
    v.Sprites("progressionsprite", progressionsprite);
    v.Field("giftindex", giftindex);
    v.Field("progressionRequiredLevels", progressionRequiredLevels);
    v.Field("backsprite", backsprite);
    v.Field("frontsprite", frontsprite);
    v.Field("frontspritenew", frontspritenew);
    v.Field("trainsound", trainsound);
    v.Field("progressionPercentage", progressionPercentage);
    v.Field("giftunlock", giftunlock);
    v.Field("MultiplyableCash", MultiplyableCash);
    v.Field("IsProgrssionComplete", isProgressionComplete);
    v.Field("IsAlreadyUnlock", IsAlreadyUnlock);
    v.Field("tempGold", tempGold);
    v.Field("currentLeve", currentLevelIndex);
    v.Field("tempcurrentlevel", tempcurrentlevel);
    v.Field("IsAllProgression", IsAllProgression);
}

// The names passed to Invoke further down, such as "AIMove1", are spelled as in this table.
// "StratBossRace" is the registered name of StartBossRace, so a call by name has to use that
// spelling.
void GameManager::Methods(engine::MethodTable& t) {
    t.Add("FogActive", &GameManager::FogActive);
    t.Add("MoveAI", &GameManager::MoveAI);
    t.Add("AIMove", &GameManager::AIMove);
    t.Add("AIMove1", &GameManager::AIMove1);
    t.Add("AIMove2", &GameManager::AIMove2);
    t.Add("StratBossRace", &GameManager::StartBossRace);
    OutcomeMethods(t);
}

// ---------------------------------------------------------------- level start

void GameManager::Awake() {
    // 1. Publish first: the level and the car spawned below reach the controller through it.
    Once = false;
    instance = this;
    win = StartAI = isBoss = isProgressionComplete = IsAlreadyUnlock = IsAllProgression = false;
    ClearPlayOnceFlag();

    // 2. Car 0 is owned until the first gift car arrives; afterwards the shop is offered.
    auto& prefs = Prefs();
    if (prefs.GetInt("CarSelection", 0) < 1)
        SetCarUnlock(0);
    else
        SetActive(Shopbutton, true);

    // 3, 4. Sound and vibration are on for a new player.
    if (!prefs.HasKey("Sound")) prefs.SetInt("Sound", 1);
    // The test is whether the key exists, not its value, so a player who stored 0 keeps vibration
    // off.
    if (!prefs.HasKey("Vibration")) prefs.SetInt("Vibration", 1);
    // Read after the default is stored: on a first run the key already holds 1, and the fallback
    // of 0, which would mute the game, is not used.
    engine::AudioListener::SetVolume(prefs.GetInt("Sound", 0) != 0 ? 1.0f : 0.0f);

    // 5. The selected car; a stored index the car list does not have falls back to car 0.
    currentVehicle = CurrentCar();
    // Only the member is corrected; the stored choice stays as it was. With an empty car list the
    // index becomes 0 as well, and the size test before the spawn in step 12 then skips the car.
    if (currentVehicle < 0 || currentVehicle >= static_cast<int>(vehicles.size())) {
        engine::log::Error("GameManager: stored car {} is not in vehicles ({} cars); spawning car 0",
                           currentVehicle, vehicles.size());
        currentVehicle = 0;
    }

    // 6. After the last level the campaign starts again; coins and cars stay.
    if (prefs.GetInt("LevelNo", 0) > kLastLevelIndex) {
        // Must come before StoredLevel is read below, so that a stored 78 starts this very run at
        // index 0. Progress toward the gift cars starts over too.
        prefs.SetInt("LevelNo", 0);
        prefs.SetInt("LevelsUnlocked", 0);
        AlreadyCarUnlock(0);
        Progression(0);
    }

    // 7, 8.
    SetText(coinsText, std::to_string(Coins()));
    currentLevel = StoredLevel();
    if (currentLevel >= 1) SetActive(UpgradePanel, true);
    tempLevel = currentLevel + 1;

    // 9. Start-screen progress.
    const int n = static_cast<int>(levels.size());
    if (n < kLastLevelIndex + 1)
        engine::log::Error("GameManager: levels has {} entries; the campaign needs {}", n, kLastLevelIndex + 1);
    // The length test also protects the modulo below from dividing by zero.
    if (n > 0 && levelprogressionfiller) {
        // Wraps on the length of `levels`, not of the fill list, so the index still needs its own
        // range check. With 30 levels, index 45 reads fill 15.
        const int i = currentLevel % n;
        if (i >= 0 && i < static_cast<int>(levelprogressionamount.size()))
            levelprogressionfiller->SetFillAmount(levelprogressionamount[static_cast<std::size_t>(i)]);
        else
            engine::log::Error("GameManager: levelprogressionamount has no entry {} ({} entries)", i,
                               levelprogressionamount.size());
    }

    // 10.
    ShowLevelLabels();

    // 11. The level first, so a rival car inside it is created before the player's car.
    double order[5];
    // The choice may hold no entry, one or several. With none, no level is spawned here but the
    // car still is.
    ReadEnvironmentOrder(order);
    const LevelChoice choice = ChooseLevelEntries(currentLevel, order);
    for (int i = 0; i < choice.count; ++i) SpawnLevelEntry(choice.entries[i]);

    // 12. The player's car, last, so that it is the car the vehicle scene names as the player's;
    // on waking it hands itself to the chase camera.
    if (currentVehicle < static_cast<int>(vehicles.size())) {
        auto& e = engine::Engine::Current();
        engine::Transform* parent = VehicleParent ? &VehicleParent->transform() : nullptr;
        vehicleObj = e.Instantiate(vehicles[static_cast<std::size_t>(currentVehicle)], parent);
    }
}

void GameManager::ShowLevelLabels() {
    // `tempLevel` counts from 1, so index 5 is level 6 and gets the boss label, while index 4
    // shows "LEVEL 5". The label goes by the number alone; MoveAI goes by `isBoss`.
    if (tempLevel % kBlockSize != 0) {
        SetText(CurrentLeveltxt, "LEVEL " + std::to_string(tempLevel));
        SetText(CurrentNewLeveltxt, "Level " + std::to_string(tempLevel));
    } else {
        SetText(CurrentLeveltxt, "BOSS LEVEL ");
        SetText(CurrentNewLeveltxt, "Boss Level ");
    }
}

void GameManager::SpawnLevelEntry(int entry) {
    if (entry < 0 || entry >= static_cast<int>(levels.size())) {
        engine::log::Error("GameManager: levels has no entry {} ({} entries)", entry, levels.size());
        return;
    }
    auto& e = engine::Engine::Current();
    engine::Transform* parent = LevelParent ? &LevelParent->transform() : nullptr;
    // When several entries are spawned, `ActiveLevel` ends as the last one that succeeded; a null
    // result leaves the earlier object in place.
    if (engine::GameObject* go = e.Instantiate({levels[static_cast<std::size_t>(entry)]}, parent)) ActiveLevel = go;
}

void GameManager::Start() {
    // Reports the number as shown to the player, 1 for index 0.
    ReportLevelStart(tempLevel);
    RequestBanner();
}

// ---------------------------------------------------------------- fog

void ApplyFog(const engine::Color& color, const float* start, const float* end) {
    engine::RenderSettings::fog = true;
    engine::RenderSettings::fogColor = color;
    if (start) engine::RenderSettings::fogStartDistance = *start;
    if (end) engine::RenderSettings::fogEndDistance = *end;
}

// Only switches a rig on and leaves the others as they are. Without a live controller it does
// nothing; a bad index is logged and skipped.
void SwitchOnLight(int index) {
    GameManager* gm = GameManager::instance.Get();
    if (!gm) return;
    if (index < 0 || index >= static_cast<int>(gm->lights.size())) {
        engine::log::Error("GameManager: lights has no rig {} ({} rigs)", index, gm->lights.size());
        return;
    }
    SetActive(gm->lights[static_cast<std::size_t>(index)], true);
}

void GameManager::FogActive() {
    // Level ranges (from, to) of each row; unused slots stay empty.
    struct Range {
        // An empty slot must match no level: with from 1 and to 0, index 0 fails the lower bound
        // and every index from 1 up fails the upper one.
        int from = 1, to = 0;
    };
    struct FogRow {
        Range levels[5];
        int light;
        int rgba[4];
        float start, end;  // negative: left unchanged
    };
    // The ranges cover indices 0 to 77 with no gap or overlap, so the order of rows does not
    // affect the result. Index 39, for example, falls in 38 to 39 and gives rig 1 with fog from
    // 124.5 to 783.3.
    static const FogRow kTable[] = {
        {{{0, 5}, {30, 35}, {60, 65}}, 0, {249, 253, 255, 255}, -1.0f, -1.0f},
        {{{6, 6}, {36, 36}, {66, 66}}, 1, {156, 156, 156, 255}, 25.86f, 215.9f},
        {{{7, 7}, {37, 37}, {67, 67}}, 1, {180, 180, 180, 255}, 25.86f, 1077.7f},
        {{{8, 8}, {38, 39}, {68, 68}}, 1, {180, 180, 180, 255}, 124.5f, 783.3f},
        {{{9, 9}, {11, 11}, {40, 40}, {69, 69}, {71, 71}}, 1, {180, 180, 180, 255}, 124.5f, 844.2f},
        {{{10, 10}, {41, 41}, {70, 70}}, 1, {180, 180, 180, 255}, 50.8f, 448.7f},
        {{{12, 17}, {42, 47}}, 2, {173, 159, 159, 255}, 25.0f, 2200.0f},
        {{{18, 23}, {48, 53}, {72, 77}}, 3, {255, 202, 126, 255}, 1.0f, 1000.0f},
        {{{24, 29}, {54, 59}}, 4, {173, 159, 159, 255}, 25.0f, 2200.0f},
    };
    if (currentLevel > kLastLevelIndex) return;
    for (const FogRow& row : kTable) {
        for (const Range& r : row.levels) {
            if (currentLevel < r.from || currentLevel > r.to) continue;
            SwitchOnLight(row.light);
            const engine::Color c(row.rgba[0] / 255.0f, row.rgba[1] / 255.0f, row.rgba[2] / 255.0f,
                                  row.rgba[3] / 255.0f);
            // A null pointer tells ApplyFog to keep the current distance, so the first row changes
            // only the colour and turns fog on. Zero counts as a real distance.
            ApplyFog(c, row.start >= 0.0f ? &row.start : nullptr, row.end >= 0.0f ? &row.end : nullptr);
            return;
        }
    }
}

// ---------------------------------------------------------------- drive start and boss countdown

namespace {
// Looked up at each use and possibly null, so callers test it before starting the engine.
engine::VehicleController* PlayerController() { return engine::VehicleScene::activePlayerVehicle.Get(); }
}  // namespace

// In a boss race only the countdown appears at once. Controls and engine follow at 1.6 s, the
// countdown goes at 1.7 s and `StartAI` is set at 1.95 s. `Once` is set on both branches, so a
// second press can neither restart the engine nor queue another countdown.
void GameManager::MoveAI() {
    if (Once) return;
    if (isBoss) {
        SetActive(Count, true);
        Invoke("AIMove", 1.6f);
    } else {
        if (auto* c = PlayerController()) c->StartEngine(true);
        SetActive(controls, true);
    }
    Once = true;
}

void GameManager::AIMove() {
    SetActive(controls, true);
    if (auto* c = PlayerController()) c->StartEngine(false);
    // The delays decide the order, not the names: AIMove2 runs 0.25 s before AIMove1.
    Invoke("AIMove1", 0.35f);
    Invoke("AIMove2", 0.1f);
}

void GameManager::AIMove2() {
    SetActive(Count, false);
    if (trainsound) trainsound->Play();
}

void GameManager::AIMove1() {
    if (GameManager* gm = instance.Get()) gm->StartAI = true;
}

// Closes the intro only; the countdown does not begin until MoveAI runs.
void GameManager::StartBossRace() {
    if (btnclick) btnclick->Play();
    SetActive(BossPanel, false);
    SetActive(Shopbutton, true);
}

// ---------------------------------------------------------------- level content components

void LevelFogSetting::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("color", color);
    v.Field("startfog", startfog);
    v.Field("endfog", endfog);
    v.Field("lightno", lightno);
}

// Both distances are always passed, so a negative value is applied as it is and does not mean
// "unchanged" as in the fog table. The fog is set even without a live controller, whereas the
// light needs one. Fog settings are global, so the object switched on last decides them.
void LevelFogSetting::OnEnable() {
    ApplyFog(color, &startfog, &endfog);
    SwitchOnLight(lightno);
}

void leveltext::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("txt", txt);
}

void leveltext::Start() {
    GameManager* gm = GameManager::instance.Get();
    // Index 30 is the level shown as 31, so the hints last through level 30. Awake sets
    // `currentLevel` before it spawns the level, so the value is ready here; without a controller
    // the hints stay as they are.
    if (!gm || gm->currentLevel < 30) return;
    for (auto& o : txt) SetActive(o, false);
}

}  // namespace carsmash
