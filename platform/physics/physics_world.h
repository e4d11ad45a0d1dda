#pragma once
// One rigid-body world per scene: bodies made of colliders, layers, forces, contacts and triggers
// reported after each step, ray casts.
//
// Bodies are referred to by BodyId, a {slot, generation} handle: a handle to a destroyed body is
// detected (IsAlive() is false, getters return neutral values, setters do nothing), never
// dereferenced. Each body carries a user id and a user pointer so the object layer can map
// contacts and ray hits back to its own objects.
//
// Units are metres, seconds and kilograms; the frame is x right, y up, z forward. The body's
// position is the origin of its colliders' frame; its centre of mass may sit elsewhere
// (BodyDef::center_of_mass).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct BodyId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0: no body
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(BodyId, BodyId) = default;
};

using ColliderId = std::uint32_t;  // unique within its body, in creation order from 0
inline constexpr ColliderId kNoCollider = 0xffffffffu;

inline constexpr int kLayerCount = 32;
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;

class TriangleMeshStore;  // platform/physics/triangle_mesh_store.h

enum class MotionType { Static, Kinematic, Dynamic };
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
enum class Space { World, Local };

enum class ShapeType { Box, Sphere, Capsule, ConvexHull, TriangleMesh };

struct ShapeDef {
    ShapeType type = ShapeType::Box;
    glm::vec3 half_extents{0.5f};        // Box
    float radius = 0.5f;                 // Sphere, Capsule
    float height = 2.0f;                 // Capsule: end to end, caps included
    int axis = 1;                        // Capsule: 0 x, 1 y, 2 z
    std::vector<glm::vec3> points;       // ConvexHull points, TriangleMesh vertices
    std::vector<std::uint32_t> indices;  // TriangleMesh: three per triangle

    static ShapeDef Box(const glm::vec3& half_extents);
    static ShapeDef Sphere(float radius);
    static ShapeDef Capsule(float radius, float height, int axis = 1);
    static ShapeDef Hull(std::vector<glm::vec3> points);
    // Concave; collides with convex shapes only, so meant for static ground and walls.
    static ShapeDef Mesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);
};

struct ColliderDef {
    ShapeDef shape;
    glm::vec3 position{0.0f};  // relative to the body
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool trigger = false;      // reports overlaps, takes no part in contacts
};

struct BodyDef {
    MotionType motion = MotionType::Dynamic;
    float mass = 1.0f;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 center_of_mass{0.0f};  // body-local
    float drag = 0.0f;               // linear damping per second: v /= 1 + drag * dt
    float angular_drag = 0.05f;
    bool use_gravity = true;
    bool continuous = false;  // sweep fast motion so thin walls and triggers are not skipped
    float friction = 0.5f;
    float restitution = 0.0f;
    int layer = 0;
    std::uint64_t user_id = 0;
    void* user_pointer = nullptr;
    std::vector<ColliderDef> colliders;  // ids 0, 1, ... in this order
    bool in_world = true;  // false: made ready but kept out of the world until SetInWorld
    // A body made ahead to be swapped in later (SwapIn): its slot comes from slots of its own, so
    // making and dropping it leave the slots, and so the contact order, of other bodies as
    // they would be without it.
    bool aside = false;
};

enum class ContactType { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };

// One new contact of the last step. Collisions are reported once per pair of bodies, triggers
// once per trigger collider and other body; for triggers, side a is the trigger.
struct ContactEvent {
    ContactType type = ContactType::CollisionEnter;
    BodyId body_a, body_b;
    std::uint64_t user_a = 0, user_b = 0;
    ColliderId collider_a = kNoCollider, collider_b = kNoCollider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};             // points from b towards a
    float impulse = 0.0f;               // total normal impulse of the step (collisions)
    glm::vec3 relative_velocity{0.0f};  // velocity of a minus velocity of b at the point, before contact
};

struct RayQuery {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // need not be normalised
    float max_distance = 1000.0f;
    std::uint32_t layer_mask = kAllLayers;
    bool hit_triggers = false;
    BodyId ignore{};  // a body the ray passes through (e.g. the caster's own)
};

struct RayHit {
    BodyId body;
    std::uint64_t user_id = 0;
    ColliderId collider = kNoCollider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    bool trigger = false;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // World settings.
    void SetGravity(const glm::vec3& g);           // default (0, -9.81, 0)
    glm::vec3 gravity() const;
    void SetMaxSubstep(float seconds);             // internal step length limit, default 1/100 s
    float SubstepFor(float dt) const;              // the sub-step length Step(dt) will use
    void SetLayerCollision(int a, int b, bool collide);  // both orders; default: all collide
    bool LayerCollision(int a, int b) const;
    std::uint32_t LayerMask(int layer) const;      // layers that collide with this one
    // Where static triangle meshes get their collision trees from now on; a world has a store
    // of its own until given one to share (null is ignored).
    void UseTriangleMeshStore(std::shared_ptr<TriangleMeshStore> store);

