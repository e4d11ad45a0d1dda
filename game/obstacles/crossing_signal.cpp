/*
 * Slides the crossing's trigger box back along its local z once, when the level starts, by a
 * distance worked out from the player's car.
 */
#include "game/obstacles/crossing_signal.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/physics/physics_components.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

void CrossingSignal::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("meetSeconds", meetSeconds);
    v.Field("nearest", nearest);
    v.Field("furthest", furthest);
}

float CrossingSignal::SignalAhead(float topSpeedKmh) const {
    // At the defaults, 120 km/h is 33.3 m/s and gives about 80.7 m. The inner max keeps the upper
    // bound from dropping below the lower one, which std::clamp requires.
    return std::clamp(topSpeedKmh / 3.6f * meetSeconds, nearest, std::max(nearest, furthest));
}

void CrossingSignal::Start() {
    GameManager* gm = GameManager::instance.Get();
    engine::GameObject* car = gm ? gm->vehicleObj.Get() : nullptr;
    const auto* controller = car ? car->GetComponent<engine::VehicleController>() : nullptr;
    auto* box = gameObject().GetComponent<engine::BoxCollider>();
    if (!controller || !box) return;  // the template's own distance stands
    glm::vec3 centre = box->center;
    centre.z = -SignalAhead(controller->maxSpeed);
    box->SetCenter(centre);
}

}  // namespace carsmash
