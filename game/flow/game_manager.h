#pragma once
// The level controller: the hub of the game scene.
//
// One `GameManager` lives in the game scene and every load of that scene makes a fresh one.
// When it is created it publishes itself in `instance`, reads the player's profile, chooses the
// level template from the level index and the remote environment order, spawns it and the
// selected car, and fills the level labels; before its first frame it reports the level start
// and asks for the banner. It holds every panel, label, button and sound of the game scene,
// which the other components reach through `instance`.
//
// Where the work lives:
//   game_manager.cpp          profile accessors, level start, environment order, fog table,
//                             drive start and boss countdown
//   game_manager_outcome.cpp  win and fail screens, rewards, leaving a level
//   game_manager_progress.cpp progress toward gift cars

#include <climits>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"
#include "platform/spline/spline_components.h"
#include "platform/core/session.h"

namespace engine {
class BrakeButton;
namespace ui {
class Image;
class Text;
class Button;
}  // namespace ui
namespace anim {
class Animator;
}  // namespace anim
}  // namespace engine

namespace carsmash {

class CashCollection;

// Where a level index leads: the entries of `levels` to spawn, in spawn order (none, one, or
// several when the environment order repeats a value). Pure, so it can be checked on its own.
struct LevelChoice {
    int entries[6] = {};
    int count = 0;
    void Add(int e) { if (count < 6) entries[count++] = e; }
};
// The five environment positions in the order snow, grass, beach, sand, city.
LevelChoice ChooseLevelEntries(int levelIndex, const double (&order)[5]);

// a + b held within the range of the stored 32-bit values: a balance or a counter that would
// pass the end stays at it instead of wrapping round.
constexpr int SaturatingAdd(int a, int b) {
    if (b > 0 && a > INT_MAX - b) return INT_MAX;
    if (b < 0 && a < INT_MIN - b) return INT_MIN;
    return a + b;
}

class GameManager : public engine::Component {
    ENGINE_COMPONENT(GameManager, engine::Component)
public:
    static constexpr int kLastLevelIndex = 77;  // above this the campaign starts again
    static constexpr int kBlockSize = 6;        // levels per environment block; boss every sixth

    // The live controller: set as the very first step of creation.
    static inline engine::SessionInstance<GameManager> instance;

    // ---- editor data and state, in declaration order
    engine::Ref<engine::TrackSpline> splineComputer;
    engine::Ref<engine::Transform> ForwardFollower, ReverseFollower;
    engine::Ref<engine::SplineProjector> ForwardProjector, ReverseProjector;
    engine::Ref<engine::GameObject> gameplayPanel;
    engine::Ref<engine::GameObject> controls;
    engine::Ref<engine::GameObject> FailPanel, CompletePanel;
    engine::Ref<engine::GameObject> ProgressionPanel;
    engine::Ref<engine::GameObject> BossPanel;
    engine::Ref<engine::GameObject> SettingPanel, ShopPanel;
    engine::Ref<engine::GameObject> UpgradePanel;
    engine::Ref<engine::GameObject> SmallProgressionPanel;
    engine::Ref<engine::GameObject> LoadingPanel;
    std::vector<engine::TemplateRef> vehicles;            // car templates by car index
    std::vector<engine::Ref<engine::GameObject>> lights;  // light rigs, at least five
    engine::Ref<engine::ui::Image> Healthbar;
    engine::Ref<engine::ui::Image> levelprogressionfiller;
    std::vector<std::string> levels;                      // level template names, at least 78
    std::vector<float> levelprogressionamount;            // start-screen fill per level index
    int currentVehicle = 0;
    int currentLevel = 0;
    engine::Ref<engine::GameObject> LevelParent, VehicleParent;
    engine::Ref<engine::GameObject> confetti;
    engine::Ref<engine::GameObject> ActiveLevel;          // the level template spawned last
    int tempLevel = 0;                                    // currentLevel + 1, as shown
    engine::Ref<engine::GameObject> vehicleObj;           // the player's car
    engine::Ref<engine::GameObject> AICar;                // the rival of a boss race
    engine::Ref<engine::ui::Text> coinsText;
    bool isGameOver = false;
    bool win = false;
    bool StartAI = false;
    bool isBoss = false;
    engine::Ref<engine::GameObject> Count;                // boss countdown display
    engine::Ref<engine::BrakeButton> brakeButton;
    engine::Ref<engine::AudioSource> bottlesounds, hitsounds, crashsound, enginesound, gatesound,
        vlcsound, woodsound;
    engine::Ref<engine::AudioSource> btnclick, clicksound;
    engine::Ref<engine::AudioSource> bgsound;
    engine::Ref<engine::AudioSource> cashminsound, bounceSound;
    engine::Ref<engine::ui::Text> CurrentLeveltxt, CurrentNewLeveltxt;
    engine::Ref<engine::ui::Text> FailLeveltxt, CompleteLeveltxt;
    engine::Ref<engine::GameObject> chaseCamera;          // its CameraFollow trails the player's car
    bool Once = false;
    engine::Ref<engine::ui::Button> Reward2X, NoThanks, RewardClaimbtn, NoClaimbtn, Skipbtn, Tryagain;
    engine::Ref<engine::GameObject> Shopbutton;
    engine::Ref<engine::ui::Text> CoinsTxt;
    engine::Ref<engine::GameObject> Coinsbar;
    engine::Ref<CashCollection> cashCollection;
    engine::Ref<engine::anim::Animator> needle, needle1;
    engine::Ref<engine::Transform> needleTransforms;
    engine::Ref<engine::ui::Text> RewardCoins, bonusReward;
    std::vector<engine::AssetRef> progressionsprite;      // sprites, one per gift
    std::vector<int> giftindex;                           // car index of each gift car
    std::vector<int> progressionRequiredLevels;           // level thresholds of the gift progress
    engine::Ref<engine::ui::Image> backsprite, frontsprite, frontspritenew;
    engine::Ref<engine::AudioSource> trainsound;
    engine::Ref<engine::ui::Text> progressionPercentage;
    int giftunlock = 0;
    int MultiplyableCash = 0;
    bool isProgressionComplete = false;
    bool IsAlreadyUnlock = false;
    int tempGold = 0;
    float currentLevelIndex = 0.0f;
    int tempcurrentlevel = 0;
    bool IsAllProgression = false;
    engine::WaitForSeconds progSec{0.0005f};              // step wait of the gift progress bar

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    // ---- profile accessors: they touch only the store, so they work without a live controller
    // The balance is never below 0: a negative value is neither stored nor read back.
    static int Coins();
    static void Coins(int value);
    static void AddCoins(int value);  // saturating: a full balance stays full
    static int CurrentCar();
    static void CurrentCar(int value);
    static int Progression();
    static void Progression(int value);
    static int AlreadyCarUnlock();
    static void AlreadyCarUnlock(int value);
    static int SetCurrentLevel();
    static void SetCurrentLevel(int value);
    static int brakeLevel();
    static void brakeLevel(int value);
    static int Suspensionlvl();
    static void Suspensionlvl(int value);
    static int Enginelvl();
    static void Enginelvl(int value);
    static int GetCarUnlock(int index);
    static int StoredLevel();  // "LevelNo"; a negative value reads as level index 0 (logged)
    static void SetCarUnlock(int index);

