#pragma once
// The analytics and remote-configuration component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterAnalyticsComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
