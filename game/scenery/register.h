#pragma once
// The scenery component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterSceneryComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
