#pragma once
// Rigid bodies and colliders as components, the record a collision hands to OnCollisionEnter,
// ray casts and layers. The PhysicsSystem (physics_system.h) keeps one PhysicsWorld per scene
// and makes its bodies from these components:
//
// - A Rigidbody, the colliders on its object and the colliders on child objects that have no
//   Rigidbody of their own form one compound body. Colliders with no Rigidbody on or above
//   their object form a static body, one per object.
// - Dynamic bodies write their pose to their Transform after each step; kinematic and static
//   bodies follow their Transform (obstacle pieces move with their parents until hit), and a
//   dynamic body whose Transform is set from code is moved there.
// - Fields are what content sets; the body is made from them. At run time use the setters, which
//   reach the world at once (SetKinematic, SetTrigger, SetSize...); a field written directly is
//   handed over by the next call on the same Rigidbody, or by a collider's Refresh().
// - Switching a component or its object off takes its part out of the world; switching it on
//   again puts it back (a body comes back at rest).
//
// Contacts arrive after the step that found them, as Component::OnTriggerEnter/OnTriggerExit
// (the other collider) and OnCollisionEnter (a Collision), on every enabled component of the
// collider's object and, when the collider sits on a child, of the object carrying the
// Rigidbody; at most once per receiving object and other collider in a step, and never on an
// object that is switched off or being destroyed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/physics_world.h"
#include "platform/core/session.h"

namespace engine {

class ComponentRegistry;
class PhysicsSystem;
struct PhysicsBodyRecord;  // the system's record of one body

class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody, Component)
public:
    float mass = 1.0f;                // kg
    float drag = 0.0f;                // linear damping per second: v /= 1 + drag * dt
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;         // moved by its Transform, pushes what it meets
    bool continuous = false;          // sweeps fast motion so thin walls and triggers are met (cars)
    glm::vec3 centerOfMass{0.0f};     // local; a change rebuilds the body

    ~Rigidbody() override;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Setters that reach the world at once.
    void SetKinematic(bool kinematic);
    void SetMass(float kg);
    void SetDrag(float d);
    void SetAngularDrag(float d);
    void SetUseGravity(bool use);
    void SetContinuous(bool on);

    glm::vec3 velocity() const;                  // m/s
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;           // rad/s
    void SetAngularVelocity(const glm::vec3& w);
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;
    glm::vec3 position() const;                  // the body's pose (the Transform's after a step)
    glm::quat rotation() const;
    glm::vec3 worldCenterOfMass() const;
    void MovePosition(const glm::vec3& p);       // through the Transform: kinematic bodies travel there
    void MoveRotation(const glm::quat& q);

    // Force and Acceleration act over the next step; Impulse and VelocityChange at once.
    void AddForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& f, ForceMode mode = ForceMode::Force);  // local axes
    void AddTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const glm::vec3& t, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& f, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);

    bool hasBody() const;   // in the world now (off, or no physics system: false)
    BodyId bodyId() const;
    PhysicsWorld* world() const;

    // Hands fields written directly to the world (every other call does so first).
    void ApplySettings();

private:
    friend class PhysicsSystem;
    struct Applied {
        float mass, drag, angularDrag;
        bool useGravity, isKinematic, continuous;
        glm::vec3 centerOfMass;
        bool operator==(const Applied&) const = default;
    };
    Applied Current() const { return {mass, drag, angularDrag, useGravity, isKinematic, continuous, centerOfMass}; }
    static Applied Defaults();  // a new Rigidbody's
    void Remember();
    PhysicsSystem* system_ = nullptr;
    PhysicsBodyRecord* record_ = nullptr;
    Applied applied_{};
};

// What decides a collider's shape; a change rebuilds the collider in its body.
struct ColliderShapeKey {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    float radius = 0.0f;
    float height = 0.0f;
    int direction = 0;
    std::uint64_t revision = 0;
    bool operator==(const ColliderShapeKey&) const = default;
};

class Collider : public Component {
    ENGINE_COMPONENT(Collider, Component)
public:
    bool isTrigger = false;       // reports overlaps, takes no part in contacts
    glm::vec3 center{0.0f};       // local
    float friction = 0.6f;        // of the body, from its first solid collider
    float bounciness = 0.0f;

    ~Collider() override;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void SetTrigger(bool trigger);  // reaches the world at once
    void SetCenter(const glm::vec3& c);
    void Refresh();                 // hands fields written directly (shape, trigger flag) to the world
    Rigidbody* attachedRigidbody() const;  // the Rigidbody of its body, null for a static one
    bool inWorld() const;
    // A Rigidbody with its default settings will be added to this collider's object while the
    // level runs: the body it will need is made now (and kept while the collider stays as it
    // is), so adding it makes no body in that frame.
    void ExpectRigidbody();
    bool expectsRigidbody() const { return expects_rigidbody_; }

