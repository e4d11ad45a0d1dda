#pragma once
// The advertising component classes the content may name.

#include "platform/core/content_loader.h"

namespace carsmash {

void RegisterAdsComponents(engine::ComponentRegistry& registry);

}  // namespace carsmash
