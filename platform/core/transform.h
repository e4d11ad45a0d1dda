#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy.
//
// Axes: x right, y up, z forward (a left-handed frame, as the game's content is authored).
// Rotations are quaternions; Euler angles are in degrees and apply z, then x, then y.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"

namespace engine {

class Transform;

// Told when a transform's world pose may have changed (it, or an ancestor, was moved, scaled or
// re-parented) or its object's layer changed. A pose change is told when it dirties a pose that
// was clean, so a watcher that reads localToWorldMatrix() when it looks hears of the next change.
// The physics system keeps its bodies' poses this way, looking only at what moved.
class TransformWatcher {
public:
    virtual void TransformChanged(Transform& t) = 0;
    virtual void TransformDestroyed(Transform& t) = 0;  // forget it: it is going away

protected:
    ~TransformWatcher() = default;
};

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // degrees, each in [0, 360)

class Transform final : public Component {
    ENGINE_COMPONENT(Transform, Component)
public:
    Transform() = default;
    ~Transform() override;

    // Local pose, relative to the parent.
    const glm::vec3& localPosition() const { return local_position_; }
    const glm::quat& localRotation() const { return local_rotation_; }
    const glm::vec3& localScale() const { return local_scale_; }
    glm::vec3 localEulerAngles() const { return QuatToEuler(local_rotation_); }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& q);
    void SetLocalScale(const glm::vec3& s);
    void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }

    // World pose.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& q);
    void SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    const glm::mat4& localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }
    glm::vec3 TransformVector(const glm::vec3& v) const;  // with scale, without translation

    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});

    // Hierarchy.
    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_.at(static_cast<std::size_t>(i)); }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* Find(std::string_view path) const;  // "a/b/c" below this one
    Transform& root();
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetAsLastSibling();

    // Told about every SetParent that changes an object's parent: `before` ahead of the change,
    // `after` once the new parent and the world pose (if kept) are in place, both ahead of any
    // activation change the move causes. The UI sets them to re-lay out rects that move; unset
    // (null) by default.
    struct ParentChangeHooks {
        void (*before)(Transform& moved) = nullptr;
        void (*after)(Transform& moved, bool worldPositionStays) = nullptr;
    };
    static void SetParentChangeHooks(const ParentChangeHooks& hooks);

    // One watcher per transform (null: none).
    void SetWatcher(TransformWatcher* watcher) { watcher_ = watcher; }
    TransformWatcher* watcher() const { return watcher_; }
    void TellWatcher() {
        if (watcher_) watcher_->TransformChanged(*this);
    }

private:
    friend class GameObject;
    void MarkDirty();

    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 local_scale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable glm::mat4 world_{1.0f};
    mutable bool dirty_ = true;
    TransformWatcher* watcher_ = nullptr;
};

}  // namespace engine