    // The shape in the collider's own frame, sizes multiplied by `scale` (its scale relative to
    // the body's object). `solidBody`: the body moves (a mesh becomes its convex hull).
    virtual ShapeDef Shape(const glm::vec3& scale, bool solidBody) const = 0;
    virtual ColliderShapeKey ShapeKey() const;

private:
    friend class PhysicsSystem;
    PhysicsSystem* system_ = nullptr;
    PhysicsBodyRecord* record_ = nullptr;
    bool expects_rigidbody_ = false;
};

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider, Collider)
public:
    glm::vec3 size{1.0f};
    void SetSize(const glm::vec3& s);
    void Fields(FieldVisitor& v) override;
    ShapeDef Shape(const glm::vec3& scale, bool solidBody) const override;
    ColliderShapeKey ShapeKey() const override;
};

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider, Collider)
public:
    float radius = 0.5f;
    void SetRadius(float r);
    void Fields(FieldVisitor& v) override;
    ShapeDef Shape(const glm::vec3& scale, bool solidBody) const override;
    ColliderShapeKey ShapeKey() const override;
};

class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider, Collider)
public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis: 0 x, 1 y, 2 z
    void SetSize(float r, float h);  // radius and height
    void Fields(FieldVisitor& v) override;
    ShapeDef Shape(const glm::vec3& scale, bool solidBody) const override;
    ColliderShapeKey ShapeKey() const override;
};

// A triangle mesh: concave for static bodies (the road), its convex hull on a moving body or
// with `convex` set (pieces). The mesh is set from code (SetMesh) or named by `mesh`; an empty
// name means the mesh of the object's renderer. Names are resolved by the mesh source the
// program installs (SetMeshSource), since meshes belong to the render layer.
class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider, Collider)
public:
    AssetRef mesh;
    bool convex = false;

    using MeshSource = std::function<bool(const MeshCollider&, std::vector<glm::vec3>& vertices,
                                          std::vector<std::uint32_t>& indices)>;
    static void SetMeshSource(MeshSource source);
    static bool HasMeshSource();

    void Fields(FieldVisitor& v) override;
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);  // reaches the world at once
    ShapeDef Shape(const glm::vec3& scale, bool solidBody) const override;
    ColliderShapeKey ShapeKey() const override;

private:
    std::vector<glm::vec3> vertices_;
    std::vector<std::uint32_t> indices_;
    std::uint64_t revision_ = 0;
};

// A collision as one of its two bodies sees it.
struct Collision {
    GameObject* gameObject = nullptr;  // the other body's object: its Rigidbody's, else its collider's
    Transform* transform = nullptr;    // gameObject's transform
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other body's Rigidbody; null for a static body
    Collider* thisCollider = nullptr;  // ours
    glm::vec3 point{0.0f};             // world contact point
    glm::vec3 normal{0.0f};            // from the other body towards this one
    glm::vec3 impulse{0.0f};           // total impulse on this body over the step, N s
    glm::vec3 relativeVelocity{0.0f};  // the other's velocity minus ours at the point, before contact

    const std::string& tag() const;    // the other object's tag
    const std::string& name() const;   // and name
};

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;  // the Rigidbody's object, else the collider's
};

struct Physics {
    static constexpr std::uint32_t AllLayers = 0xffffffffu;
    static constexpr std::uint32_t DefaultRaycastLayers = ~(1u << 2);  // all but "Ignore Raycast"
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static inline SessionValue<bool> queriesHitTriggers{false};  // whether ray casts see trigger colliders

    // The closest collider along the ray in the running engine's physics world.
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                        std::uint32_t layerMask, RaycastHit* hit = nullptr);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = Infinity) {
        return Raycast(origin, direction, maxDistance, DefaultRaycastLayers);
    }
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit,
                        float maxDistance = Infinity, std::uint32_t layerMask = DefaultRaycastLayers) {
        return Raycast(origin, direction, maxDistance, layerMask, hit);
    }

    static glm::vec3 gravity();
    static void SetGravity(const glm::vec3& g);
    // The running world's collision matrix (starts from content/config/layers.json).
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
};

// Layer names and the collision matrix of content/config/layers.json:
//   {"layers": ["Default", "TransparentFX", ...], "ignore": [["Debris", "TrackTrigger"], ...]}
// The file is read on first use from the running engine's content folder; without it the
// built-in names (Default, TransparentFX, Ignore Raycast, Water, UI) stand and all layers collide.
struct LayerMask {
    static int NameToLayer(std::string_view name);  // -1 when no layer has that name
    static std::string LayerToName(int layer);      // empty when unnamed
    static std::uint32_t GetMask(std::initializer_list<std::string_view> names);
    static std::uint32_t GetMask(const std::vector<std::string>& names);
    static bool Collide(int a, int b);              // the file's matrix

    // Reads a layers file; false (logged) if it cannot be read or is malformed. Load replaces
    // what was known; Reset goes back to the built-in names with the file unread.
    static bool Load(const std::filesystem::path& file);
    static void Reset();
};

void RegisterPhysicsComponents(ComponentRegistry& registry);

}  // namespace engine
