// Upgrade levels scale the car the player drives: a few per cent a level, capped, and the upgrade
// screen's text says what the next level gives.
#include <gtest/gtest.h>

#include "game/vehicle/car_upgrades.h"

namespace carsmash {
namespace {

TEST(CarUpgrades, EachRowScalesItsOwnFiguresUpToTheCap) {
    const UpgradeEffect none = UpgradeEffectOf(1, 1, 1);
    EXPECT_FLOAT_EQ(none.torque, 1.0f);
    EXPECT_FLOAT_EQ(none.brakeForce, 1.0f);
    EXPECT_FLOAT_EQ(none.downforce, 1.0f);

    const UpgradeEffect engine = UpgradeEffectOf(1, 1, 11);
    EXPECT_NEAR(engine.torque, 1.15f, 1e-5f);
    EXPECT_NEAR(engine.topSpeed, 1.06f, 1e-5f);
    EXPECT_FLOAT_EQ(engine.brakeForce, 1.0f);  // the other rows stay as built
    EXPECT_FLOAT_EQ(engine.downforce, 1.0f);

    const UpgradeEffect brake = UpgradeEffectOf(5, 1, 1);
    EXPECT_NEAR(brake.brakeForce, 1.1f, 1e-5f);
    EXPECT_FLOAT_EQ(brake.torque, 1.0f);

    // Thirty levels are worth no more than the cap; a damaged profile's 0 or negative counts as 1.
    const UpgradeEffect capped = UpgradeEffectOf(30, 1000, kUpgradeCap);
    const UpgradeEffect atCap = UpgradeEffectOf(kUpgradeCap, kUpgradeCap, kUpgradeCap);
    EXPECT_FLOAT_EQ(capped.brakeForce, atCap.brakeForce);
    EXPECT_FLOAT_EQ(capped.downforce, atCap.downforce);
    EXPECT_LE(atCap.topSpeed, 1.15f);
    EXPECT_FLOAT_EQ(UpgradeEffectOf(0, -5, 0).torque, 1.0f);
}

TEST(CarUpgrades, TheScreenSaysWhatTheNextLevelGives) {
    EXPECT_EQ(UpgradeGainText(UpgradeRow::Engine, 1), "+1.5% acceleration, +0.6% top speed");
    EXPECT_EQ(UpgradeGainText(UpgradeRow::Brake, 7), "+2.5% braking");
    EXPECT_EQ(UpgradeGainText(UpgradeRow::Suspension, 2), "+2% stability");
    EXPECT_EQ(UpgradeGainText(UpgradeRow::Brake, kUpgradeCap), "fully upgraded");
}

}  // namespace
}  // namespace carsmash
