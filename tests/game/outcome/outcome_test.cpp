// The win and fail screens, their buttons and every way out of a level.

#include <climits>
#include <cmath>

#include "tests/game/outcome/game_world.h"

namespace game_test {
namespace {

using Outcome = GameWorld;

TEST(Reward, HealthFillToCoinsRoundsTheLastDigitToTens) {
    struct Case {
        float fill;
        int coins;
    } cases[] = {
        {1.0f, 1000},    // full health
        {0.7455f, 740},  // 745: 1..5 drops to the ten below
        {0.7465f, 750},  // 746: 6..9 goes up to the next ten
        {0.0055f, 0},    // 5
        {0.0095f, 10},   // 9
        {0.74f, 740},    // already a ten
        {0.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GameManager::BaseReward(c.fill), c.coins) << c.fill;
}

TEST(Reward, NeedleBoundariesPickTheMultiplier) {
    struct Case {
        double z;
        int times;
    } cases[] = {
        {0.0, 5}, {0.1699, 5}, {-0.1999, 5}, {0.17, 3}, {-0.2, 3},
        {0.5799, 3}, {-0.5899, 3}, {0.58, 2}, {-0.59, 2}, {0.9, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(GameManager::NeedleMultiplier(c.z), c.times) << c.z;
}

TEST_F(Outcome, OnlyTheFirstOfCompleteAndFailCounts) {
    gm->MissionFail();
    gm->MissionComplete();
    gm->MissionFail();
    EXPECT_FALSE(gm->win);
    EXPECT_EQ(prefs().GetInt("LevelsUnlocked", 0), 0);
    Seconds(8.0);
    EXPECT_TRUE(Active(gm->FailPanel));
    EXPECT_FALSE(Active(gm->CompletePanel));
    EXPECT_EQ(design->progressions.size(), 1u);  // the fail report alone
}

TEST_F(Outcome, WinTimelineInGameSeconds) {
    prefs().SetInt("Coins", 120);
    prefs().SetInt("LevelsUnlocked", 4);
    gm->Healthbar->SetFillAmount(0.7465f);
    engine::Time().timeScale = 0.5f;
    gm->MissionComplete();
    EXPECT_EQ(engine::Time().timeScale, 1.0f);  // the win puts time back to normal
    EXPECT_FALSE(Active(gm->gameplayPanel));
    EXPECT_EQ(prefs().GetInt("LevelsUnlocked", 0), 5);
    EXPECT_EQ(prefs().GetInt("Appopen", 0), 1);

    Seconds(3.95);
    EXPECT_FALSE(Active(gm->CompletePanel));
    Seconds(0.1);
    EXPECT_TRUE(Active(gm->CompletePanel));
    EXPECT_FALSE(Active(gm->Coinsbar));
    EXPECT_EQ(gm->tempGold, 750);
    EXPECT_EQ(TextOf(gm->bonusReward), "750");
    EXPECT_EQ(TextOf(gm->CoinsTxt), "120");
    EXPECT_EQ(TextOf(gm->CompleteLeveltxt), "LEVEL 5 DONE");
    EXPECT_FLOAT_EQ(gm->bgsound->volume, 0.225f);
    EXPECT_EQ(Designs().back(), "GD_LVL_Complete_5");
    EXPECT_FALSE(gm->NoThanks->gameObject().activeSelf());
    Seconds(2.9);
    EXPECT_FALSE(gm->NoThanks->gameObject().activeSelf());
    Seconds(0.15);
    EXPECT_TRUE(gm->NoThanks->gameObject().activeSelf());
}

TEST_F(Outcome, FailTimelineAndTheBossRivalFrozen) {
    engine::GameObject& rival = Make("Rival", nullptr);
    rival.AddComponent<engine::Rigidbody>();
    gm->AICar = &rival;
    gm->isBoss = true;
    gm->trainsound->Play();
    gm->MissionFail();
    EXPECT_TRUE(rival.GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_FALSE(Active(gm->gameplayPanel));
    Seconds(0.95);
    EXPECT_FALSE(Active(gm->FailPanel));
    Seconds(0.1);
    EXPECT_TRUE(Active(gm->FailPanel));
    EXPECT_EQ(TextOf(gm->FailLeveltxt), "LEVEL 5 FAILED !");
    EXPECT_TRUE(design->progressions.empty());
    Seconds(2.9);
    EXPECT_FALSE(gm->Tryagain->gameObject().activeSelf());
    Seconds(0.1);
    EXPECT_TRUE(gm->Tryagain->gameObject().activeSelf());
    EXPECT_EQ(Designs().back(), "GD_LVL_Fail_5");
}

// The needle decides the multiplied reward every frame of the win screen, and Next still pays
// the base reward, exactly, through the coin flight.
TEST_F(Outcome, NextPaysTheBaseRewardWhileTheLabelShowsTheMultipliedOne) {
    prefs().SetInt("Coins", 40);
    gm->Healthbar->SetFillAmount(1.0f);
    gm->MissionComplete();
    Seconds(4.05);
    gm->needleTransforms->SetLocalRotation(glm::angleAxis(0.0f, glm::vec3(0, 0, 1)));
    Frames(1);
    EXPECT_EQ(TextOf(gm->RewardCoins), "5000");
    gm->needleTransforms->SetLocalRotation(glm::angleAxis(2.0f * std::asin(0.3f), glm::vec3(0, 0, 1)));
    Frames(1);
    EXPECT_EQ(TextOf(gm->RewardCoins), "3000");

    gm->Next();
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), 5);  // stored at once, before the coins land
    EXPECT_EQ(gm->currentLevel, 5);
    EXPECT_FALSE(gm->NoThanks->interactable);
    EXPECT_FALSE(gm->Reward2X->interactable);
    EXPECT_FALSE(gm->needle->enabled());
    EXPECT_FALSE(gm->Reward2X->GetComponent<engine::anim::Animator>()->enabled());
    const int bonusPlays = gm->bounceSound->playCount();
    Seconds(0.7);
    EXPECT_EQ(gm->bounceSound->playCount(), bonusPlays);
    Seconds(0.1);
    EXPECT_EQ(gm->bounceSound->playCount(), bonusPlays + 1);
    Seconds(2.25);  // 3.05 s after Next
    EXPECT_FALSE(Active(gm->CompletePanel));
    EXPECT_TRUE(Active(gm->LoadingPanel));
    EXPECT_EQ(prefs().GetInt("Coins", 0), 1040);
    EXPECT_EQ(TextOf(gm->CoinsTxt), "1040");
    EXPECT_TRUE(loads.empty());
    Seconds(1.6);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], "Untitled");  // the active scene again, by its name
}

TEST_F(Outcome, TheMultipliedRewardIsPaidOnlyWhenTheAdWasWatched) {
    prefs().SetInt("Coins", 0);
    gm->Healthbar->SetFillAmount(0.5f);
    gm->MissionComplete();
    Seconds(4.05);
    gm->needleTransforms->SetLocalRotation(glm::angleAxis(2.0f * std::asin(0.7f), glm::vec3(0, 0, 1)));
    Frames(1);
    gm->RewardMultiplied();
    EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, "RewardMultiply");
    ads->RewardActionResult(false);  // closed early: nothing changes
    Frames(1);
    EXPECT_TRUE(gm->win);
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), -1);
    EXPECT_TRUE(gm->Reward2X->interactable);

    CompleteRewardedAd();
    EXPECT_FALSE(gm->win);
    gm->needleTransforms->SetLocalRotation(glm::angleAxis(0.0f, glm::vec3(0, 0, 1)));  // frozen now
    Frames(1);
    EXPECT_EQ(gm->MultiplyableCash, 1000);
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), 5);
    EXPECT_FALSE(gm->Reward2X->interactable);
    EXPECT_FALSE(gm->NoThanks->interactable);
    Seconds(3.05);
    EXPECT_EQ(prefs().GetInt("Coins", 0), 1000);
    EXPECT_TRUE(Active(gm->LoadingPanel));
}

