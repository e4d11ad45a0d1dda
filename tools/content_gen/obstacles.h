#pragma once
// Obstacles the levels place by tag. Each is a trigger of the right size carrying its tag, with
// a simple body that shows where it stands; the hit effects of each kind of obstacle attach to
// these objects.

#include <string>

#include <glm/glm.hpp>

#include "tools/content_gen/json_writer.h"

namespace carsmash::content {

// An obstacle of the kind `tag` standing at `pos`, turned `yaw` degrees to face along the road.
Json Obstacle(const std::string& tag, int index, const glm::vec3& pos, float yaw, float roadWidth);

}  // namespace carsmash::content
