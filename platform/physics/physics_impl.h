#pragma once
// Internals of PhysicsWorld, shared by its sources and by platform code built straight on Bullet
// (the vehicle). Game code uses physics_world.h only.
//
// Every Bullet collision object of the world stores its body's slot in its user index and, for
// the stand-alone objects that carry trigger colliders, the collider id in user index 2 (-1 on
// a body's own rigid body). Solid colliders live in the rigid body's shape: the collider's shape
// itself when it is alone and centred, otherwise a compound with one child per solid collider.

#include <array>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/triangle_mesh_store.h"

namespace engine {

inline btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

struct PhysicsCollider {
    ColliderId id = kNoCollider;
    ColliderDef def;
    std::unique_ptr<btCollisionShape> shape;  // a triangle mesh's holds its shared tree
    std::unique_ptr<btCollisionObject> trigger_object;  // while the collider is a trigger
    float min_half_extent = 0.0f;
    bool concave = false;
};

struct PhysicsBody {
    std::uint32_t generation = 0;
    bool alive = false;
    bool dying = false;  // destruction asked for while the world steps
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<PhysicsCollider>> colliders;
    std::vector<ColliderId> solid_children;  // collider of each child of the body's shape
    bool no_solid = false;                   // only triggers: the rigid body holds a stand-in shape
    ColliderId next_collider = 0;

    MotionType motion = MotionType::Dynamic;
    float mass = 1.0f;
    glm::vec3 com{0.0f};
    glm::vec3 scale{1.0f};
    float drag = 0.0f;
    float angular_drag = 0.05f;
    bool use_gravity = true;
    bool continuous = false;
    bool never_sleep = false;
    int layer = 0;
    std::uint64_t user_id = 0;
    void* user_pointer = nullptr;
    float ccd_threshold = 0.0f;

    // Continuous forces of the coming step.
    btVector3 force{0, 0, 0}, accel{0, 0, 0}, torque{0, 0, 0}, torque_accel{0, 0, 0};
    bool has_forces = false;
    // Kinematic motion of the coming step.
    bool kinematic_target = false;
    btTransform kin_from = btTransform::getIdentity();
    btTransform kin_to = btTransform::getIdentity();
    // State at the start of the current sub-step.
    btTransform prev = btTransform::getIdentity();
    btVector3 prev_v{0, 0, 0}, prev_w{0, 0, 0};

    bool mover = false;  // listed in the world's movers
    bool out_of_world = false;  // kept ready out of the world (SetInWorld)
    bool aside = false;         // the slot is one of the aside slots (BodyDef::aside)

    std::vector<BodyId> ignored;  // bodies this one never pairs with
    std::vector<btActionInterface*> actions;  // run at the start of each sub-step, gone with the body
};

// A pair seen in contact during a step (before merging) or kept from the last step.
struct ContactRecord {
    std::uint8_t kind = 0;  // 0 collision (slot_a < slot_b), 1 trigger (a is the trigger)
    std::uint32_t slot_a = 0, slot_b = 0;
    ColliderId key_collider = kNoCollider;  // the trigger collider
    std::uint32_t seq = 0;
    ColliderId collider_a = kNoCollider, collider_b = kNoCollider;
    btVector3 point{0, 0, 0}, normal{0, 0, 0}, relative_velocity{0, 0, 0};
    float impulse = 0.0f;
    float depth = 0.0f;  // smallest distance of the pair's points; negative when overlapping
    bool touching = false;
};

struct PendingContact {
    ContactEvent event;
    bool dropped = false;
};

class PhysicsPairFilter : public btOverlapFilterCallback {
public:
    explicit PhysicsPairFilter(const PhysicsWorld::Impl& impl) : impl_(impl) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

private:
    const PhysicsWorld::Impl& impl_;
};

// Bullet's pair cache with room for a busy level's pairs from the start, so pairs found in a
// frame never grow its array and hash table there. Bullet visits pairs in the order they were
// added whatever the table's size, so the simulation is the same.
class ReservedPairCache : public btHashedOverlappingPairCache {
public:
    static constexpr int kPairs = 4096;  // a power of two, as the table's masks need
    ReservedPairCache() {
        // Bullet grows its table only as pairs are added: add that many stand-in pairs once and
        // take them out again; the array and the table keep their size.
        std::vector<btBroadphaseProxy> proxies(kPairs + 1);
        for (int i = 0; i <= kPairs; ++i) {
            proxies[static_cast<std::size_t>(i)].m_uniqueId = i + 1;
            proxies[static_cast<std::size_t>(i)].m_collisionFilterGroup = -1;
            proxies[static_cast<std::size_t>(i)].m_collisionFilterMask = -1;
        }
        for (std::size_t i = 1; i <= kPairs; ++i) addOverlappingPair(&proxies[0], &proxies[i]);
        for (std::size_t i = 1; i <= kPairs; ++i) removeOverlappingPair(&proxies[0], &proxies[i], nullptr);
    }
};

// Bullet's dispatcher and solver with room for a busy level's contacts from the start: their
// arrays grow to the most a step has needed, so the first big smash of a level would grow them
// inside its frame.
class ReservedDispatcher : public btCollisionDispatcher {
public:
    explicit ReservedDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        m_manifoldsPtr.reserve(4096);
    }
};

