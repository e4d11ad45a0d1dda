#pragma once
// The obstacle component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterObstacleComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