// The needle's rotation whose quaternion z is `z`.
glm::quat NeedleAt(float z) { return glm::angleAxis(2.0f * std::asin(z), glm::vec3(0, 0, 1)); }

struct Multiplier : GameWorld {
    // A level won at full health, the win screen up and the needle on x5.
    void WinAtFullHealthWithTheNeedleCentred() {
        gm->Healthbar->SetFillAmount(1.0f);
        gm->MissionComplete();
        Seconds(4.05);
        gm->needleTransforms->SetLocalRotation(NeedleAt(0.0f));
        Frames(1);
    }
};

// The multiplier pays what the needle showed at the tap, however long the ad runs and wherever
// the needle would have swung meanwhile; while a full-screen ad is up the win screen stands still.
TEST_F(Multiplier, PaysTheAmountTappedWhateverTheNeedleDoesDuringTheAd) {
    prefs().SetInt("Coins", 0);
    WinAtFullHealthWithTheNeedleCentred();
    ASSERT_EQ(TextOf(gm->RewardCoins), "5000");
    gm->RewardMultiplied();
    EXPECT_FALSE(gm->needle->enabled());
    EXPECT_FALSE(gm->needle1->enabled());

    // The ad runs: the game's clock is held, and the needle is moved behind it.
    engine::Time().held = true;
    gm->needleTransforms->SetLocalRotation(NeedleAt(0.7f));
    Seconds(8.0);
    EXPECT_EQ(TextOf(gm->RewardCoins), "5000");
    EXPECT_FALSE(gm->NoThanks->gameObject().activeSelf());  // the win screen waits under the ad
    engine::Time().held = false;
    CompleteRewardedAd();
    Frames(1);
    EXPECT_EQ(gm->MultiplyableCash, 5000);
    EXPECT_EQ(TextOf(gm->RewardCoins), "5000");
    Seconds(3.05);
    EXPECT_EQ(prefs().GetInt("Coins", 0), 5000);
}