    // Advances the world by dt in equal sub-steps and collects the step's new contacts.
    void Step(float dt);
    // Tops up the physics library's memory pools (physics_allocator.h) after a level's bodies
    // are made, so the frames' smashes find free blocks without reaching the heap.
    static void KeepAllocatorHeadroom();

    // Bodies.
    BodyId CreateBody(const BodyDef& def);
    void DestroyBody(BodyId id);  // its pending contact reports are dropped
    bool IsAlive(BodyId id) const;
    std::size_t bodyCount() const;
    // A body out of the world keeps its shape, settings and pose but meets nothing, moves not,
    // is hit by no ray and reports nothing; its contacts end without a report as it leaves.
    // Coming back, it joins the world at rest, as a body just made would.
    void SetInWorld(BodyId id, bool in_world);
    // A body kept out of the world takes another's place in it: `arriving` gets `leaving`'s
    // slot and joins the world at rest, `leaving` is kept out of it. On return `leaving` names
    // the body now in the world and `arriving` the one taken out. False, and nothing changed,
    // while the world steps or when either is not as described.
    bool SwapIn(BodyId& leaving, BodyId& arriving);
    bool InWorld(BodyId id) const;

    std::uint64_t UserId(BodyId id) const;
    void SetUserId(BodyId id, std::uint64_t user_id);
    void* UserPointer(BodyId id) const;
    void SetUserPointer(BodyId id, void* p);

    MotionType Motion(BodyId id) const;
    void SetMotion(BodyId id, MotionType motion);
    bool IsKinematic(BodyId id) const { return Motion(id) == MotionType::Kinematic; }
    void SetKinematic(BodyId id, bool kinematic);  // kinematic <-> dynamic
    float Mass(BodyId id) const;
    void SetMass(BodyId id, float mass);
    int Layer(BodyId id) const;
    void SetLayer(BodyId id, int layer);

    // Pose. SetPose moves any body at once (a kinematic one without velocity); MoveKinematic
    // makes a kinematic body travel to the pose over the next step, pushing what it meets.
    glm::vec3 Position(BodyId id) const;
    glm::quat Rotation(BodyId id) const;
    void SetPose(BodyId id, const glm::vec3& position, const glm::quat& rotation);
    void SetPosition(BodyId id, const glm::vec3& position);
    void SetRotation(BodyId id, const glm::quat& rotation);
    void MoveKinematic(BodyId id, const glm::vec3& position, const glm::quat& rotation);
    glm::vec3 CenterOfMass(BodyId id) const;  // world space
    void SetScale(BodyId id, const glm::vec3& scale);  // scales every collider and its offset
    glm::vec3 Scale(BodyId id) const;

    // Motion.
    glm::vec3 Velocity(BodyId id) const;
    void SetVelocity(BodyId id, const glm::vec3& v);
    glm::vec3 AngularVelocity(BodyId id) const;  // radians per second
    void SetAngularVelocity(BodyId id, const glm::vec3& w);
    glm::vec3 PointVelocity(BodyId id, const glm::vec3& world_point) const;
    float Drag(BodyId id) const;
    void SetDrag(BodyId id, float drag);
    float AngularDrag(BodyId id) const;
    void SetAngularDrag(BodyId id, float drag);
    bool UseGravity(BodyId id) const;
    void SetUseGravity(BodyId id, bool use);
    bool Continuous(BodyId id) const;
    void SetContinuous(BodyId id, bool continuous);

    // Forces act on dynamic bodies only. Force and Acceleration act over the next step;
    // Impulse and VelocityChange change the velocity at once.
    void AddForce(BodyId id, const glm::vec3& f, ForceMode mode = ForceMode::Force, Space space = Space::World);
    void AddForceAtPosition(BodyId id, const glm::vec3& f, const glm::vec3& world_point,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(BodyId id, const glm::vec3& t, ForceMode mode = ForceMode::Force, Space space = Space::World);

    // Two bodies that never touch or report each other (a part breaking off its car).
    void SetIgnoreCollision(BodyId a, BodyId b, bool ignore = true);
    bool IgnoresCollision(BodyId a, BodyId b) const;

    // Colliders.
    ColliderId AddCollider(BodyId id, const ColliderDef& def);
    void RemoveCollider(BodyId id, ColliderId c);  // its pending contact reports are dropped
    bool HasCollider(BodyId id, ColliderId c) const;
    int colliderCount(BodyId id) const;
    bool IsTrigger(BodyId id, ColliderId c) const;
    void SetTrigger(BodyId id, ColliderId c, bool trigger);

    // Contacts of the last step, in the order found. Returns false when none is left. Reports
    // of a body destroyed (or a collider removed) after the step are skipped. The next Step
    // discards what was not taken.
    bool PollContact(ContactEvent& out);

    // Closest hit along the ray, or nothing.
    std::optional<RayHit> RayCast(const RayQuery& query) const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
