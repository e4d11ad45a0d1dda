/*
 * Two trigger components switch the player's follower on and off its spline path. Entry turns
 * following on and hands over a distance set in content; exit turns it off, puts back a small
 * fixed distance and changes the reported speed. Both also overwrite the active player camera's
 * three locks, and neither uses itself up, so a later touch applies the same values again.
 */
#include "game/vehicle/spline_triggers.h"

#include "game/vehicle/follow_track.h"
#include "platform/physics/physics_components.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_scene.h"

namespace carsmash {

namespace {

void SetCameraLocks(bool x, bool y, bool z) {
    engine::PlayerCamera& cam = engine::VehicleScene::activePlayerCamera;
    cam.lockX = x;
    cam.lockY = y;
    cam.lockZ = z;
}

}  // namespace

void SplineTrigger1::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("splineComputer", splineComputer);
    v.Field("CanFollowPath", CanFollowPath);
    v.Field("LockCam_xAngle", LockCam_xAngle);
    v.Field("LockCam_yAngle", LockCam_yAngle);
    v.Field("LockCam_zAngle", LockCam_zAngle);
    v.Field("resultDistanceNew", resultDistanceNew);
}

// With CanFollowPath off the trigger does nothing at all, so the camera locks stay as they were
// too.
void SplineTrigger1::OnTriggerEnter(engine::Collider& other) {
    if (!other.CompareTag("Player") || !CanFollowPath) return;
    if (FollowTrack* car = FollowTrack::instance.Get()) {
        car->CanFollowSplinePath = true;
        car->resultDistance = resultDistanceNew;
    }
    SetCameraLocks(LockCam_xAngle, LockCam_yAngle, LockCam_zAngle);
}

void SplineTriggerExit1::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("LockCam_xAngle", LockCam_xAngle);
    v.Field("LockCam_yAngle", LockCam_yAngle);
    v.Field("LockCam_zAngle", LockCam_zAngle);
}

void SplineTriggerExit1::OnTriggerEnter(engine::Collider& other) {
    if (!other.CompareTag("Player")) return;
    // Static, so it is cleared even when there is no follower instance.
    FollowTrack::firstGrounded = false;
    if (FollowTrack* car = FollowTrack::instance.Get()) {
        car->CanFollowSplinePath = false;
        car->resultDistance = 0.01f;
    }
    // Only the reported value: the controller measures the body again in its next physics step.
    if (engine::VehicleController* vehicle = engine::VehicleScene::activePlayerVehicle.Get())
        vehicle->SetSpeed(kLeaveSpeed);
    SetCameraLocks(LockCam_xAngle, LockCam_yAngle, LockCam_zAngle);
}

}  // namespace carsmash
