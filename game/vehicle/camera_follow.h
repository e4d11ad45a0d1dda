#pragma once
// The chase camera: trails its target at a fixed world-space offset with a critically damped
// smooth-damp, after every per-frame update (so the car has moved already). It never turns the
// camera; the camera keeps the orientation the scene gives it.

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace carsmash {

// The critically damped spring step toward `target`: moves `current`, carries `velocity`, never
// passes the target. No speed limit; a non-positive dt leaves everything as it is.
glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float dt);

class CameraFollow : public engine::Component {
    ENGINE_COMPONENT(CameraFollow, engine::Component)
public:
    glm::vec3 offset{0.0f, 0.0f, -10.0f};  // from the target, world axes
    float smoothTime = 0.25f;              // seconds
    glm::vec3 velocity{0.0f};              // carried from frame to frame
    bool isFollowing = false;
    engine::Ref<engine::Transform> target; // the player's car, set when that car is made
    glm::vec3 targetPosition{0.0f};        // aimed at in the last frame
    float endlook = 0.0f;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;       // asks for 60 frames per second
    void LateUpdate() override;  // the follow step
};

// The chase camera the level controller names ("CameraFollow"), or null without a controller or
// when that object carries no CameraFollow.
CameraFollow* ChaseCamera();

}  // namespace carsmash
