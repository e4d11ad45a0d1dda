#pragma once
// The upgrade screen: the game scene's UpgradePanel, shown at level start from the second level.
//
// Three rows (brake, written "Break" in names and keys, suspension and engine) each show the
// stored level L, the cost of the next level (L x 225 coins) and a bar at L / 30 (full from 30
// on; levels have no maximum). A row rises by one level for coins, for a rewarded ad, or once
// for free. The levels are stored and shown here; nothing else in the game reads them.
//
// A coin upgrade the balance cannot pay is refused: nothing is spent, the level stays, no sound
// or effect plays. The row's watch-ad button is what a short balance is offered instead.
//
// Hooks:
//   Start   the first time the screen is shown: the coin counter, every row, and the free
//           button of each row whose free upgrade is still there (its watch-ad button hidden)
//
// Button bindings: "UpgradeSystem.OnClickBrakeUpgrade(false)" (coins) or "(true)" (ad), the same
// for Suspension and Engine; "UpgradeSystem.OnClickBrakeFree", "...SuspensionFree",
// "...EngineFree"; "UpgradeSystem.SetBrakeAndSuspensionUpgrade".

#include <climits>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui
namespace engine::anim {
class ParticleSystem;
}  // namespace engine::anim

namespace carsmash {

class UpgradeSystem : public engine::Component {
    ENGINE_COMPONENT(UpgradeSystem, engine::Component)
public:
    static constexpr int kCostPerLevel = 225;
    static constexpr int kFullBarLevel = 30;

    enum Row { Break, Suspension, Engine, kRows };

    // ---- editor data, one group per row
    engine::Ref<engine::GameObject> BrakeWatchAd;  // watch-ad button; the effect plays here
    engine::Ref<engine::ui::Text> BrakeRequiredCoins;   // cost of the next level
    engine::Ref<engine::ui::Text> BrakeNextLevel;    // the stored level
    engine::Ref<engine::ui::Image> brakeFillBarImage;
    engine::Ref<engine::GameObject> BrakeFree;     // one-time free upgrade
    engine::Ref<engine::GameObject> SuspensionWatchAd;
    engine::Ref<engine::ui::Text> SuspensionReqCoins;
    engine::Ref<engine::ui::Text> SuspensionNextLvl;
    engine::Ref<engine::ui::Image> SuspensionfillBar;
    engine::Ref<engine::GameObject> SuspensionFree;
    engine::Ref<engine::GameObject> EngineWatchAd;
    engine::Ref<engine::ui::Text> EngineReqCoins;
    engine::Ref<engine::ui::Text> EngineNextLvl;
    engine::Ref<engine::ui::Image> EnginefillBar;
    engine::Ref<engine::GameObject> EngineFree;
    engine::Ref<engine::anim::ParticleSystem> UiPowerUpEffect;  // played after every upgrade

    // Coins for the next level; a damaged stored level costs 0 below 1 and the most a balance
    // can hold past the end of the range.
    static int Cost(int level) {
        if (level <= 0) return 0;
        return level > INT_MAX / kCostPerLevel ? INT_MAX : level * kCostPerLevel;
    }
    static float BarFill(int level);  // level / 30, at most 1

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);

    void Start() override;

    // ---- bound to the screen's buttons
    void OnClickBrakeUpgrade(bool WatchAd);
    void OnClickSuspensionUpgrade(bool WatchAd);
    void OnClickEngineUpgrade(bool WatchAd);
    void OnClickBrakeFree();
    void OnClickSuspensionFree();
    void OnClickEngineFree();
    void SetBrakeAndSuspensionUpgrade();  // refreshes all three rows

    // Stored level and free-upgrade flag of a row.
    static int Level(Row row);
    static bool FreeTaken(Row row);

private:
    struct RowDef;
    static const RowDef& Def(Row row);

    void Upgrade(Row row, bool watchAd);
    void TakeFree(Row row);
    void PlayEffect(Row row);  // at the row's watch-ad button
};

}  // namespace carsmash
