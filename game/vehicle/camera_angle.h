#pragma once
// The direction the chase camera looks in for one level: a level template that carries it sets
// the game camera's orientation once, as the level is spawned, and the camera keeps it for the
// whole level (it never turns while following). A boss race uses it: its camera sits to the
// left of the car, and looking a little to the right keeps the car in the middle of the picture.

#include <glm/glm.hpp>

#include "platform/core/component.h"

namespace carsmash {

class CameraAngle : public engine::Component {
    ENGINE_COMPONENT(CameraAngle, engine::Component)
public:
    glm::vec3 eulerAngles{0.0f};  // degrees, world axes

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
};

}  // namespace carsmash