// An attempt that brings no reward leaves the win screen as it was: once no ad covers the game,
// the needle swings again and the label follows it.
TEST_F(Multiplier, TheNeedleSwingsAgainWhenTheAdBringsNoReward) {
    WinAtFullHealthWithTheNeedleCentred();
    gm->RewardMultiplied();  // no ad comes
    gm->needleTransforms->SetLocalRotation(NeedleAt(0.7f));
    Seconds(0.3);
    EXPECT_EQ(gm->MultiplyableCash, 5000);
    Seconds(0.3);
    EXPECT_TRUE(gm->needle->enabled());
    EXPECT_TRUE(gm->needle1->enabled());
    EXPECT_EQ(gm->MultiplyableCash, 2000);
    EXPECT_TRUE(gm->win);
    EXPECT_TRUE(gm->Reward2X->interactable);
}

// A profile at the end of the 32-bit range: the win still counts and pays, and nothing wraps.
TEST_F(Outcome, AFullBalanceAndFullCountersStayFullThroughAWin) {
    prefs().SetInt("Coins", 2147483000);
    prefs().SetInt("LevelsUnlocked", INT_MAX);
    prefs().SetInt("AlreadyCarUnlock", 0);
    gm->IsAlreadyUnlock = true;
    gm->tempcurrentlevel = INT_MAX;
    gm->Healthbar->SetFillAmount(1.0f);
    gm->MissionComplete();
    EXPECT_EQ(prefs().GetInt("LevelsUnlocked", 0), INT_MAX);
    Seconds(7.05);
    gm->Next();
    EXPECT_EQ(prefs().GetInt("Leveltemp", 0), INT_MAX);
    Seconds(3.0);
    EXPECT_EQ(prefs().GetInt("Coins", 0), INT_MAX);
    EXPECT_EQ(TextOf(gm->CoinsTxt), std::to_string(INT_MAX));
}

TEST_F(Outcome, AReachedGiftLeadsToTheClaimScreenInsteadOfTheReload) {
    gm->isProgressionComplete = true;
    gm->NextWait();
    EXPECT_TRUE(Active(gm->ProgressionPanel));
    EXPECT_FALSE(Active(gm->LoadingPanel));
    Seconds(3.95);
    EXPECT_FALSE(gm->NoClaimbtn->gameObject().activeSelf());
    Seconds(0.1);
    EXPECT_TRUE(gm->NoClaimbtn->gameObject().activeSelf());
    Seconds(5.0);
    EXPECT_TRUE(loads.empty());
}

