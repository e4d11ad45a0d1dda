#pragma once
// The engine system that runs physics: one PhysicsWorld per scene (made on first use, dropped
// when the scene is unloaded), the bodies made from Rigidbody and Collider components, and each
// fixed step:
//
//   1. hand the scene's changes to the world: layers, colliders whose object moved to another
//      body or within theirs, and the poses of kinematic and static bodies (and of dynamic ones
//      moved from code); component settings reach the world through their setters. Only the
//      bodies whose Transform told of a change since (TransformWatcher) are looked at, and those
//      with colliders on child objects;
//   2. step the world by the fixed step;
//   3. write the poses of dynamic bodies to their Transforms;
//   4. deliver the step's contacts to the components (see physics_components.h).
//
// Frames and steps do not line up (60 frames, 50 steps a second), so after the frame's updates a
// dynamic root object is shown between its last two steps' poses, by how far the frame's time has
// run past the last step (LateTick, before LateUpdate: the camera follows what is drawn). Its
// Transform gets the stepped pose back at the end of the frame, so updates, steps and contacts
// never see the drawn one.
//
// Components reach the system through the running engine, so a scene with colliders but no
// physics system simply has no physics. Add the system before objects with physics components
// are created and keep it alive until the engine is gone (or remove it first).

#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_world.h"

namespace engine {

class PhysicsSystem;

// One body and the components it was made from (internal to the system and its components).
// It watches its owner's Transform, so the step's sync visits it only when that changed.
struct PhysicsBodyRecord final : TransformWatcher {
    struct Slot {
        Collider* collider = nullptr;
        ColliderId id = kNoCollider;
        const Transform* parent = nullptr;  // the collider object's parent when attached
        glm::mat4 relative{1.0f};           // collider object in the body's frame (child colliders)
        ColliderShapeKey key;
        bool trigger = false;
    };
    PhysicsSystem* system = nullptr;
    std::uint64_t seq = 0;                  // creation order: records are synced in it
    bool listed = false;                    // in the system's list of records to sync
    GameObject* owner = nullptr;            // the Rigidbody's object, or the static collider's
    Transform* xf = nullptr;                // the owner's transform (null once it is gone)
    const Transform* owner_parent = nullptr;  // its parent when the body was made (static bodies)
    int child_slots = 0;                    // colliders on objects below the owner
    Rigidbody* rigidbody = nullptr;
    BodyId id;
    MotionType motion = MotionType::Static;  // as the body was last given
    bool suspended = false;                 // the Rigidbody is off: no body in the world
    // The body is made but kept out of the world: its object is switched off (made so while
    // the level loaded, or switched off since). Switching it on puts the body in.
    bool parked = false;
    float friction = 0.0f, bounciness = 0.0f;  // the surface the body was made with
    // A static body's dynamic one for the Rigidbody its collider expects (a barrier's piece
    // knocked loose), made ahead out of the world and swapped with `id` when the Rigidbody is
    // added; the static body is then kept out of the world until the record's body is next
    // destroyed or made again. As the spare was made:
    BodyId spare;
    int spare_layer = 0;
    glm::vec3 spare_scale{1.0f};
    float spare_friction = 0.0f, spare_bounciness = 0.0f;
    std::vector<Slot> slots;
    glm::mat4 matrix{1.0f};                 // the owner's world matrix the body last agreed with
    glm::vec3 scale{1.0f};
    // Dynamic bodies: the pose read from the world after the last step (unchanged: asleep) and,
    // for a root owner, the local pose that left in its Transform (changed: moved from code).
    glm::vec3 body_position{0.0f};
    glm::quat body_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 written_position{0.0f};
    glm::quat written_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool root_written = false;              // the written pose above is the one to compare
    // Dynamic root objects: the pose before the last step, and whether the Transform shows a pose
    // between the two for this frame's drawing (drawn_position/rotation) until the frame ends.
    glm::vec3 step_from_position{0.0f};
    glm::quat step_from_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool drawn = false;
    glm::vec3 drawn_position{0.0f};
    glm::quat drawn_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    int layer = 0;

    Slot* Find(const Collider* c);
    Collider* ColliderFor(ColliderId id) const;
    bool IsStatic() const { return rigidbody == nullptr; }

    void TransformChanged(Transform& t) override;
    void TransformDestroyed(Transform& t) override;
};

class PhysicsSystem final : public EngineSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    static PhysicsSystem* Current();  // the running engine's, or null

    PhysicsWorld& world();                            // the scene's world, made on first use
    std::shared_ptr<PhysicsWorld> sharedWorld();      // for owners that must not outlive it (vehicles)
    bool hasWorld() const { return world_ != nullptr; }
    std::size_t bodyCount() const { return bodies_.size(); }

