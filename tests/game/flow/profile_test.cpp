#include <gtest/gtest.h>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"

namespace {

using carsmash::GameManager;

TEST(ProfileAccessors, AFreshProfileReadsTheDefaults) {
    engine::Engine e({});
    EXPECT_EQ(GameManager::Coins(), 0);
    EXPECT_EQ(GameManager::CurrentCar(), 0);
    EXPECT_EQ(GameManager::Progression(), 0);
    EXPECT_EQ(GameManager::AlreadyCarUnlock(), 0);
    EXPECT_EQ(GameManager::SetCurrentLevel(), 0);
    EXPECT_EQ(GameManager::brakeLevel(), 1);
    EXPECT_EQ(GameManager::Suspensionlvl(), 1);
    EXPECT_EQ(GameManager::Enginelvl(), 1);
    EXPECT_EQ(GameManager::GetCarUnlock(0), 0);
}

TEST(ProfileAccessors, EachPropertyWritesItsOwnKey) {
    engine::Engine e({});
    struct Case {
        void (*set)(int);
        const char* key;
    } cases[] = {
        {&GameManager::Coins, "Coins"},
        {&GameManager::CurrentCar, "CurrentVehicle"},
        {&GameManager::Progression, "Progression"},
        {&GameManager::AlreadyCarUnlock, "AlreadyCarUnlock"},
        {&GameManager::SetCurrentLevel, "NewCurrentLevel"},
        {&GameManager::brakeLevel, "Breaklvl"},
        {&GameManager::Suspensionlvl, "Suspensionlvl"},
        {&GameManager::Enginelvl, "Enginelvl"},
    };
    int value = 10;
    for (const auto& c : cases) {
        c.set(++value);
        EXPECT_EQ(e.prefs().GetInt(c.key, -1), value) << c.key;
    }
    GameManager::brakeLevel(GameManager::brakeLevel() + 1);
    EXPECT_EQ(GameManager::brakeLevel(), 17);
}

TEST(ProfileAccessors, CarKeysAreTheDecimalIndexAndNeverShareAKey) {
    engine::Engine e({});
    GameManager::SetCarUnlock(10);
    EXPECT_EQ(e.prefs().GetInt("Car10", 0), 1);
    EXPECT_EQ(GameManager::GetCarUnlock(10), 1);
    EXPECT_EQ(GameManager::GetCarUnlock(1), 0);
    EXPECT_FALSE(e.prefs().HasKey("Car1"));
    GameManager::SetCarUnlock(1);
    GameManager::SetCarUnlock(1);
    EXPECT_EQ(e.prefs().GetInt("Car1", 0), 1);
}

}  // namespace
