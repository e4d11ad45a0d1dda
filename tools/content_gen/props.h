#pragma once
// Scenery props, one small template each, placed beside the road by the levels.

#include <string>
#include <vector>

#include "tools/content_gen/json_writer.h"
#include "tools/content_gen/levels.h"

namespace carsmash::content {

// The template of an environment's prop of kind 0 (the common one) or 1.
std::string PropTemplate(Env env, int kind);
// Props that move (a windmill turning its sails, a carousel, pedestrians), placed by the levels
// of their environment; none has a collider.
inline constexpr const char* kWindmillProp = "GrassWindmill";
inline constexpr const char* kCarouselProp = "BeachCarousel";
inline constexpr int kPedestrianLooks = 3;
std::string PedestrianTemplate(int look);  // look 0 .. kPedestrianLooks - 1

// Every prop template: name and document.
std::vector<std::pair<std::string, Json>> BuildProps();

}  // namespace carsmash::content
