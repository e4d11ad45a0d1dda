#pragma once
// Small scenery behaviours: a spinner, a steady mover and rotator, a prop that depends on the
// chosen car, an object that catches the player's car, and two markers. None of them touches
// health or the outcome of a level.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace carsmash {

// Spins its object about the vertical axis at 100 degrees per second (world Euler angles).
class Rotate : public engine::Component {
    ENGINE_COMPONENT(Rotate, engine::Component)
public:
    glm::vec3 angle{0.0f};  // the Euler angles being applied, degrees

    static constexpr float kDegreesPerSecond = 100.0f;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;   // starts from the object's current world angles
    void Update() override;  // turns on by the frame's share
};

// Moves and turns its object at steady rates, in scaled time or, with ignoreTimescale, in real
// time (so it keeps going while the game is paused).
class AutoWork : public engine::Component {
    ENGINE_COMPONENT(AutoWork, engine::Component)
public:
    enum class Space { Local, World };
    // A rate with the axes it is applied in: the object's own (local) or the world's.
    struct Vector3andSpace {
        glm::vec3 value{0.0f};
        Space space = Space::Local;
        void Fields(engine::FieldVisitor& v);
    };

    Vector3andSpace moveUnitsPerSecond;
    Vector3andSpace rotateDegreesPerSecond;
    bool ignoreTimescale = false;
    float m_LastRealTime = 0.0f;  // real time at the last real-time step

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

// Swaps a prop for its alternative when the second car is driven: obj[0] hides, obj[1] shows.
class stuntobj : public engine::Component {
    ENGINE_COMPONENT(stuntobj, engine::Component)
public:
    std::vector<engine::Ref<engine::GameObject>> obj;  // at least two

    static constexpr int kStuntCar = 1;  // the car index that takes the alternative

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
};

// Catches the player's car on first contact: the car becomes this object's child (and moves with
// it), loses the joint it had (a component of a class named "Joint" or derived from one), and
// this component switches itself off.
class enemy : public engine::Component {
    ENGINE_COMPONENT(enemy, engine::Component)
public:
    engine::Ref<engine::GameObject> cam;
    engine::Ref<engine::GameObject> character;
    engine::Ref<engine::GameObject> nextLevel;
    engine::Ref<engine::GameObject> col;  // the car caught
    engine::Ref<engine::GameObject> thislevel;
    engine::Ref<engine::GameObject> charr;
    engine::AssetRef mat;
    bool once = false;

    void Fields(engine::FieldVisitor& v) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

// Marks a train's moving body; the contact rules know it by its "Train" tag.
class Train : public engine::Component {
    ENGINE_COMPONENT(Train, engine::Component)
};

// A label for looking at an object while debugging; does nothing.
class debugTransform : public engine::Component {
    ENGINE_COMPONENT(debugTransform, engine::Component)
public:
    std::string zA;
    void Fields(engine::FieldVisitor& v) override { Super::Fields(v); v.Field("zA", zA); }
};

}  // namespace carsmash