TEST_F(Outcome, DecliningTheFirstGiftStillGivesItAndALaterOneDoesNot) {
    gm->giftunlock = 3;
    gm->NoClaim();
    EXPECT_EQ(GameManager::GetCarUnlock(3), 1);
    EXPECT_EQ(GameManager::CurrentCar(), 3);
    EXPECT_EQ(prefs().GetInt("CarSelection", 0), 1);
    EXPECT_FALSE(gm->RewardClaimbtn->interactable);
    EXPECT_TRUE(Active(gm->LoadingPanel));
    EXPECT_FALSE(Active(gm->ProgressionPanel));
    EXPECT_TRUE(gm->IsInvoking("WaitLoading"));

    gm->giftunlock = 5;
    gm->NoClaim();
    EXPECT_EQ(GameManager::GetCarUnlock(5), 0);
    EXPECT_EQ(GameManager::CurrentCar(), 3);
}

TEST_F(Outcome, ClaimingAGiftWithAnAdGivesAndSelectsIt) {
    prefs().SetInt("CarSelection", 1);
    gm->giftunlock = 7;
    gm->RewardClaim();
    EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, "RewardClaim");
    EXPECT_EQ(GameManager::GetCarUnlock(7), 0);
    CompleteRewardedAd();
    EXPECT_EQ(GameManager::GetCarUnlock(7), 1);
    EXPECT_EQ(GameManager::CurrentCar(), 7);
    EXPECT_FALSE(gm->NoClaimbtn->interactable);
    Seconds(1.65);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(Outcome, SkippingLevelIndexFourCountsItAsPassed) {
    gm->MissionFail();
    Seconds(4.1);
    gm->SkipLevel();
    EXPECT_EQ(carsmash::MediationAds::ad_placement_name_rwd, "LevelSkipped");
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), -1);
    CompleteRewardedAd();
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), 5);
    EXPECT_EQ(prefs().GetInt("LevelsUnlocked", -1), 4);
    EXPECT_FALSE(gm->Skipbtn->interactable);
    EXPECT_FALSE(gm->Tryagain->interactable);
    Seconds(0.3);
    EXPECT_FALSE(Active(gm->FailPanel));
    EXPECT_TRUE(Active(gm->LoadingPanel));
    Seconds(1.6);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(Outcome, TryAgainAndRestartKeepTheLevel) {
    gm->MissionFail();
    Seconds(4.1);
    gm->TryAgain();
    EXPECT_FALSE(gm->Tryagain->enabled());
    EXPECT_TRUE(Active(gm->LoadingPanel));
    EXPECT_FALSE(Active(gm->FailPanel));
    Seconds(1.55);
    EXPECT_TRUE(loads.empty());
    Seconds(0.1);
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(prefs().GetInt("LevelNo", -1), -1);
}

// Restart asks for the interstitial from the level number inter_FirstAd on (the ad manager's
// pacing gate is open here, so the request is what is checked).
TEST_F(Outcome, RestartAsksForTheInterstitialFromTheRemoteLevelOn) {
    ads->AdCountStart = true;
    struct Case {
        int level;
        bool asked;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        carsmash::MediationAds::ad_placement_name_inter->clear();
        gm->currentLevel = c.level;
        gm->Restart();
        EXPECT_EQ(carsmash::MediationAds::ad_placement_name_inter, c.asked ? "Restart_btn" : "") << c.level;
        EXPECT_TRUE(Active(gm->LoadingPanel));
    }
}

TEST_F(Outcome, HomeLoadsTheGameSceneAtOnceAndTheMenuButtonsOpenTheirPanels) {
    gm->Settingbtn();
    gm->Shopbtn();
    EXPECT_TRUE(Active(gm->SettingPanel));
    EXPECT_TRUE(Active(gm->ShopPanel));
    gm->Home();
    EXPECT_TRUE(Active(gm->LoadingPanel));
    Frames(1);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], "Game");
}

TEST_F(Outcome, CoinOperationsUpdateTheBalanceAndItsLabels) {
    prefs().SetInt("Coins", 10);
    prefs().SetInt("Sound", 1);
    gm->TotalCoins(49);
    EXPECT_EQ(prefs().GetInt("Coins", 0), 59);
    EXPECT_EQ(TextOf(gm->CoinsTxt), "59");
    gm->UpdateCoins();
    EXPECT_EQ(TextOf(gm->coinsText), "59");
    gm->RewardUser();
    EXPECT_EQ(prefs().GetInt("Coins", 0), 559);
    EXPECT_EQ(TextOf(gm->coinsText), "559");
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.5f);
}

}  // namespace
}  // namespace game_test
