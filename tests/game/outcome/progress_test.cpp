// Progress toward the gift cars on the win screen.

#include "tests/game/outcome/game_world.h"

namespace game_test {
namespace {

struct Progress : GameWorld {
    std::vector<std::string> texts;  // every percentage shown, in order
    std::vector<float> fills;

    Progress() {
        gm->giftindex = {3, 5, 7};
        gm->progressionRequiredLevels = {0, 5, 10, 15};
        gm->progressionsprite = {{"gift_a"}, {"gift_b"}};
    }

    // Runs the display of one win screen to its end, noting every change of the label.
    void Run() {
        gm->progressionPercentage->text.clear();
        gm->ShowProgression();
        for (int frame = 0; frame < 600; ++frame) {
            Frames(1);
            const std::string& t = gm->progressionPercentage->text;
            if (!t.empty() && (texts.empty() || texts.back() != t)) {
                texts.push_back(t);
                fills.push_back(gm->frontsprite->fillAmount());
            }
        }
    }
};

TEST_F(Progress, NormalCountingFillsOneLevelsWorthAndReachesTheGiftPast98) {
    struct Case {
        int level;
        int progression;
        const char* first;
        const char* last;
        bool gift;
        int giftCar;
    } cases[] = {
        {0, 0, "0%", "20%", false, 0},
        {3, 0, "60%", "80%", false, 0},
        {4, 0, "80%", "100%", true, 3},
        {5, 1, "0%", "20%", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        texts.clear();
        gm->currentLevel = c.level;
        gm->isProgressionComplete = false;
        gm->giftunlock = 0;
        GameManager::Progression(c.progression);
        Run();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), c.first);
        EXPECT_EQ(texts.back(), c.last);
        EXPECT_EQ(gm->isProgressionComplete, c.gift);
        EXPECT_EQ(GameManager::Progression(), c.progression + (c.gift ? 1 : 0));
        if (c.gift) {
            EXPECT_EQ(gm->giftunlock, c.giftCar);
        }
    }
}

TEST_F(Progress, TheBarStepsHalfAPointAFrame) {
    gm->currentLevel = 0;
    Run();
    ASSERT_EQ(texts.size(), 21u);  // 0 %, then 1 % .. 20 %, each integer part once
    EXPECT_FLOAT_EQ(fills.back(), 0.2f);
    EXPECT_EQ(gm->frontsprite->sprite.name, "gift_a");
    EXPECT_EQ(gm->backsprite->sprite.name, "gift_a");
}

TEST_F(Progress, StoppingAtExactly98DoesNotReachTheGift) {
    gm->progressionRequiredLevels = {0, 50, 60};
    gm->currentLevel = 48;  // 96 % -> 98 %
    Run();
    EXPECT_EQ(texts.back(), "98%");
    EXPECT_FALSE(gm->isProgressionComplete);
    EXPECT_EQ(GameManager::Progression(), 0);
}

// The starting value is written in general notation (a third of a segment with its decimals);
// the steps that follow in the same frame and after it show whole percents.
TEST_F(Progress, AThirdOfASegmentIsWrittenWithItsDecimalsThenStepsInWholePercents) {
    EXPECT_EQ(GameManager::FormatPercent(100.0f / 3.0f), "33.33333");
    EXPECT_EQ(GameManager::FormatPercent(20.0f), "20");
    EXPECT_EQ(GameManager::FormatPercent(0.0f), "0");
    gm->progressionRequiredLevels = {0, 3, 6};
    gm->currentLevel = 1;  // 33.33 % -> 66.67 %
    Run();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "33%");
    EXPECT_EQ(texts[1], "34%");
    EXPECT_EQ(texts.back(), "66%");
    EXPECT_EQ(texts.size(), 34u);  // 33 % .. 66 %
}

