/*
 * Drives small scenery objects through the engine's component callbacks, with no calls between the
 * classes here. Rotate and AutoWork set a starting value in Start and then step their transform in
 * Update by the time elapsed. The other two react to an event instead: stuntobj to being enabled,
 * by asking the GameManager which car is in use, and enemy to a collision.
 */
#include "game/scenery/movers.h"

#include <array>
#include <string_view>

#include "game/flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/physics/physics_components.h"

namespace carsmash {

// ---------------------------------------------------------------- Rotate

void Rotate::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("angle", angle);
}

// Overwrites any angle loaded through Fields, so the spin continues from the placed orientation.
void Rotate::Start() { angle = transform().eulerAngles(); }

void Rotate::Update() {
    // The sum is kept in the field and not read back from the transform; a 0.02 s frame adds 2
    // degrees.
    angle.y += engine::Time().deltaTime * kDegreesPerSecond;
    transform().SetEulerAngles(angle);
}

// ---------------------------------------------------------------- AutoWork

namespace {
constexpr std::array<std::string_view, 2> kSpaces = {"local", "world"};
}

void AutoWork::Vector3andSpace::Fields(engine::FieldVisitor& v) {
    v.Field("value", value);
    engine::NamedField(v, "space", "coordinate space", kSpaces, space);
}

void AutoWork::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("moveUnitsPerSecond", moveUnitsPerSecond);
    v.Field("rotateDegreesPerSecond", rotateDegreesPerSecond);
    v.Field("ignoreTimescale", ignoreTimescale);
    v.Field("m_LastRealTime", m_LastRealTime);
}

// Without this the first real-time step would be measured from the stored value and could make the
// object jump.
void AutoWork::Start() { m_LastRealTime = static_cast<float>(engine::Time().realtimeSinceStartup); }

void AutoWork::Update() {
    float dt = engine::Time().deltaTime;
    if (ignoreTimescale) {
        const float now = static_cast<float>(engine::Time().realtimeSinceStartup);
        dt = now - m_LastRealTime;
        m_LastRealTime = now;
    }
    engine::Transform& t = transform();
    // The move comes before the turn, so a local-space move follows the axes the object had at the
    // end of the previous frame.
    t.Translate(moveUnitsPerSecond.value * dt, moveUnitsPerSecond.space == Space::World);
    t.Rotate(rotateDegreesPerSecond.value * dt, rotateDegreesPerSecond.space == Space::World);
}

// ---------------------------------------------------------------- stuntobj

void stuntobj::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("obj", obj);
}

void stuntobj::OnEnable() {
    const GameManager* gm = GameManager::instance.Get();
    // The size test must pass before obj[0] and obj[1] are read. With no manager or another car,
    // both props stay as they were.
    if (!gm || gm->currentVehicle != kStuntCar || obj.size() < 2) return;
    if (obj[0]) obj[0]->SetActive(false);
    if (obj[1]) obj[1]->SetActive(true);
}

// ---------------------------------------------------------------- enemy

void enemy::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("cam", cam);
    v.Field("character", character);
    v.Field("nextLevel", nextLevel);
    v.Field("col", col);
    v.Field("thislevel", thislevel);
    v.Field("charr", charr);
    v.Material("mat", mat);
    v.Field("once", once);
}

void enemy::OnCollisionEnter(const engine::Collision& collision) {
    engine::GameObject* other = collision.gameObject;
    // Other contacts return before the component is disabled, so it goes on waiting for the car.
    if (!other || !other->CompareTag("Player")) return;
    SetEnabled(false);
    col = other;
    other->transform().SetParent(&transform());
    // Whatever joint held the car (a joint class is known by its base's name, "Joint").
    if (engine::Component* joint = other->GetComponentByTypeName("Joint")) engine::Engine::Current().Destroy(joint);
}

}  // namespace carsmash
