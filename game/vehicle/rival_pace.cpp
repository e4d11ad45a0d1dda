#include "game/vehicle/rival_pace.h"

#include "game/flow/game_manager.h"
#include "platform/vehicle/vehicle_controller.h"

namespace carsmash {

void RivalPace::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("referenceTopSpeed", referenceTopSpeed);
    v.Field("share", share);
}

void RivalPace::Start() {
    GameManager* gm = GameManager::instance.Get();
    engine::GameObject* player = gm ? gm->vehicleObj.Get() : nullptr;
    const auto* car = player ? player->GetComponent<engine::VehicleController>() : nullptr;
    auto* rival = GetComponent<engine::VehicleController>();
    if (!car || !rival || !(referenceTopSpeed > 0.0f)) return;
    // Engine and top speed by the same factor, the share of the way to the player's car.
    const float pace = 1.0f + share * (car->maxSpeed / referenceTopSpeed - 1.0f);
    if (!(pace > 0.0f)) return;
    rival->maxSpeed *= pace;
    for (engine::TorquePoint& p : rival->torqueCurve) p.torque *= pace;
    rival->ApplyTuning();
}

}  // namespace carsmash
