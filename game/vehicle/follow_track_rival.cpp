// The rival's own timed operation: moving on after a train has let it pass.

#include "game/vehicle/follow_track.h"
#include "platform/physics/physics_components.h"

namespace carsmash {

// "AICarMoving": half a second after a train halted it, the rival drives on with a small push,
// unless the race is already won.
void FollowTrack::AICarMoving() {
    if (IsWin || !rb) return;
    rb->SetKinematic(false);
    rb->AddForce(transform().forward() * 5.0f, engine::ForceMode::VelocityChange);
}

}  // namespace carsmash
