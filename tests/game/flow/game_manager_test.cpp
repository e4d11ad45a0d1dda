/*
 * Checks what happens between a stored profile and a level that is ready to play. A test first
 * writes preferences or remote values, then calls Open, which instantiates the game scene and
 * returns the GameManager that it set up. The results are read back from the preferences, the UI
 * texts, the captured log and the list of spawned level entries. Values written after Open come
 * too late for the start, except where a test calls a method such as FogActive itself. Tests that
 * open several scenes clear the old one between rounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game/flow/game_manager.h"
#include "tests/game/support/game_test_support.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/render/render_components.h"
#include "platform/ui/widgets.h"
#include "services/analytics/remote_values.h"

namespace {

using carsmash::GameManager;
using carsmash::RemoteValues;
using nlohmann::json;

struct LevelStart : ::testing::Test {
    gametest::TempContent content;
    engine::Engine e;
    std::vector<std::string> log;

    // The engine takes its content folder from the temporary content, so content must stay
    // declared before e: members are built in declaration order, whatever order this list has.
    explicit LevelStart(int levels = 84, int cars = 2) : content(levels, cars), e(Options(content)) {
        gametest::RegisterTestComponents(e.registry());
        gametest::Spawned().clear();
        engine::log::SetQuiet(true);
        // The logger gets the address of this vector and not a copy, so every later line lands in
        // it and tests may clear it between rounds.
        engine::log::SetCapture(&log);
    }
    ~LevelStart() override {
        // Members die in reverse order, log before e. Without this detach, a line logged while the
        // engine shuts down would be written to a destroyed vector.
        engine::log::SetCapture(nullptr);
    }
    static engine::EngineOptions Options(const gametest::TempContent& c) {
        engine::EngineOptions o;
        o.contentDir = c.dir();
        return o;
    }
    void Pref(const char* key, int v) { e.prefs().SetInt(key, v); }
    // Builds the scene inside the call, so a test can check the result without stepping a frame.
    // The arguments set how long the scene's lists are, which lets a test make them shorter than
    // the stored level needs.
    GameManager& Open(int levels = 84, int cars = 2, int amounts = -1) {
        e.content().InstantiateJson(gametest::GameSceneSnippet(levels, cars, amounts), e.activeScene(), nullptr);
        return *GameManager::instance;
    }
    engine::GameObject* Find(const char* path) { return e.activeScene().FindPath(path); }
    std::string Text(const char* path) { return Find(path)->GetComponent<engine::ui::Text>()->text; }
    // Matches any part of a captured line, so tests depend on the telling words of a message and
    // not on its full text.
    bool Logged(const std::string& what) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
    }
};

TEST_F(LevelStart, AFreshProfileOwnsCarZeroWithSoundOnAndPlaysLevelOne) {
    GameManager& gm = Open();
    EXPECT_EQ(e.prefs().GetInt("Car0"), 1);
    EXPECT_EQ(e.prefs().GetInt("Sound"), 1);
    EXPECT_EQ(e.prefs().GetInt("Vibration"), 1);
    EXPECT_EQ(engine::AudioListener::volume(), 1.0f);
    EXPECT_EQ(gm.currentLevel, 0);
    EXPECT_EQ(gm.tempLevel, 1);
    EXPECT_EQ(Text("UI/Coins"), "0");
    EXPECT_FALSE(Find("UI/Upgrade")->activeSelf());
    EXPECT_FALSE(Find("UI/Shop")->activeSelf());
    // The spawn list records level entries in the order they were made. Comparing the whole list
    // also proves that no second level was spawned, which the name of the active level alone would
    // not show.
    EXPECT_EQ(gametest::Spawned(), std::vector<int>{0});
    ASSERT_TRUE(gm.ActiveLevel);
    EXPECT_EQ(gm.ActiveLevel->name(), "L0");
    EXPECT_EQ(gm.ActiveLevel->transform().parent(), &Find("Levels")->transform());
    ASSERT_TRUE(gm.vehicleObj);
    EXPECT_EQ(gm.vehicleObj->name(), "Car0");
    EXPECT_EQ(gm.vehicleObj->transform().parent(), &Find("Vehicles")->transform());
    EXPECT_EQ(Find("UI/Progress")->GetComponent<engine::ui::Image>()->fillAmount(), 0.0f);
    EXPECT_EQ(GameManager::instance.Get(), &gm);
}

// Labels count from 1 while the stored index counts from 0: index 5 is number 6 and index 77 is
// number 78, or 13 times 6, so both are bosses, while index 6 is plain level 7. The boss text ends
// in a space and carries no number.
TEST_F(LevelStart, TheLabelsAnnounceABossAtEveryLevelNumberThatIsAMultipleOfSix) {
    struct Case {
        int levelNo;
        const char* big;
        const char* small;
    } cases[] = {{0, "LEVEL 1", "Level 1"}, {4, "LEVEL 5", "Level 5"}, {5, "BOSS LEVEL ", "Boss Level "},
                 {6, "LEVEL 7", "Level 7"}, {11, "BOSS LEVEL ", "Boss Level "}, {77, "BOSS LEVEL ", "Boss Level "}};
    for (const Case& c : cases) {
        Pref("LevelNo", c.levelNo);
        Open();
        EXPECT_EQ(Text("UI/Level"), c.big) << c.levelNo;
        EXPECT_EQ(Text("UI/LevelSmall"), c.small) << c.levelNo;
        // Open adds to the active scene, and Find looks paths up there. Without removing the old
        // roots, the next round could read the labels of the previous one.
        for (engine::GameObject* r : e.activeScene().RootObjects()) e.Destroy(r);
        e.StepFrame();
    }
}

// Index 77 is the last one played, so a stored 78 wraps to 0 although the lists have 84 entries.
// Four progress keys are reset; coins, cars, the chosen car and the other counters must survive,
// because the player keeps those for the next round of the campaign.
TEST_F(LevelStart, AfterTheLastLevelTheCampaignStartsAgainKeepingCoinsAndCars) {
    Pref("LevelNo", 78);
    Pref("LevelsUnlocked", 78);
    Pref("Progression", 3);
    Pref("AlreadyCarUnlock", 1);
    Pref("Coins", 4200);
    Pref("Car3", 1);
    Pref("CurrentVehicle", 1);
    Pref("Leveltemp", 9);
    Pref("NewCurrentLevel", 20);
    Pref("CarSelection", 1);
    GameManager& gm = Open();
    EXPECT_EQ(e.prefs().GetInt("LevelNo"), 0);
    EXPECT_EQ(e.prefs().GetInt("LevelsUnlocked"), 0);
    EXPECT_EQ(e.prefs().GetInt("Progression"), 0);
    EXPECT_EQ(e.prefs().GetInt("AlreadyCarUnlock"), 0);
    EXPECT_EQ(e.prefs().GetInt("Coins"), 4200);
    EXPECT_EQ(e.prefs().GetInt("Car3"), 1);
    EXPECT_EQ(e.prefs().GetInt("Leveltemp"), 9);
    EXPECT_EQ(e.prefs().GetInt("NewCurrentLevel"), 20);
    EXPECT_EQ(gm.currentLevel, 0);
    EXPECT_EQ(gm.vehicleObj->name(), "Car1");
    EXPECT_EQ(Text("UI/Coins"), "4200");
    EXPECT_EQ(gametest::Spawned(), std::vector<int>{0});
}

// The other side of the wrap: 77 must be neither reset nor rewritten.
TEST_F(LevelStart, TheLastLevelIsPlayedAsItIs) {
    Pref("LevelNo", 77);
    GameManager& gm = Open();
    EXPECT_EQ(gm.currentLevel, 77);
    EXPECT_EQ(e.prefs().GetInt("LevelNo"), 77);
    EXPECT_EQ(gametest::Spawned(), std::vector<int>{77});
}

TEST_F(LevelStart, ANegativeStoredLevelStartsOnTheFirstLevelAndSaysSo) {
    for (const int stored : {-1, -5, INT_MIN}) {
        // The log and the spawn list outlive a round, so they are emptied here; otherwise the
        // spawn check would see the entries of earlier rounds as well.
        log.clear();
        gametest::Spawned().clear();
        Pref("LevelNo", stored);
        GameManager& gm = Open();
        EXPECT_EQ(gm.currentLevel, 0) << stored;
        EXPECT_EQ(gm.tempLevel, 1) << stored;
        EXPECT_EQ(Text("UI/Level"), "LEVEL 1") << stored;
        EXPECT_EQ(gametest::Spawned(), std::vector<int>{0}) << stored;
        EXPECT_TRUE(Logged("stored level " + std::to_string(stored))) << stored;
        // A missing-entry message would mean that the negative index had reached a list lookup. It
        // has to be replaced by 0 before that, even for INT_MIN.
        EXPECT_FALSE(Logged("no entry")) << stored;
        for (engine::GameObject* r : e.activeScene().RootObjects()) e.Destroy(r);
        e.StepFrame();
    }
}

TEST_F(LevelStart, TheUpgradeScreenOpensFromTheSecondLevelOn) {
    Pref("LevelNo", 1);
    Open();
    EXPECT_TRUE(Find("UI/Upgrade")->activeSelf());
}

TEST_F(LevelStart, AfterTheFirstGiftCarTheShopIsOfferedAndCarZeroIsNotWritten) {
    Pref("CarSelection", 1);
    Open();
    EXPECT_TRUE(Find("UI/Shop")->activeSelf());
    // A fresh profile gets Car0 set to 1, but with CarSelection stored the start leaves the key
    // out entirely. HasKey is needed because reading a missing key would just give a default.
    EXPECT_FALSE(e.prefs().HasKey("Car0"));
}

TEST_F(LevelStart, AStoredSoundSwitchIsKeptAndSetsTheListener) {
    Pref("Sound", 0);
    Open();
    // The default of 7 tells a stored 0 from a missing key, which would read as 7.
    EXPECT_EQ(e.prefs().GetInt("Sound", 7), 0);
    EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
}

// Grass and beach both claim block 1, which starts at level 6. Level 6 is position 0 in that
// block, so grass gives entry 6 and beach entry 12. Both objects stay under Levels, and
// ActiveLevel points to the one spawned last.
TEST_F(LevelStart, RepeatedOrderValuesSpawnEveryMatchingTemplateAndTheLastLeads) {
    RemoteValues::grass_status = 1;
    RemoteValues::beach_status = 1;
    Pref("LevelNo", 6);
    GameManager& gm = Open();
    EXPECT_EQ(gametest::Spawned(), (std::vector<int>{6, 12}));
    EXPECT_EQ(gm.ActiveLevel->name(), "L12");
    EXPECT_EQ(Find("Levels")->transform().childCount(), 2);
}

// Having no level is a legal outcome: ActiveLevel stays null, so code that uses it must test it
// first, while the car is spawned regardless.
TEST_F(LevelStart, ASnowValueOutsideTheBlocksSpawnsNoLevelButStillTheCar) {
    RemoteValues::snow_status = 7;
    Pref("LevelNo", 3);
    GameManager& gm = Open();
    EXPECT_TRUE(gametest::Spawned().empty());
    EXPECT_FALSE(gm.ActiveLevel);
    EXPECT_TRUE(gm.vehicleObj);
}

TEST_F(LevelStart, AStoredCarTheListDoesNotHaveSpawnsCarZeroAndSaysSo) {
    Pref("CurrentVehicle", 5);
    GameManager& gm = Open();
    ASSERT_TRUE(gm.vehicleObj);
    EXPECT_EQ(gm.vehicleObj->name(), "Car0");
    // The index in memory is corrected along with the spawned car, so later lookups by
    // currentVehicle stay inside the two-car list.
    EXPECT_EQ(gm.currentVehicle, 0);
    EXPECT_TRUE(Logged("stored car 5"));
}

TEST_F(LevelStart, ShortListsAreReportedByNameAndNeverCrash) {
    Pref("LevelNo", 45);
    // Level 45 lies beyond both the 40 levels and the short amounts list. Each list is reported on
    // its own, and the start carries on to the car after a failed lookup.
    GameManager& gm = Open(40, 2, 3);
    EXPECT_TRUE(Logged("levels has 40 entries"));
    EXPECT_TRUE(Logged("levelprogressionamount has no entry 5"));
    EXPECT_TRUE(Logged("levels has no entry 45"));
    EXPECT_TRUE(gametest::Spawned().empty());
    EXPECT_TRUE(gm.vehicleObj);
}

TEST_F(LevelStart, TheProgressFillTakesTheEntryOfTheLevelIndex) {
    Pref("LevelNo", 50);
    Open();
    EXPECT_FLOAT_EQ(Find("UI/Progress")->GetComponent<engine::ui::Image>()->fillAmount(), 0.5f);
}

TEST_F(LevelStart, TheFogTableMatchesLevelsToRigsAndDistances) {
    GameManager& gm = Open();
    // These distances are markers: the row for level 0 sets a colour and a rig only, so 3 and 4
    // must still be there after the call.
    engine::RenderSettings::fogStartDistance = 3.0f;
    engine::RenderSettings::fogEndDistance = 4.0f;
    gm.currentLevel = 0;
    gm.FogActive();
    EXPECT_TRUE(Find("Lights/Rig0")->activeSelf());
    EXPECT_NEAR(engine::RenderSettings::fogColor->g, 253.0f / 255.0f, 1e-6f);
    EXPECT_EQ(engine::RenderSettings::fogStartDistance, 3.0f);  // this row leaves the distances
    EXPECT_EQ(engine::RenderSettings::fogEndDistance, 4.0f);
    gm.currentLevel = 39;  // the row of level index 8
    gm.FogActive();
    EXPECT_TRUE(Find("Lights/Rig1")->activeSelf());
    EXPECT_NEAR(engine::RenderSettings::fogColor->r, 180.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogStartDistance, 124.5f);
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogEndDistance, 783.3f);
    gm.currentLevel = 75;
    gm.FogActive();
    EXPECT_TRUE(Find("Lights/Rig3")->activeSelf());
    EXPECT_FLOAT_EQ(engine::RenderSettings::fogEndDistance, 1000.0f);
    EXPECT_TRUE(Find("Lights/Rig0")->activeSelf()) << "rigs are never switched off";
    // Index 78 has no row. The marker colour and the dark Rig4 show that FogActive then changes
    // nothing, instead of falling back to some other row.
    engine::RenderSettings::fogColor = glm::vec4(0.1f);
    gm.currentLevel = 78;
    gm.FogActive();
    EXPECT_EQ(engine::RenderSettings::fogColor, glm::vec4(0.1f));
    EXPECT_FALSE(Find("Lights/Rig4")->activeSelf());
}

TEST_F(LevelStart, ALevelsFogSettingAppliesItsFogAndLightWhenItsObjectIsSwitchedOn) {
    Open();
    // Created inactive, so that the settings are loaded but not yet applied. The effect has to
    // come from SetActive itself, as no frame is stepped before the checks.
    auto objs = e.content().InstantiateJson(
        json{{"name", "Fog"}, {"active", false},
             {"components", json::array({{{"type", "LevelFogSetting"}, {"color", json::array({0.2, 0.3, 0.4, 1})},
                                          {"startfog", 12}, {"endfog", 340}, {"lightno", 2}}})}},
        e.activeScene(), nullptr);
    EXPECT_FALSE(Find("Lights/Rig2")->activeSelf());
    objs[0]->SetActive(true);
    EXPECT_TRUE(Find("Lights/Rig2")->activeSelf());
    EXPECT_TRUE(engine::RenderSettings::fog);
    EXPECT_NEAR(engine::RenderSettings::fogColor->b, 0.4f, 1e-6f);
    EXPECT_EQ(engine::RenderSettings::fogStartDistance, 12.0f);
    EXPECT_EQ(engine::RenderSettings::fogEndDistance, 340.0f);
}

TEST_F(LevelStart, HintsStayUpToLevelIndex29AndHideFrom30) {
    for (int level : {29, 30}) {
        Pref("LevelNo", level);
        Open();
        auto objs = e.content().InstantiateJson(
            json{{"name", "Hints"}, {"components", json::array({{{"type", "leveltext"}, {"txt", json::array({"Hints/A", "Hints/B"})}}})},
                 {"children", json::array({{{"name", "A"}}, {{"name", "B"}}})}},
            e.activeScene(), nullptr);
        // The hint component needs a frame to act on its texts; checking before this step would
        // see both still in the state they were created in.
        e.StepFrame();
        EXPECT_EQ(Find("Hints/A")->activeSelf(), level < 30) << level;
        EXPECT_EQ(Find("Hints/B")->activeSelf(), level < 30) << level;
        for (engine::GameObject* r : e.activeScene().RootObjects()) e.Destroy(r);
        e.StepFrame();
    }
}

}  // namespace