    // ---- level start (game_manager.cpp)
    void Awake() override;  // the level start sequence
    void Start() override;  // level-start report and banner
    void FogActive();       // the fixed per-level fog table; nothing calls it

    // ---- drive start and boss countdown (game_manager.cpp)
    void MoveAI();          // the start control; once per level
    void AIMove();          // "AIMove": controls shown, engine's normal start
    void AIMove1();         // "AIMove1": the rival may go
    void AIMove2();         // "AIMove2": countdown hidden, rival's sound
    void StartBossRace();   // the boss intro's start button

    // ---- outcome screens and leaving a level (implemented in game_manager_outcome.cpp)
    // The reward needle runs every frame while `win` is set: that file adds `void Update() override`
    // and the handler run when the controller is destroyed (`OnDestroy`), and adds its rows to the
    // operation table in Methods.
    void MissionComplete();
    void MissionFail();
    void RewardMultiplied();
    void Next();
    void RewardClaim();
    void NoClaim();
    void SkipLevel();
    void TryAgain();
    void Restart();
    void Home();
    void Settingbtn();
    void Shopbtn();
    void NextWait();
    void NextWait1();
    void WaitLoading();
    void CashSound();
    void NoClaimActive();
    void NextClaimWait();
    void TotalCoins(int value);
    void UpdateCoins();
    void RewardUser();
    void UnLockAllLevels();
    void Unlockall();
    void RemoveAds();
    void unlockeverything();
    void unlockeverything1();
    void CalculateGameTime();
    engine::Routine WinRoutine();
    engine::Routine FailRoutine();
    void waitSkipLevel();
    void LeaveLevel();       // shared by Next, the reward-multiplier success and the skip success
    static int BaseReward(float healthFill);  // health fill -> coins, rounded to tens
    static int NeedleMultiplier(double z);    // the needle's rotation (quaternion z) -> 5, 3 or 2
    void Update() override;                   // the needle picks the multiplier while `win` is set
    void OnDestroy() override;                // nothing
    static void OutcomeMethods(engine::MethodTable& t);  // rows of this section; Methods calls it

    // ---- progress toward gift cars (implemented in game_manager_progress.cpp)
    void ShowProgression();
    engine::Routine showProgression();
    bool HasGiftToProgress() const;               // entries for the stored Progression exist
    static std::string FormatPercent(float value);  // general notation, up to seven digits

    // The multiplier tapped on the win screen: the needle stops at the tap and the amount on
    // screen then is what the ad pays. Released again when the ad attempt ends without a reward.
    bool needleHeld() const { return needle_held_; }

private:
    void SpawnLevelEntry(int entry);
    void ShowLevelLabels();
    void HoldNeedle();
    void ReleaseNeedle();
    void ReadNeedle();  // the multiplied reward from where the needle stands, on its label

    bool needle_held_ = false;
    int tapped_cash_ = 0;          // MultiplyableCash when the multiplier was tapped
    double needle_held_at_ = 0.0;  // unscaled time of that tap
};

// Applies the fog and light rig chosen in level content, when its object is switched on.
class LevelFogSetting : public engine::Component {
    ENGINE_COMPONENT(LevelFogSetting, engine::Component)
public:
    engine::Color color{1.0f};  // fog colour
    float startfog = 0.0f;
    float endfog = 0.0f;
    int lightno = 0;            // index into GameManager.lights

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
};

// Hides a level's hint objects from level index 30 on.
class leveltext : public engine::Component {
    ENGINE_COMPONENT(leveltext, engine::Component)
public:
    std::vector<engine::Ref<engine::GameObject>> txt;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
};

// Fog and light helpers shared by the fog table and LevelFogSetting.
void ApplyFog(const engine::Color& color, const float* start, const float* end);
void SwitchOnLight(int index);

}  // namespace carsmash
