#pragma once
// The car templates: body, glass, wheels, the vehicle controller with each car's own tuning, the
// track follower, three smoke stages, the finish celebration and the icon marker. The rival of a
// boss race is the same car built inside its level, with its own spline objects.

#include <string>

#include <glm/glm.hpp>

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

std::string CarTemplateName(int car);  // "Car0", "Car1", ...
Json BuildCar(int car);

// Paths (inside the boss level's document) of what a rival follows.
struct RivalSetup {
    std::string root;  // the level's root object
    std::string spline, forwardFollower, reverseFollower, forwardProjector, reverseProjector;
};
// The rival of the campaign's boss race `race` (0 for the first, on level 6): the body of one of
// the cars 1 to 3, with a pace of its own that gains on the first car race by race.
Json RivalCarObject(int race, const RivalSetup& setup, const glm::vec3& position);
float RivalTopSpeed(int race);  // km/h

}  // namespace carsmash::content
