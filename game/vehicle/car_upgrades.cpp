/*
 * Turns garage levels into factors and multiplies them into a car's tuning. UpgradeGainText words
 * the same per-level constants that UpgradeEffectOf uses, so a changed constant alters both the
 * effect and the text.
 */
#include "game/vehicle/car_upgrades.h"

#include <algorithm>
#include <cstdio>

#include "platform/physics/physics_components.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

namespace {

// Per level above the first.
constexpr float kTorquePerLevel = 0.015f;
constexpr float kTopSpeedPerLevel = 0.006f;
constexpr float kBrakePerLevel = 0.025f;
constexpr float kDownforcePerLevel = 0.02f;
constexpr float kAngularDragPerLevel = 0.02f;

// Levels above the first that count, 0 .. kUpgradeCap - 1.
float Steps(int level) { return static_cast<float>(std::clamp(level, 1, kUpgradeCap) - 1); }

// %g drops trailing zeros: 0.015 gives "+1.5%" and 0.02 gives "+2%".
std::string Percent(float fraction) {
    char b[16];
    std::snprintf(b, sizeof b, "+%g%%", static_cast<double>(fraction * 100.0f));
    return b;
}

}  // namespace

// Gains add up per level and do not compound: engine level 11 is 10 steps, so torque 1.15 and top
// speed 1.06. Level 21 and above stay at 20 steps, 1.3 and 1.12.
UpgradeEffect UpgradeEffectOf(int brakeLevel, int suspensionLevel, int engineLevel) {
    UpgradeEffect e;
    e.torque = 1.0f + kTorquePerLevel * Steps(engineLevel);
    e.topSpeed = 1.0f + kTopSpeedPerLevel * Steps(engineLevel);
    e.brakeForce = 1.0f + kBrakePerLevel * Steps(brakeLevel);
    e.downforce = 1.0f + kDownforcePerLevel * Steps(suspensionLevel);
    e.angularDrag = 1.0f + kAngularDragPerLevel * Steps(suspensionLevel);
    return e;
}

std::string UpgradeGainText(UpgradeRow row, int level) {
    if (level >= kUpgradeCap) return "fully upgraded";
    switch (row) {
        case UpgradeRow::Brake: return Percent(kBrakePerLevel) + " braking";
        case UpgradeRow::Suspension: return Percent(kDownforcePerLevel) + " stability";
        case UpgradeRow::Engine: break;
    }
    return Percent(kTorquePerLevel) + " acceleration, " + Percent(kTopSpeedPerLevel) + " top speed";
}

// Multiplies in place, so a second call on the same car would stack the gains; call it once per
// spawned car. A null body skips only the angular drag.
void ApplyUpgrades(engine::VehicleController& car, engine::Rigidbody* body, const UpgradeEffect& e) {
    for (engine::TorquePoint& p : car.torqueCurve) p.torque *= e.torque;
    car.maxSpeed *= e.topSpeed;
    car.brakeForce *= e.brakeForce;
    car.downforce *= e.downforce;
    if (body) body->angularDrag *= e.angularDrag;
    car.ApplyTuning();
}

}  // namespace carsmash
