/*
 * Adds the garage's components to the registry it is given; a new garage component needs its own
 * line here before content can name it.
 */
#include "game/garage/register.h"

#include "game/garage/car_store.h"
#include "game/garage/garage_looks.h"
#include "game/garage/upgrade_system.h"

namespace carsmash {

void RegisterGarageComponents(engine::ComponentRegistry& registry) {
    registry.Register<CarStore>();
    registry.Register<UpgradeSystem>();
    registry.Register<StoreBadges>();
    registry.Register<UpgradeLooks>();
    registry.Register<CarPicture>();
}

}  // namespace carsmash