    void SceneStarting(Scene& scene) override;
    void SceneLoaded(Scene& scene) override;  // readies the level's frames (see the .cpp)
    void SceneUnloaded(Scene& scene) override;
    void FixedStep(float dt) override;
    void LateTick() override;  // shows dynamic root objects between their last two steps
    void EndFrame() override;  // puts the stepped poses back

    bool Raycast(const RayQuery& query, RaycastHit* hit);

    // Called by the components.
    void ColliderEnabled(Collider& c);
    void ColliderDisabled(Collider& c);
    void ColliderForgotten(Collider& c);  // a component freed while still in a body
    void SetTrigger(Collider& c, bool trigger);
    void RefreshCollider(Collider& c);  // its shape fields changed
    void RigidbodyEnabled(Rigidbody& rb);
    void RigidbodyDisabled(Rigidbody& rb);
    void RigidbodyRemoved(Rigidbody& rb);    // its colliders join the next body up, or go static
    void RigidbodyForgotten(Rigidbody& rb);  // a component freed while still in the world
    void Rebuild(PhysicsBodyRecord& r);
    void ListForSync(PhysicsBodyRecord& r);  // looked at in the next step's sync
    void SetRecordMotion(PhysicsBodyRecord& r, MotionType motion);  // as the body was given it
    // Bodies of switched-off objects kept out of the world, and put back in.
    void Park(PhysicsBodyRecord& r);
    void Unpark(PhysicsBodyRecord& r);
    void PrepareSpare(PhysicsBodyRecord& r);  // see Collider::ExpectRigidbody

private:
    enum class Delivery : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter };

    PhysicsBodyRecord* RecordOf(const GameObject* owner) const;
    PhysicsBodyRecord& MakeRecord(GameObject& owner, Rigidbody* rb);
    void RemoveRecord(PhysicsBodyRecord& r);
    void Build(PhysicsBodyRecord& r);
    void DestroyBody(PhysicsBodyRecord& r);
    void AddSlot(PhysicsBodyRecord& r, Collider& c);
    void RemoveSlot(PhysicsBodyRecord& r, Collider& c);
    void CountChildSlots(PhysicsBodyRecord& r);
    ColliderDef MakeColliderDef(const PhysicsBodyRecord& r, PhysicsBodyRecord::Slot& slot) const;
    ColliderDef MakeColliderDef(const PhysicsBodyRecord& r, PhysicsBodyRecord::Slot& slot, bool solidBody) const;
    void DropSpare(PhysicsBodyRecord& r);
    bool SpareFits(const PhysicsBodyRecord& r) const;
    bool SwapSpareIn(PhysicsBodyRecord& r);
    void AdoptColliders(PhysicsBodyRecord& r);
    void PrepareSwitchedOff(Scene& scene);
    bool Parkable(const PhysicsBodyRecord& r) const;
    bool MadeAsNow(const PhysicsBodyRecord& r) const;
    void ApplyLayerMatrix(PhysicsWorld& w);

    void SyncBeforeStep();
    void SyncRecord(PhysicsBodyRecord& r, std::vector<Collider*>& moved);
    void WriteBackAfterStep();
    void DispatchContacts();
    void DeliverSide(PhysicsBodyRecord& self, Collider& mine, PhysicsBodyRecord& other, Collider& theirs,
                     const ContactEvent& e, bool isA);
    void Deliver(GameObject* receiver, Delivery kind, Collider& other, const Collision* collision);
    void FreeRetired();

    std::shared_ptr<PhysicsWorld> world_;
    // Static meshes' collision trees, kept across scene loads: a reloaded level's road is the
    // same mesh, and its tree is not built again.
    std::shared_ptr<TriangleMeshStore> triangle_meshes_;
    std::vector<std::unique_ptr<PhysicsBodyRecord>> bodies_;  // creation order: deterministic
    std::unordered_map<const GameObject*, PhysicsBodyRecord*> by_owner_;
    std::vector<std::unique_ptr<PhysicsBodyRecord>> retired_;  // removed while contacts were delivered
    std::vector<std::tuple<const GameObject*, const Collider*, Delivery>> delivered_;  // this step
    std::vector<Collider*> moved_;
    std::vector<Collider*> found_;  // scratch of AdoptColliders and PrepareSwitchedOff
    // Records to sync before the next step (their Transforms changed, or their body is still to
    // be made), the list being synced, and the records with colliders on child objects (synced
    // every step: a child may move within its body without the owner moving).
    std::vector<PhysicsBodyRecord*> to_sync_;
    std::vector<PhysicsBodyRecord*> syncing_;
    std::vector<PhysicsBodyRecord*> with_children_;
    // Records of dynamic bodies, in creation order: the write-back and the drawn poses visit
    // these only; and the records LateTick showed between steps, put back at the end of the frame.
    std::vector<PhysicsBodyRecord*> dynamic_;
    std::vector<PhysicsBodyRecord*> drawn_;
    std::uint64_t next_seq_ = 0;
    bool dispatching_ = false;
};

}  // namespace engine
