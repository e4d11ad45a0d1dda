#pragma once
// The level-flow component classes the content may name. Registering them also gives the ad
// triggers (services/ads) their reader of the live level number.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterFlowComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
