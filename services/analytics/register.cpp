/*
 * Registers the remote-value bootstrap and the analytics router, so that content can name them.
 */
#include "services/analytics/register.h"

#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"

namespace carsmash {

void RegisterAnalyticsComponents(engine::ComponentRegistry& registry) {
    registry.Register<RemoteValues>();
    registry.Register<AnalyticsManager>();
}

}  // namespace carsmash
