#pragma once
// The damage module of a car as a component, over the damage model (damage_model.h), on the
// object that carries the car's Rigidbody and VehicleController.
//
// It turns each collision of the car into a hit in the car's frame and lets the model work it
// out: the strength from the impulse (clamped), the controller's onCollisionDamage hook, then
// dents in the body meshes, damage to the wheels and parts near the hit, and broken lights. What
// the model changes reaches the scene each frame:
//   - body meshes: the named renderers (default: the first renderer on the car that is not a
//     wheel, a part or a light) get meshes of their own, and the dented vertices are copied in;
//   - detachable parts: child objects with a renderer; a loose part swings on its hinge, a part
//     that breaks off leaves the car and follows its own body in the world (its colliders, if it
//     had any, are switched off: the model gives the piece its own shape);
//   - lights: objects switched off when broken; wheels lean by their damage (the controller).
// The model works on plain vertex lists, so a car without renderers is damaged all the same.

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/damage_model.h"

namespace engine {

class VehicleController;

struct DamagePartSetup {
    Ref<GameObject> part;            // a child of the car showing the part
    glm::vec3 hingePoint{0.0f};      // in the part's frame
    glm::vec3 hingeAxis{0.0f, 1.0f, 0.0f};
    float hingeLimit = 45.0f;        // degrees either way
    float loosePoint = 0.6f;         // health at or below which it hangs loose
    float detachPoint = 0.25f;       // and breaks off
    bool breakable = true;
    float reach = 0.9f;              // m from the part within which hits damage it
    float mass = 8.0f;               // kg once free
    int layer = -1;                  // of the free piece; -1: the part object's layer
    void Fields(FieldVisitor& v);
};

class VehicleDamage : public Component {
    ENGINE_COMPONENT(VehicleDamage, Component)
public:
    bool damageEnabled = true;       // the car's damage option
    float minImpulse = 1500.0f;      // N s; softer collisions leave no mark
    float impulseToStrength = 1.0f / 20000.0f;
    float maxStrength = 1.0f;
    float deformRadius = 0.7f;       // m around the hit
    float deformDepth = 0.15f;       // m of dent at strength 1
    float maxDeformation = 0.3f;     // m any vertex may move from where it was made
    float deformFalloff = 2.0f;
    float partDamageRate = 0.5f;     // part health lost per unit of strength
    float wheelDamageRate = 0.5f;    // wheel damage gained per unit of strength
    float lightBreakStrength = 0.15f;
    std::vector<Ref<MeshRenderer>> meshes;
    std::vector<DamagePartSetup> parts;
    std::vector<Ref<GameObject>> lights;

    ~VehicleDamage() override;
    void Fields(FieldVisitor& v) override;
    static void Methods(MethodTable& t);  // "Repair"
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;
    void FixedUpdate() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    // A full damage pass (body, wheels, parts, lights) at a world point, pushing the surface
    // along `direction`; the game's own hits (a first touch of a gate) use it.
    void Deform(const glm::vec3& worldPoint, const glm::vec3& direction, float strength);
    void Repair();

    DamageModel* model() { return model_.get(); }
    float wheelDamage(int wheel) const;  // 0..1
    // The dented vertices of body mesh i (in its renderer's frame), null if there is none.
    const std::vector<glm::vec3>* vertices(int mesh) const;
    GameObject* partObject(int part) const;

private:
    struct Shown {
        Ref<MeshRenderer> renderer;
        glm::vec3 scale{1.0f};        // the renderer's scale relative to the car
        std::uint32_t revision = 0;   // of the deformer last copied in
    };
    bool EnsureModel();
    void DropModel();
    void SyncSettings();
    void ShowMesh(Shown& shown, const MeshDeformer& d);
    VehicleController* controller() const;

    std::shared_ptr<PhysicsWorld> world_;
    std::unique_ptr<DamageModel> model_;
    BodyId car_;
    std::vector<Shown> shown_meshes_;
    std::vector<Shown> shown_parts_;     // one per entry of `parts` that the model knows
    std::vector<int> part_index_;        // model part of each entry of `parts`, -1 if none
    std::vector<PartState> part_state_;  // of each entry of `parts` as last shown
    int wheel_count_ = 0;
    std::vector<bool> light_off_;        // switched off by this module
    std::vector<Ref<GameObject>> freed_; // parts that broke off, removed with the car
    const Collision* collision_ = nullptr;  // the collision being handled, for the hook
};

}  // namespace engine
