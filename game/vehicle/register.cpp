/*
 * Adds the vehicle and track component classes to the registry the caller passes in, one call per
 * class, so that content can name them; a further class needs its own call here.
 */
#include "game/vehicle/register.h"

#include "game/vehicle/boss_level.h"
#include "game/vehicle/camera_angle.h"
#include "game/vehicle/camera_follow.h"
#include "game/vehicle/follow_track.h"
#include "game/vehicle/rival_pace.h"
#include "game/vehicle/spline_triggers.h"
#include "game/vehicle/track_layout.h"

namespace carsmash {

void RegisterVehicleComponents(engine::ComponentRegistry& registry) {
    registry.Register<FollowTrack>();
    registry.Register<RivalPace>();
    registry.Register<CameraFollow>();
    registry.Register<BossLevel>();
    registry.Register<CameraAngle>();
    registry.Register<TrackLayout>();
    registry.Register<SplineTrigger1>();
    registry.Register<SplineTriggerExit1>();
}

}  // namespace carsmash
