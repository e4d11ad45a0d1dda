#include "services/analytics/register.h"

#include "services/analytics/analytics_manager.h"
#include "services/analytics/firebasecall.h"

namespace carsmash {

void RegisterAnalyticsComponents(engine::ComponentRegistry& registry) {
    registry.Register<firebasecall>();
    registry.Register<AnalyticsManager>();
}

}  // namespace carsmash
