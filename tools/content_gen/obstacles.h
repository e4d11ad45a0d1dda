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
    Easy,    // a standard hit or less: walls, wood, bottles, pins, pedestrians, cones
    Medium,  // a heavier hit or a dent: beams, rollers, gates, plates, stop strips, road barriers
    Hard,    // moving machinery: hammers, cannons, trains
};

enum class Layout {
    Single,  // one, across the car's line
    Pair,    // two side by side, both across the car's line
    Pins,    // a triangle of six pins pointing at the car
    Crowd,   // two pedestrians
    Across,  // spans the road (road barrier, stop strip, hammer, cannon, train)
    Kerb,    // parked at the roadside, off the car's line
};

struct ObstacleKind {
    const char* templ;  // template name
    Tier tier;
    Layout layout;
    float width;        // across the road, m
};

// What an environment puts on its roads, easy kinds first.
const std::vector<ObstacleKind>& ObstaclesOf(Env env);
const ObstacleKind* FindObstacle(Env env, const std::string& templ);

// A point of the road to stand a group on.
struct Site {
    glm::vec3 pos;
    glm::vec3 right;  // horizontal, unit
    float yaw;        // degrees about y: the road's heading
    float pitch;      // degrees about x: the road's slope (negative uphill)
};

// Places the group of `kind` at `site`, `lateral` metres right of the centre line, under
// `parent`; `flip` turns the asymmetric ones (the kerb side, the cannon's side). Objects are
// named after their template, numbered on from `*counter`. Returns how many it placed.
int PlaceGroup(Obj& parent, const ObstacleKind& kind, const Site& site, float lateral, bool flip, float roadWidth,
               int* counter);

}  // namespace carsmash::content
