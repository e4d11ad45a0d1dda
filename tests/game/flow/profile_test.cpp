/*
 * Checks the static profile accessors of GameManager against the preferences behind them. The
 * accessors take no engine argument, so each test that uses them creates an Engine first; no scene
 * or GameManager object is needed. A name without an argument reads and the same name with an int
 * writes, while the raw preference calls show which key was really touched.
 */
#include <gtest/gtest.h>

#include <climits>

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
    // The three upgrade levels count from 1, so a missing key must read as 1 here and not as 0.
    EXPECT_EQ(GameManager::brakeLevel(), 1);
    EXPECT_EQ(GameManager::Suspensionlvl(), 1);
    EXPECT_EQ(GameManager::Enginelvl(), 1);
    EXPECT_EQ(GameManager::GetCarUnlock(0), 0);
}

TEST(ProfileAccessors, EachPropertyWritesItsOwnKey) {
    engine::Engine e({});
    struct Case {
        // This pointer type picks the writing overload from each pair of accessors with the same
        // name.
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
        // Each key gets a different number, 11 to 18, so two accessors sharing a key could not go
        // unnoticed. The brake level is sixth and gets 16, hence 17 after the increment below.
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
    // Unlocking twice must store 1 again, as the value is a flag and not a count.
    GameManager::SetCarUnlock(1);
    EXPECT_EQ(e.prefs().GetInt("Car1", 0), 1);
}

// Stored values are 32-bit: a balance or counter at the end of the range stays there.
TEST(ProfileAccessors, AdditionsSaturateAtTheEndsOfTheRange) {
    // 2147483000 is 647 below INT_MAX, so adding 1000 would overflow; the sum stops at the limit.
    // Sums inside the range, such as 40 - 50 = -10, pass unchanged, so the floor at zero is a rule
    // of the coins alone.
    struct Case {
        int a, b, sum;
    } cases[] = {
        {2147483000, 1000, INT_MAX}, {INT_MAX, 1, INT_MAX}, {INT_MIN, -1, INT_MIN},
        {INT_MIN + 5, -5, INT_MIN},  {40, -50, -10},       {7, 3, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(carsmash::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(ProfileAccessors, TheCoinBalanceNeitherWrapsNorGoesBelowZero) {
    engine::Engine e({});
    e.prefs().SetInt("Coins", 2147483000);
    GameManager::AddCoins(1000);
    EXPECT_EQ(e.prefs().GetInt("Coins", 0), INT_MAX);
    GameManager::AddCoins(500);
    EXPECT_EQ(GameManager::Coins(), INT_MAX);

    GameManager::Coins(100);
    GameManager::AddCoins(-500);
    EXPECT_EQ(e.prefs().GetInt("Coins", -1), 0);
    // The floor holds for direct writes too, not just for spending through AddCoins.
    GameManager::Coins(-5);
    EXPECT_EQ(e.prefs().GetInt("Coins", -1), 0);

    // A damaged profile with a negative balance reads as none, and earning starts from 0.
    e.prefs().SetInt("Coins", -40);
    EXPECT_EQ(GameManager::Coins(), 0);
    // A plain sum with the stored value would leave -15.
    GameManager::AddCoins(25);
    EXPECT_EQ(e.prefs().GetInt("Coins", -1), 25);
}

}  // namespace
