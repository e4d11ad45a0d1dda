/*
 * Enters the obstacle component classes in the registry passed in; the plain bursts go in as one
 * BurstObstacleOf instantiation per kind, under the kind's typeName, and the shared BurstObstacle
 * base is not entered itself.
 */
#include "game/obstacles/register.h"

#include "game/obstacles/crossing_signal.h"
#include "game/obstacles/obstacles.h"

namespace carsmash {

void RegisterObstacleComponents(engine::ComponentRegistry& registry) {
    registry.Register<Barrier>();
    registry.Register<Bottles>();
    registry.Register<BrickWall>();
    registry.Register<Cannon>();
    registry.Register<Hammer>();
    registry.Register<CrossingSignal>();
    registry.Register<RoadBarrier>();
    registry.Register<Wall>();
    registry.Register<WallCollision>();
    registry.Register<Wood>();
    registry.Register<Wood1>();
    registry.Register<Wood2>();
    registry.Register<Wood3>();
    registry.Register<wallbricksplash>();
}

}  // namespace carsmash
