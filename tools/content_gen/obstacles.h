#pragma once
// The obstacle templates (content/templates/obstacles) the levels place: which environment meets
// which, how hard each one is on a car, and how a group of them is laid out on the road. Every
// template stands with its origin on the road's centre line and +z along the driving direction;
// the car follows the centre line, so whatever stands across it is what the car smashes.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "tools/content_gen/builders.h"
#include "tools/content_gen/levels.h"

namespace carsmash::content {

enum class Tier {
    Easy,    // a standard hit or less: walls, ice, wood, bottles, cones, parked cars, fences
    Medium,  // a heavier hit, a dent or a slowdown: beams, plates, gates, stop strips
    Hard,    // machinery: hammers, cannons, trains, road barriers
};

enum class Layout {
    Single,   // one, across the car's line
    Centred,  // one, square on the centre line: one obstacle, one hit
    Pair,     // two side by side, their inner edges on the car's line: the car takes both
    Across,   // spans the road from the centre line (stop strip, cannon, train)
    Guarded,  // across the car's line, behind a stop strip (kGuardDistance before it) that slows a
              // fast car first: flying pieces of these knock a car off the road at full speed
    Side,     // the hammer: stands off the centre line, its head bottoming out in the outer lane
    Kerb,     // at the roadside, off the car's line
    Timed,    // machinery that sweeps the car's line (a centred hammer, a goods train): a driver who
              // holds the throttle meets it or not by chance, one who watches it waits; late
              // levels only, never in a boss race
};

// From this level entry on the Timed kinds are drawn.
inline constexpr int kTimedFrom = 40;

struct ObstacleKind {
    const char* templ;  // template name
    Tier tier;
    Layout layout;
    float width;        // across the road as placed, m
    float weight = 1.0f;  // how often it is drawn among its tier
    float turn = 0.0f;    // degrees added to the road's heading
};

inline constexpr double kGuardDistance = 12.0;  // m from a guarding stop strip to what it guards

// What an environment puts on its roads.
const std::vector<ObstacleKind>& ObstaclesOf(Env env);
const ObstacleKind* FindObstacle(Env env, const std::string& templ);
// The stop strip that guards a Guarded kind.
const ObstacleKind& StopStrip();

// A point of the road to stand a group on.
struct Site {
    glm::vec3 pos;
    glm::vec3 right;  // horizontal, unit
    float yaw;        // degrees about y: the road's heading
    float pitch;      // degrees about x: the road's slope (negative uphill)
};

// Places the group of `kind` at `site` under `parent` (a Guarded kind without its strip, which
// stands on another site): `lateral` metres right of the centre line for what stands across the
// car's line, on the left of the road for Side and Kerb kinds when `left`. Objects are named
// after their template, numbered on from `*counter`. Returns how many objects it placed.
int PlaceGroup(Obj& parent, const ObstacleKind& kind, const Site& site, float lateral, bool left, float roadWidth,
               int* counter);

}  // namespace carsmash::content
