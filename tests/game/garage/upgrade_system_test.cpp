// The upgrade screen: the rows it shows, and the coin, ad and free upgrades.

#include <climits>

#include "game/garage/garage_looks.h"
#include "tests/game/garage/garage_world.h"

namespace garage_test {
namespace {

using Upgrades = GarageWorld;
using Row = UpgradeSystem::Row;

// Indexed by row number next to rows[r] and the placement names, so the order must stay brake,
// suspension, engine. The spelling is that of the stored keys.
const char* const kLevelKeys[] = {"Breaklvl", "Suspensionlvl", "Enginelvl"};
// A stored 1 means the free upgrade of that row is used up. Tests set it beforehand to bring a row
// into its coin or ad state.
const char* const kFreeKeys[] = {"BreakFree", "SuspensionFree", "EngineFree"};

TEST(UpgradeRules, CostAndBarFollowTheLevelWithNoMaximum) {
    // The cost is 225 times the level and the bar is a thirtieth per level, cut off at 1. The last
    // level whose cost fits an int is 9544371 (225 * 9544371 = 2147483475); one more would
    // overflow, so INT_MAX is returned. A negative level costs 0 but its bar is not clamped from
    // below: -3 gives -0.1.
    struct Case {
        int level, cost;
        float fill;
    } cases[] = {{1, 225, 1 / 30.0f}, {2, 450, 2 / 30.0f}, {5, 1125, 5 / 30.0f}, {29, 6525, 29 / 30.0f},
                 {30, 6750, 1.0f}, {31, 6975, 1.0f}, {45, 10125, 1.0f},
                 // A damaged stored level: no cost below 1, the most a balance holds past the range.
                 {0, 0, 0.0f}, {-3, 0, -0.1f}, {9544371, 2147483475, 1.0f}, {9544372, INT_MAX, 1.0f},
                 {INT_MAX, INT_MAX, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(UpgradeSystem::Cost(c.level), c.cost) << c.level;
        EXPECT_FLOAT_EQ(UpgradeSystem::BarFill(c.level), c.fill) << c.level;
    }
}

TEST_F(Upgrades, AFreshProfileOffersTheFreeUpgradeInEveryRow) {
    // 100 coins cannot pay the 225 of level 1, so the ad button would be due here. The row shows
    // the free offer in its place, which makes this a check of precedence as well as of the
    // defaults.
    prefs().SetInt("Coins", 100);
    OpenUpgrades();
    EXPECT_EQ(gm->coinsText->text, "100");
    for (const RowObjects& r : rows) {
        EXPECT_EQ(r.nextLvl->text, "1");
        EXPECT_EQ(r.reqCoins->text, "225");
        EXPECT_FLOAT_EQ(r.fillBar->fillAmount(), 1 / 30.0f);
        EXPECT_TRUE(Active(r.free));
        EXPECT_FALSE(Active(r.watchAd));
    }
}

TEST_F(Upgrades, TheFreeBrakeUpgradeIsTakenOnce) {
    // 449 pays for level 1 (225) but is one coin short of level 2 (450), so taking the free
    // upgrade must flip the row to its ad button.
    prefs().SetInt("Coins", 449);
    OpenUpgrades();
    auto& free = *rows[Row::Break].free->GetComponent<engine::ui::Button>();
    // The tap goes through the binding string, so the test also covers the lookup of the operation
    // by name, odd capitals included.
    free.onClick.bindings = {"UpgradeSystem.OnclickBreakFree"};
    ASSERT_TRUE(engine::ui::Tap(free));
    EXPECT_EQ(prefs().GetInt("Breaklvl"), 2);
    EXPECT_EQ(prefs().GetInt("BreakFree"), 1);
    EXPECT_EQ(rows[Row::Break].nextLvl->text, "2");
    EXPECT_EQ(rows[Row::Break].reqCoins->text, "450");
    EXPECT_FALSE(Active(rows[Row::Break].free));
    EXPECT_TRUE(Active(rows[Row::Break].watchAd));  // 449 < 450
    EXPECT_EQ(prefs().GetInt("Coins"), 449);
    EXPECT_EQ(gm->clicksound->playCount(), 1);
    EXPECT_TRUE(screen->UiPowerUpEffect->isPlaying());
    // The effect is placed at the ad button, not at the free button that was tapped.
    EXPECT_EQ(screen->UiPowerUpEffect->transform().position(), rows[Row::Break].watchAd->transform().position());
    // The other rows keep their free offer.
    EXPECT_TRUE(Active(rows[Row::Suspension].free));
    EXPECT_FALSE(Active(rows[Row::Suspension].watchAd));
}

TEST_F(Upgrades, APaidSuspensionUpgradeAtLevelThreeLeaves25CoinsOf700) {
    prefs().SetInt("Coins", 700);
    prefs().SetInt("SuspensionFree", 1);
    prefs().SetInt("Suspensionlvl", 3);
    OpenUpgrades();
    EXPECT_FALSE(Active(rows[Row::Suspension].free));
    EXPECT_FALSE(Active(rows[Row::Suspension].watchAd));  // 700 pays 675
    // The flag false selects the coin path. Level 3 costs 3 * 225 = 675, which leaves 25 of 700,
    // and the new price of 900 brings up the ad button.
    screen->OnClickSuspensionUpgrade(false);
    EXPECT_EQ(prefs().GetInt("Coins"), 25);
    EXPECT_EQ(gm->coinsText->text, "25");
    EXPECT_EQ(prefs().GetInt("Suspensionlvl"), 4);
    EXPECT_EQ(rows[Row::Suspension].nextLvl->text, "4");
    EXPECT_EQ(rows[Row::Suspension].reqCoins->text, "900");
    EXPECT_TRUE(Active(rows[Row::Suspension].watchAd));
    EXPECT_EQ(gm->clicksound->playCount(), 1);
    EXPECT_EQ(screen->UiPowerUpEffect->transform().position(), rows[Row::Suspension].watchAd->transform().position());
}

TEST_F(Upgrades, ACoinUpgradeTheBalanceCannotPayIsRefused) {
    struct Case {
        int coins;
        bool paid;
    } cases[] = {{449, false}, {0, false}, {450, true}};
    prefs().SetInt("EngineFree", 1);
    OpenUpgrades();
    // The screen was opened before these balances and levels were stored, so the click has to read
    // both afresh. At level 2 the price is 450: 449 is refused and exactly 450 is accepted.
    for (const Case& c : cases) {
        prefs().SetInt("Coins", c.coins);
        prefs().SetInt("Enginelvl", 2);
        // A marker no balance would print. It survives a refusal only if the refused click leaves
        // the label unwritten.
        gm->coinsText->SetText("-");
        // Resets the effect, so that isPlaying below reports this click and not an earlier one.
        screen->UiPowerUpEffect->Stop();
        screen->UiPowerUpEffect->Clear();
        const int sounds = gm->clicksound->playCount();
        screen->OnClickEngineUpgrade(false);
        EXPECT_EQ(prefs().GetInt("Coins"), c.paid ? 0 : c.coins) << c.coins;
        EXPECT_EQ(prefs().GetInt("Enginelvl"), c.paid ? 3 : 2) << c.coins;
        EXPECT_EQ(gm->clicksound->playCount(), sounds + (c.paid ? 1 : 0)) << c.coins;
        EXPECT_EQ(screen->UiPowerUpEffect->isPlaying(), c.paid) << c.coins;
        EXPECT_EQ(gm->coinsText->text, c.paid ? "0" : "-") << c.coins;
    }
}

TEST_F(Upgrades, AboveLevelThirtyTheBarStaysFullAndTheCostKeepsRising) {
    // Level 31 would fill 31/30 of the bar, which is cut to 1, while the price goes on to 31 * 225
    // = 6975 and leaves 25 of 7000.
    prefs().SetInt("Breaklvl", 31);
    prefs().SetInt("BreakFree", 1);
    prefs().SetInt("Coins", 7000);
    OpenUpgrades();
    EXPECT_FLOAT_EQ(rows[Row::Break].fillBar->fillAmount(), 1.0f);
    EXPECT_EQ(rows[Row::Break].reqCoins->text, "6975");
    screen->OnClickBrakeUpgrade(false);
    EXPECT_EQ(prefs().GetInt("Coins"), 25);
    EXPECT_EQ(rows[Row::Break].nextLvl->text, "32");
    EXPECT_EQ(rows[Row::Break].reqCoins->text, "7200");
    EXPECT_FLOAT_EQ(rows[Row::Break].fillBar->fillAmount(), 1.0f);
}

TEST_F(Upgrades, AnAdUpgradeRaisesTheLevelOnlyWhenTheAdIsWatched) {
    for (const char* key : kFreeKeys) prefs().SetInt(key, 1);
    // 10 coins are below the 225 of level 1, so with the free offers used up the three rows show
    // their ad buttons.
    prefs().SetInt("Coins", 10);
    OpenUpgrades();
    const char* placements[] = {"OnBreakUpgrade", "OnSuspensionUpgrade", "OnEngineUpgrade"};
    for (int r = 0; r < UpgradeSystem::kRows; ++r) {
        EXPECT_TRUE(Active(rows[r].watchAd)) << r;
        auto& button = *rows[r].watchAd->GetComponent<engine::ui::Button>();
        const std::string op = r == 0 ? "OnClickBreakUpgrade" : r == 1 ? "OnClickSuspensionUpgrade" : "OnClickEngineUpgrade";
        // The text in brackets is passed as the flag, and true selects the ad path.
        button.onClick.bindings = {"UpgradeSystem." + op + "(true)"};
        const int sounds = gm->clicksound->playCount();
        ASSERT_TRUE(engine::ui::Tap(button));
        EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, placements[r]);
        // An ad that is not watched to its end pays nothing. The level is read with a default of 1
        // because its key may not have been written yet.
        FinishRewardedAd(false);
        EXPECT_EQ(prefs().GetInt(kLevelKeys[r], 1), 1) << r;
        EXPECT_EQ(gm->clicksound->playCount(), sounds) << r;
        // The same button must work again after the abandoned ad, and this time the reward raises
        // the level once, with one click sound.
        ASSERT_TRUE(engine::ui::Tap(button));
        FinishRewardedAd(true);
        EXPECT_EQ(prefs().GetInt(kLevelKeys[r], 1), 2) << r;
        EXPECT_EQ(rows[r].nextLvl->text, "2") << r;
        EXPECT_EQ(gm->clicksound->playCount(), sounds + 1) << r;
    }
    EXPECT_EQ(prefs().GetInt("Coins"), 10);
}

// The level an ad earned is the player's even when the screen has gone by the time the reward
// arrives, and a level at the end of the range stays there.
TEST_F(Upgrades, AnAdUpgradeCountsAfterTheScreenHasGoneAndNeverWraps) {
    prefs().SetInt("BreakFree", 1);
    prefs().SetInt("Enginelvl", INT_MAX);
    OpenUpgrades();
    screen->OnClickBrakeUpgrade(true);
    world->Destroy(upgrades);
    Frames(1);
    // The component went with its object, so the fixture's pointer must not be used again until
    // OpenUpgrades has set it for the new screen.
    screen = nullptr;
    FinishRewardedAd(true);
    EXPECT_EQ(prefs().GetInt("Breaklvl", 1), 2);

    OpenUpgrades();
    screen->OnClickEngineUpgrade(true);
    FinishRewardedAd(true);
    // Adding 1 to INT_MAX would overflow, so the reward leaves the level where it is.
    EXPECT_EQ(prefs().GetInt("Enginelvl", 1), INT_MAX);
}

TEST_F(Upgrades, TheCoinBindingTakesFalseAsItsFlag) {
    prefs().SetInt("BreakFree", 1);
    prefs().SetInt("Coins", 300);
    OpenUpgrades();
    engine::GameObject& coinButton = ButtonObject("Coins", upgrades);
    auto& button = *coinButton.GetComponent<engine::ui::Button>();
    button.onClick.bindings = {"UpgradeSystem.OnClickBreakUpgrade(false)"};
    ASSERT_TRUE(engine::ui::Tap(button));
    EXPECT_EQ(prefs().GetInt("Coins"), 75);
    EXPECT_EQ(prefs().GetInt("Breaklvl"), 2);
    // No placement was named, so the tap asked for no ad: the text "false" really arrived as
    // false. The coins agree, 300 - 225 = 75.
    EXPECT_TRUE(carsmash::MediationAds::ad_placement_name_rwd->empty());
}

// Each row's "next level" line is written when its level changes, not every frame: the
// standing frames of a level built the three lines' strings every frame.
TEST_F(Upgrades, TheNextLevelLinesAreWrittenOnlyWhenALevelChanges) {
    // Made switched off, so that the component has its three labels before it first runs.
    engine::GameObject& panel = Make("UpgradeLooks", ui, false);
    auto& looks = panel.AddComponent<carsmash::UpgradeLooks>();
    for (int row = 0; row < UpgradeSystem::kRows; ++row)
        looks.nextTexts.push_back(Label("Next" + std::to_string(row), &panel));
    panel.SetActive(true);
    engine::ui::Text& brake = *looks.nextTexts[UpgradeSystem::Break];
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(brake.text.rfind("NEXT: ", 0), 0u) << brake.text;
    const std::string written = brake.text;

    brake.text = "untouched";
    world->Frame(1.0 / 60.0);
    EXPECT_EQ(brake.text, "untouched");  // nothing bought: nothing written

    GameManager::brakeLevel(GameManager::brakeLevel() + 1);
    world->Frame(1.0 / 60.0);
    EXPECT_EQ(brake.text, written);  // written again (every level adds the same here)
}

}  // namespace
}  // namespace garage_test
