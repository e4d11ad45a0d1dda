#pragma once
// What the game needs of the runtime beyond what it registers today: the physics system and the
// component classes of physics, the vehicle and the game itself. Added only where the runtime
// has not done so already, so once it does this changes nothing.

#include "app/runtime.h"
#include "game/flow/register.h"
#include "game/frontend/register.h"
#include "game/obstacles/register.h"
#include "game/vehicle/register.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace gametest {

// `physics` must outlive the runtime (its teardown still reaches the system).
inline void AddGameParts(carsmash::Runtime& rt, engine::PhysicsSystem& physics) {
    engine::Engine& e = rt.engine();
    auto& registry = e.registry();
    if (!registry.Find("Rigidbody")) engine::RegisterPhysicsComponents(registry);
    if (!registry.Find("VehicleController")) engine::RegisterVehicleComponents(registry);
    if (!registry.Find("GameManager")) carsmash::RegisterFlowComponents(registry);
    if (!registry.Find("FollowTrack")) carsmash::RegisterVehicleComponents(registry);
    if (!registry.Find("SplashHandler")) carsmash::RegisterFrontendComponents(registry);
    if (!registry.Find("Barrier")) carsmash::RegisterObstacleComponents(registry);
    if (!e.GetSystem<engine::PhysicsSystem>()) {
        // First, so its step comes before everything that reads the bodies.
        std::vector<engine::EngineSystem*> others = e.systems();
        for (auto* s : others) e.RemoveSystem(s);
        e.AddSystem(&physics);
        for (auto* s : others) e.AddSystem(s);
    }
}

}  // namespace gametest
