/*
 * Turns the chase camera to this level's angles whenever the component is enabled, and does
 * nothing while there is no controller or camera.
 */
#include "game/vehicle/camera_angle.h"

#include "game/flow/game_manager.h"
#include "game/vehicle/camera_follow.h"
#include "platform/core/transform.h"

namespace carsmash {

void CameraAngle::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("eulerAngles", eulerAngles);
}

void CameraAngle::OnEnable() {
    GameManager* gm = GameManager::instance.Get();
    if (gm && gm->chaseCamera) gm->chaseCamera->transform().SetRotation(engine::EulerToQuat(eulerAngles));
}

}  // namespace carsmash
