#pragma once
// Triggers that switch the player's spline following off and on again.
//
// Some stretches of a track (a jump off a ramp) are driven without steering along the spline.
// A `SplineTriggerExit1` sits where following stops: the car runs on with its last steering and
// the speed value reads 60 km/h until the controller's next physics step. A `SplineTrigger1` sits
// where following resumes, optionally with another look-ahead. Both act on the player's car only
// (through FollowTrack::instance), set the active player camera's axis locks at the same moment,
// and fire on every entry; neither changes the follower's spline.

#include "platform/core/component.h"
#include "platform/spline/spline_components.h"

namespace carsmash {

class SplineTrigger1 : public engine::Component {
    ENGINE_COMPONENT(SplineTrigger1, engine::Component)
public:
    engine::Ref<engine::TrackSpline> splineComputer;  // not read: following resumes on the car's own spline
    bool CanFollowPath = true;                         // the trigger is active
    bool LockCam_xAngle = false;
    bool LockCam_yAngle = false;
    bool LockCam_zAngle = false;
    float resultDistanceNew = 0.01f;                   // look-ahead (spline percent) to set

    void Fields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider& other) override;
};

class SplineTriggerExit1 : public engine::Component {
    ENGINE_COMPONENT(SplineTriggerExit1, engine::Component)
public:
    bool LockCam_xAngle = false;
    bool LockCam_yAngle = false;
    bool LockCam_zAngle = false;

    static constexpr float kLeaveSpeed = 60.0f;  // km/h, the speed value the car leaves with

    void Fields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace carsmash
