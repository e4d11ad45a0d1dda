#pragma once
// The front-end component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterFrontendComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
