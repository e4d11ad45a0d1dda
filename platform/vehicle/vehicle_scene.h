#pragma once
// Scene-wide records of the vehicles: the car the player drives now and the axis locks of the
// camera that follows it. A controller with `playerVehicle` set takes the first record when it
// is switched on (so the car made last wins) and gives it up when switched off; the handle reads
// null once that car is gone. The camera locks only pass through: whichever camera follows the
// player's car reads them.

#include "platform/core/object.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/core/session.h"

namespace engine {

struct PlayerCamera {
    bool lockX = false;
    bool lockY = false;
    bool lockZ = false;
};

struct VehicleScene {
    static inline SessionInstance<VehicleController> activePlayerVehicle;
    static inline SessionValue<PlayerCamera> activePlayerCamera;

    static void Reset();  // no player car, camera unlocked
};

}  // namespace engine
