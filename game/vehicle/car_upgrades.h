#pragma once
// What the garage's three upgrade levels do to the car the player drives. A level starts at 1
// (nothing added); each level above it adds a few per cent, up to a cap, so that thirty levels
// feel different without making the campaign trivial. Nothing stored changes: the car's tuning
// is scaled when it is spawned for a level. The upgrade screen shows the gain of the next level
// with UpgradeGainText.

#include <string>

namespace engine {
class VehicleController;
class Rigidbody;
}  // namespace engine

namespace carsmash {

enum class UpgradeRow { Brake, Suspension, Engine };

// Factors on the car's own tuning (1: as built). A stiffer anti-roll bar is not among them: it
// lifted the inner wheels in bends and rolled the car over.
struct UpgradeEffect {
    float torque = 1.0f;       // engine: acceleration
    float topSpeed = 1.0f;     // engine
    float brakeForce = 1.0f;   // brake: a shorter braking distance
    float downforce = 1.0f;    // suspension: holds the road over bumps and landings
    float angularDrag = 1.0f;  // suspension: a spin or a bounce dies out sooner
};

// Levels above this add nothing more.
inline constexpr int kUpgradeCap = 21;

UpgradeEffect UpgradeEffectOf(int brakeLevel, int suspensionLevel, int engineLevel);

// What the next level of `row`, now at `level`, adds: "+1.5% acceleration, +0.6% top speed", or
// "fully upgraded" at the cap.
std::string UpgradeGainText(UpgradeRow row, int level);

// Scales the car's tuning (and its rigid body's angular drag) by `effect` and rebuilds it.
void ApplyUpgrades(engine::VehicleController& car, engine::Rigidbody* body, const UpgradeEffect& effect);

}  // namespace carsmash