TEST_F(Progress, BeforeTheFirstGiftOwnedGiftsAreNotSkipped) {
    GameManager::SetCarUnlock(3);
    gm->currentLevel = 1;
    Run();
    EXPECT_EQ(GameManager::Progression(), 0);
    EXPECT_FALSE(gm->IsAlreadyUnlock);
    EXPECT_EQ(texts.front(), "20%");
}

// After the first gift, owned gifts are skipped and the levels are counted from the start of the
// gift now earned: one level's worth this time, then on from "Leveltemp".
TEST_F(Progress, SkippingAnOwnedGiftRestartsTheBarAndTheNextWinsContinueFromLeveltemp) {
    prefs().SetInt("CarSelection", 1);
    GameManager::SetCarUnlock(3);
    gm->currentLevel = 2;
    Run();
    EXPECT_EQ(GameManager::Progression(), 1);
    EXPECT_EQ(GameManager::AlreadyCarUnlock(), 1);
    EXPECT_EQ(GameManager::SetCurrentLevel(), 5);
    EXPECT_EQ(texts.front(), "0%");
    EXPECT_EQ(texts.back(), "20%");
    gm->LeaveLevel();  // as Next does
    EXPECT_EQ(prefs().GetInt("Leveltemp", 0), 6);

    // The next win screen, in a fresh scene: the controller starts with its flags clear.
    gm->IsAlreadyUnlock = false;
    gm->IsAllProgression = false;
    texts.clear();
    Run();
    EXPECT_EQ(texts.front(), "20%");
    EXPECT_EQ(texts.back(), "40%");
}

TEST_F(Progress, SubstituteCountingIgnoresASkippedLevelNormalCountingDoesNot) {
    // Normal counting: the skip advanced the level index, so the bar moves on from it.
    gm->currentLevel = 1;
    gm->LeaveLevel();  // a skip leaves the level as a win does
    Run();
    EXPECT_EQ(texts.front(), "40%");

    // Substitute counting: a skip on the fail screen (a fresh controller) leaves "Leveltemp".
    prefs().SetInt("CarSelection", 1);
    GameManager::AlreadyCarUnlock(1);
    GameManager::Progression(1);
    prefs().SetInt("Leveltemp", 6);
    gm->IsAlreadyUnlock = false;
    gm->LeaveLevel();
    EXPECT_EQ(prefs().GetInt("Leveltemp", 0), 6);
    texts.clear();
    Run();
    EXPECT_EQ(texts.front(), "20%");
    EXPECT_EQ(texts.back(), "40%");
}

TEST_F(Progress, EveryGiftOwnedHidesTheDisplay) {
    prefs().SetInt("CarSelection", 1);
    for (int car : {3, 5, 7}) GameManager::SetCarUnlock(car);
    Run();
    EXPECT_FALSE(Active(gm->SmallProgressionPanel));
    EXPECT_TRUE(texts.empty());
}

// Progression can move past the last gift while an earlier gift is still locked (declined after
// the first): there is nothing left to fill, so the display goes instead of reading past the lists.
TEST_F(Progress, PastTheLastGiftTheDisplayIsHidden) {
    struct Case {
        int progression;
        std::vector<int> thresholds;
    } cases[] = {
        {3, {0, 5, 10, 15}},  // past the last gift
        {2, {0, 5, 10}},      // thresholds one short for the last gift
        {9, {0, 5, 10, 15}},
    };
    prefs().SetInt("CarSelection", 1);
    GameManager::SetCarUnlock(7);  // gift 5 declined and still locked
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progression);
        gm->SmallProgressionPanel->SetActive(true);
        gm->progressionRequiredLevels = c.thresholds;
        GameManager::Progression(c.progression);
        gm->currentLevel = 20;
        texts.clear();
        Run();
        EXPECT_FALSE(Active(gm->SmallProgressionPanel));
        EXPECT_TRUE(texts.empty());
        EXPECT_FALSE(gm->isProgressionComplete);
    }
}

}  // namespace
}  // namespace game_test
