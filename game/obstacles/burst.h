#pragma once
// The burst every breakable obstacle is made of: its prebuilt pieces turn into free rigid bodies,
// are thrown up and forward along the obstacle's own axes, and are removed a few seconds later.
// Each hit effect is one row of numbers (`BurstRow`); `RunBurst` applies a row.

#include <span>

#include "platform/core/game_object.h"

namespace engine {
class AudioSource;
class Component;
}  // namespace engine

namespace carsmash {

// Forward impulse by the player's car speed: above 50 km/h, strictly between 35 and 50, or
// anything else (exactly 35 and exactly 50 included).
struct SpeedTiers {
    float high = 0.0f;
    float middle = 0.0f;
    float low = 0.0f;
    bool any() const { return high != 0.0f || middle != 0.0f || low != 0.0f; }
    float Pick(float kmh) const {
        if (kmh > 50.0f) return high;
        if (kmh > 35.0f && kmh < 50.0f) return middle;
        return low;
    }
};

// The speed of the player's car (`GameManager.vehicleObj`) right now, in km/h; 0 without one.
float PlayerCarSpeed();

enum class HitSound { None, First, AfterLoop };
enum class Removal { Piece, Body };  // what goes after the delay: the piece, or only its rigid body

struct BurstRow {
    HitSound sound = HitSound::First;
    bool animatorOff = false;
    SpeedTiers tiers;              // when set, the forward impulse comes from the player's speed
    float up = 0.0f;               // x the obstacle's up vector
    float forward = 0.0f;          // x the obstacle's forward vector (untiered effects)
    bool relative = false;         // impulses applied in the piece's own axes
    bool detach = false;           // the piece no longer moves with the obstacle
    float scale = 0.0f;            // local scale after the impulses (0: unchanged)
    float removeAfter = 3.0f;      // scaled seconds
    Removal removal = Removal::Piece;
    bool wake = true;              // make the piece's rigid body non-kinematic first
};

// The hit effects that are plain bursts, one row each.
namespace bursts {
using enum HitSound;
constexpr bool kRel = true, kDetach = true;
//                                sound      anim  tiers high/mid/low  up    fwd  relative detach  scale  removal
inline constexpr BurstRow kBarrier      {AfterLoop, false, {60, 28, 16}, 8,    0,   false, false,   0,     3};
inline constexpr BurstRow kBottles      {First,     false, {},           0,    7,   false, false,   0.75f, 10};
inline constexpr BurstRow kBottles1     {None,      false, {},           0,    15,  false, false,   0,     5, Removal::Body, false};
inline constexpr BurstRow kBrickWall    {First,     false, {55, 30, 20}, 15,   0,   kRel,  false,   0,     3};
inline constexpr BurstRow kWallOld      {First,     false, {},           0,    30,  false, false,   0,     4};  // detached when IsMoveable
inline constexpr BurstRow kIce          {First,     false, {},           2,    -10, false, false,   0.5f,  2};
inline constexpr BurstRow kWallCollision{None,      false, {40, 20, 13}, 0,    0,   false, false,   0,     3};
inline constexpr BurstRow kWood         {First,     false, {28, 13, 10}, 5,    0,   false, kDetach, 0,     3};
inline constexpr BurstRow kWood1        {First,     false, {},           2,    8,   false, false,   0,     2};
inline constexpr BurstRow kWood2        {First,     true,  {},           2.5f, -15, false, kDetach, 0,     2};
inline constexpr BurstRow kRailBarrier  {First,     true,  {40, 18, 12}, 3,    0,   false, kDetach, 0,     3};
inline constexpr BurstRow kWood3        {First,     false, {},           2,    13,  false, false,   0,     2};
inline constexpr BurstRow kWood4        {First,     false, {28, 13, 8},  6,    0,   false, false,   0,     3};
inline constexpr BurstRow kWood5        {First,     false, {},           2,    -5,  false, false,   0.9f,  2};
inline constexpr BurstRow kWood6        {First,     false, {},           2,    5,   false, false,   0,     2};
}  // namespace bursts

// Runs one burst over pieces [first, end) with the axes of `obstacle`: sound and animator as the
// row says, then for each piece in order its impulses, detaching, scale and timed removal.
// Missing pieces and pieces without a rigid body are passed over. Returns the forward impulse
// used (the value the tiered effects store).
float RunBurst(const BurstRow& burst, const engine::Transform& obstacle,
               std::span<const engine::Ref<engine::GameObject>> pieces, std::size_t first = 0,
               engine::AudioSource* sound = nullptr, engine::Component* animator = nullptr);

}  // namespace carsmash
