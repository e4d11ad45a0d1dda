#pragma once
// Moving machinery on the road, as a careful driver sees it: kinematic bodies that an animator
// slides or swings (trains on their crossings, hammers, swinging gate doors). The watch foresees,
// from the clips that move them, whether a car driven on at full throttle from where it is now
// would meet one, and how far it would get before it did.

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"

namespace engine {
class Engine;
class GameObject;
class BoxCollider;
namespace anim {
class Animator;
}
}  // namespace engine

namespace carsmash {

// Where the car is and how it would go on with the throttle held.
struct CarMotion {
    glm::vec3 centre{0.0f};     // of its body box, in the world
    glm::quat rotation{1, 0, 0, 0};
    glm::vec3 half{0.9f, 0.5f, 2.0f};  // half the body box
    float speed = 0.0f;         // m/s along its heading
    float topSpeed = 31.0f;     // m/s
};

struct Meeting {
    bool meets = false;
    float seconds = 0.0f;  // from now
    float metres = 0.0f;   // the car covers before it
    const char* kind = "";  // of the machinery met: "train", "hammer", "cannon", "gate", "roller", "pinball"...
};

// The kind of machinery a placed obstacle is, from the template it was placed from ("SignalTrain"
// is a "train"); a template of no known kind gives its own name.
std::string MachineryKind(const std::string& templateName);

class HazardWatch {
public:
    // Collects the machinery of what is loaded now (call again when a level is replaced).
    void Scan(engine::Engine& engine);
    int count() const { return static_cast<int>(hazards_.size()); }

    // The first meeting within `horizon` seconds of a car that lets go of the throttle (and so
    // brakes) for `releaseFor` seconds and then holds it, with `margin` metres of room kept
    // around both boxes. Machinery further than `range` metres is not looked at.
    Meeting Foresee(const CarMotion& car, float releaseFor = 0.0f, float horizon = 6.0f, float margin = 0.4f,
                    float range = 180.0f) const;

    // Whether the car's box (grown by `margin` metres) touches a piece of machinery now, and which.
    Meeting Touching(const CarMotion& car, float margin = 0.3f) const { return Foresee(car, 0.0f, 0.0f, margin, 40.0f); }

    // How hard a released throttle slows the car, m/s² (the game brakes it hard; this is a little
    // less, so a foreseen stop comes a little short rather than long).
    static constexpr float kBraking = 9.0f;

    // Metres along its heading the car covers in `seconds` from `speed` with the throttle held
    // (a flat road: the first car's run-up, capped at the top speed).
    static float DistanceHeld(float speed, float topSpeed, float seconds, float* endSpeed = nullptr);

private:
    struct Hazard {
        engine::Ref<engine::anim::Animator> animator;
        engine::Ref<engine::GameObject> body;
        engine::Ref<engine::BoxCollider> box;
        std::vector<engine::Ref<engine::GameObject>> chain;  // from the body up to below the animator
        std::string kind;  // MachineryKind of the obstacle it belongs to
    };
    // The body's box in the world `ahead` seconds from now: centre, axes (unit) and half sizes.
    bool BoxAhead(const Hazard& h, float ahead, glm::vec3& centre, glm::mat3& axes, glm::vec3& half) const;
    std::vector<Hazard> hazards_;
};

}  // namespace carsmash
