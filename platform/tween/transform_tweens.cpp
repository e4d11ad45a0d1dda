/*
 * Builds tweens that animate a Transform through getter and setter lambdas on the current runner.
 * Every shortcut passes its new tween through Bind, which tags it with the object's instance id,
 * so Kill can find it, and guards it with the object's life record. The lambdas hold a raw
 * Transform pointer, so that guard is what stops them being called once the object is gone.
 */
#include "platform/tween/transform_tweens.h"

#include "platform/core/game_object.h"

namespace engine::tween {

namespace {

TweenRunner& Runner() {
    // If no runner is current when this is first built, TweenRunner's constructor makes it the
    // current one.
    static TweenRunner fallback;  // only when no engine system installed one
    TweenRunner* r = TweenRunner::Current();
    return r ? *r : fallback;
}

template <class T>
Tween Bind(Transform& t, T&& tw) {
    // The guard keeps its own copy of `life` and asks that, since reading the Transform to learn
    // whether it still exists would be too late.
    auto life = t.gameObject().LifeRecord();
    return tw.SetTarget(TargetKey(t.gameObject().InstanceId())).SetGuard([life] { return life->object != nullptr; });
}

}  // namespace

Tween Move(Transform& t, const glm::vec3& end, float duration) {
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->position(); }, [p](const glm::vec3& v) { p->SetPosition(v); }, end, duration));
}

Tween MoveLocal(Transform& t, const glm::vec3& end, float duration) {
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->localPosition(); }, [p](const glm::vec3& v) { p->SetLocalPosition(v); }, end, duration));
}

Tween Scale(Transform& t, const glm::vec3& end, float duration) {
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->localScale(); }, [p](const glm::vec3& v) { p->SetLocalScale(v); }, end, duration));
}

Tween Scale(Transform& t, float end, float duration) { return Scale(t, glm::vec3(end), duration); }

Tween Rotate(Transform& t, const glm::vec3& euler, float duration) {
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->rotation(); }, [p](const glm::quat& q) { p->SetRotation(q); },
                               EulerToQuat(euler), duration));
}

Tween RotateLocal(Transform& t, const glm::vec3& euler, float duration) {
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->localRotation(); }, [p](const glm::quat& q) { p->SetLocalRotation(q); },
                               EulerToQuat(euler), duration));
}

Tween LookAt(Transform& t, const glm::vec3& point, float duration, const glm::vec3& up) {
    // Work out the facing rotation with a scratch copy of the pose.
    const glm::vec3 pos = t.position();
    glm::vec3 f = point - pos;
    glm::quat end = t.rotation();
    // A point at the transform's own position has no direction, so the current rotation stays the
    // end value.
    if (glm::dot(f, f) > 1e-12f) {
        f = glm::normalize(f);
        glm::vec3 r = glm::cross(up, f);
        // Looking straight along `up` leaves no sideways axis, so +x is used: facing (0, 1, 0)
        // then gives an up column of (0, 0, -1).
        if (glm::dot(r, r) < 1e-12f) r = glm::vec3(1, 0, 0);
        r = glm::normalize(r);
        end = glm::quat_cast(glm::mat3(r, glm::cross(f, r), f));
    }
    Transform* p = &t;
    return Bind(t, Runner().To([p] { return p->rotation(); }, [p](const glm::quat& q) { p->SetRotation(q); }, end, duration));
}

int Kill(GameObject& go, bool complete) { return Runner().KillTarget(TargetKey(go.InstanceId()), complete); }

}  // namespace engine::tween