class ReservedSolver : public btSequentialImpulseConstraintSolver {
public:
    ReservedSolver() {
        m_tmpSolverBodyPool.reserve(1024);
        m_tmpSolverContactConstraintPool.reserve(2048);
        m_tmpSolverContactFrictionConstraintPool.reserve(2048);
        m_orderTmpConstraintPool.reserve(2048);
        m_orderFrictionConstraintPool.reserve(2048);
    }
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    btDefaultCollisionConfiguration config;
    ReservedDispatcher dispatcher;
    ReservedPairCache pair_cache;
    btDbvtBroadphase broadphase;
    ReservedSolver solver;
    btDiscreteDynamicsWorld world;
    PhysicsPairFilter filter;
    btSphereShape stand_in_shape;
    std::shared_ptr<TriangleMeshStore> triangle_meshes = std::make_shared<TriangleMeshStore>();

    std::vector<PhysicsBody> bodies;  // slots
    // The bodies the sub-steps look at, by slot: every dynamic one, kinematic ones awake or
    // driven, and those with actions; intact pieces asleep cost nothing. Entries of destroyed
    // bodies (an older generation) are skipped and go at the end of the step.
    std::vector<BodyId> movers;
    std::vector<std::pair<int, btCollisionObject*>> bounds_order;  // scratch of the step's bounds update
    std::vector<std::uint32_t> free_slots;
    std::vector<std::uint32_t> free_aside_slots;  // of bodies made with BodyDef::aside
    std::vector<PhysicsCollider*> solids_scratch;  // of RebuildShape
    std::size_t alive_count = 0;
    std::array<std::uint32_t, kLayerCount> layer_masks{};
    btVector3 gravity{0.0f, -9.81f, 0.0f};
    float max_substep = 0.01f;
    bool stepping = false;
    std::vector<BodyId> deferred_destroy;

    std::vector<ContactRecord> records;   // this step, as found
    std::vector<ContactRecord> merged;    // this step, one per pair
    std::vector<ContactRecord> previous;  // pairs in contact after the last step, sorted
    std::vector<ContactRecord> next_previous;
    std::uint32_t record_seq = 0;
    std::vector<PendingContact> events;
    std::size_t next_event = 0;

    // Bodies.
    PhysicsBody* Get(BodyId id);
    const PhysicsBody* Get(BodyId id) const;
    BodyId IdOf(std::uint32_t slot) const { return BodyId{slot, bodies[slot].generation}; }
    btRigidBody* Rigid(BodyId id);
    bool SlotLive(int slot) const;  // alive and not about to be destroyed
    PhysicsBody* Mover(BodyId id);  // the body of a movers entry, or null (destroyed since)
    void AddMover(std::uint32_t slot);
    void PruneMovers();  // after a step: drops bodies gone, static, and kinematic ones asleep
    void Destroy(std::uint32_t slot);

    // Shapes.
    // A triangle mesh on a dynamic body is built as the hull of its vertices: concave shapes
    // do not collide with each other, so it would fall through a mesh road.
    void BuildColliderShape(PhysicsCollider& c, const PhysicsBody& b);
    void RebuildShape(std::uint32_t slot);
    void ApplyMotion(PhysicsBody& b);  // mass, flags, gravity and activation from the settings
    btTransform ColliderLocal(const PhysicsBody& b, const PhysicsCollider& c) const;
    btTransform UserPose(const PhysicsBody& b) const;  // the body frame (not the centre of mass)
    void SyncTriggers(PhysicsBody& b);
    void AddToWorld(std::uint32_t slot);
    void Enter(std::uint32_t slot);  // a body kept out of the world joins it, at rest
    void RefreshPairs(PhysicsBody& b);  // its pairs form again under the current filter
    void FormPairs(PhysicsBody& b);     // pairs of its rigid body the filter allows now are added
    void RemoveFromWorld(PhysicsBody& b);

    // Filtering.
    bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;
    ColliderId SolidCollider(const PhysicsBody& b, int child_index) const;

    // Stepping.
    void BeginSubstep(float h, float t);
    void EndSubstep();
    void Sweep(std::uint32_t slot);
    void CollectManifolds();
    void FinishContacts();
    btVector3 PrevPointVelocity(const PhysicsBody& b, const btVector3& p) const;
    void DropReports(std::uint32_t slot, ColliderId collider);  // kNoCollider: every report of the body

    // Queries.
    const btCollisionObject* RayCastObject(const RayQuery& q, RayHit& hit) const;

    // Actions tied to a body's life (the vehicle), run before each sub-step integrates.
    void AttachAction(BodyId id, btActionInterface* action);
    void DetachAction(BodyId id, btActionInterface* action);
};

}  // namespace engine
