#pragma once
// The engine's side of tweening: a system that steps the runner once per frame (after Update,
// the delayed calls and the routines, before LateUpdate), and shortcuts that animate a
// transform. Each shortcut targets the transform's object (KillTarget(go.InstanceId()) stops them)
// and ends quietly when that object is destroyed.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/engine.h"
#include "platform/tween/tween.h"

namespace engine {

class TweenSystem final : public EngineSystem {
public:
    TweenSystem() { TweenRunner::SetCurrent(&runner_); }
    ~TweenSystem() override {
        if (TweenRunner::Current() == &runner_) TweenRunner::SetCurrent(nullptr);
    }
    TweenRunner& runner() { return runner_; }
    void LateTick() override {
        const TimeState& t = Engine::Current().time();
        runner_.Update(t.deltaTime, t.unscaledDeltaTime);
    }

private:
    TweenRunner runner_;
};

namespace tween {

Tween Move(Transform& t, const glm::vec3& worldEnd, float duration);
Tween MoveLocal(Transform& t, const glm::vec3& localEnd, float duration);
Tween Scale(Transform& t, const glm::vec3& end, float duration);
Tween Scale(Transform& t, float end, float duration);
Tween Rotate(Transform& t, const glm::vec3& worldEulerEnd, float duration);
Tween RotateLocal(Transform& t, const glm::vec3& localEulerEnd, float duration);
// Turns the transform to face `worldPoint` (the end rotation is fixed when the tween is made).
Tween LookAt(Transform& t, const glm::vec3& worldPoint, float duration, const glm::vec3& up = {0, 1, 0});
// Stops every tween on this object.
int Kill(GameObject& go, bool complete = false);

}  // namespace tween
}  // namespace engine
