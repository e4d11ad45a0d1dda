/*
 * Adds the eight scenery components to the registry it is handed, so that content can name them; a
 * new scenery class needs its own row.
 */
#include "game/scenery/register.h"

#include "game/scenery/movers.h"
#include "game/scenery/pedestrians.h"

namespace carsmash {

void RegisterSceneryComponents(engine::ComponentRegistry& registry) {
    registry.Register<Rotate>();
    registry.Register<AutoWork>();
    registry.Register<WayPoints>();
    registry.Register<Customer>();
    registry.Register<stuntobj>();
    registry.Register<enemy>();
    registry.Register<Train>();
    registry.Register<debugTransform>();
}

}  // namespace carsmash
