/*
 * Eases the chase camera toward its target's position plus the offset, one spring step a frame.
 * LateUpdate feeds SmoothDamp the camera's current position and the velocity the last step left
 * behind, so the motion stays continuous. ChaseCamera lets other code reach the component through
 * the level controller.
 */
#include "game/vehicle/camera_follow.h"

#include <algorithm>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace carsmash {

glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity, float smoothTime,
                     float dt) {
    if (dt <= 0.0f) return current;
    // A critically damped spring, integrated exactly up to a cubic fit of exp(-omega dt).
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    // With smoothTime 0.25 and dt 1/60, omega is 8, x about 0.133 and decay about 0.875. From
    // rest, 1 unit away, the first step leaves about 0.992 units to go.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const glm::vec3 change = current - target;
    const glm::vec3 temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    glm::vec3 out = target + (change + temp) * decay;
    // Never past the target: if the step crossed it, stop on it.
    if (glm::dot(target - current, out - target) > 0.0f) {
        out = target;
        // Speed kept here would carry into the next step, which should start from rest on the
        // target.
        velocity = glm::vec3(0.0f);
    }
    return out;
}

CameraFollow* ChaseCamera() {
    const GameManager* gm = GameManager::instance.Get();
    if (!gm || !gm->chaseCamera) return nullptr;
    CameraFollow* cam = gm->chaseCamera->GetComponent<CameraFollow>();
    if (!cam) engine::log::Error("GameManager: CameraFollow object \"{}\" has no CameraFollow", gm->chaseCamera->name());
    return cam;
}

void CameraFollow::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("offset", offset);
    v.Field("smoothTime", smoothTime);
    v.Field("target", target);
}

void CameraFollow::Start() { engine::Time().targetFrameRate = 60; }

void CameraFollow::LateUpdate() {
    engine::Transform* t = target.Get();
    if (!t) return;
    targetPosition = t->position() + offset;
    transform().SetPosition(SmoothDamp(transform().position(), targetPosition, velocity, smoothTime,
                                       engine::Time().deltaTime));
}

}  // namespace carsmash
