#pragma once
// The garage component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterGarageComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
