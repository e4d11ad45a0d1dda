#pragma once
// The vehicle-on-the-track component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterVehicleComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
