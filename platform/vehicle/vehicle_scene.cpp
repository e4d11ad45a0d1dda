/*
 * Puts both scene-wide vehicle records back to their empty defaults.
 */
#include "platform/vehicle/vehicle_scene.h"

namespace engine {

void VehicleScene::Reset() {
    activePlayerVehicle = nullptr;
    activePlayerCamera = PlayerCamera{};
}

}  // namespace engine
