#pragma once
// The level-flow component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterFlowComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
