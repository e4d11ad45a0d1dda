// Bodies, colliders and their settings. Stepping and contacts are in physics_step.cpp.

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include "platform/core/log.h"
#include "platform/physics/physics_allocator.h"
#include "platform/physics/physics_impl.h"

namespace engine {

// Half extents, not full sizes: a crate 2 wide, 1 high and 1 deep is given as (1, 0.5, 0.5). The
// factories here only record the numbers; limits and scale are applied when BuildColliderShape
// makes the Bullet shape.
ShapeDef ShapeDef::Box(const glm::vec3& half_extents) {
    ShapeDef s;
    s.type = ShapeType::Box;
    s.half_extents = half_extents;
    return s;
}

ShapeDef ShapeDef::Sphere(float radius) {
    ShapeDef s;
    s.type = ShapeType::Sphere;
    s.radius = radius;
    return s;
}

// The height runs from tip to tip, both round caps included. Axis 0 lies along x and 2 along z;
// any other value gives an upright capsule along y.
ShapeDef ShapeDef::Capsule(float radius, float height, int axis) {
    ShapeDef s;
    s.type = ShapeType::Capsule;
    s.radius = radius;
    s.height = height;
    s.axis = axis;
    return s;
}

// Points are taken by value and moved in, so a caller can hand over a large list without a copy.
// An empty list is accepted here and dealt with when the shape is built.
ShapeDef ShapeDef::Hull(std::vector<glm::vec3> points) {
    ShapeDef s;
    s.type = ShapeType::ConvexHull;
    s.points = std::move(points);
    return s;
}

// Each run of three indices names one triangle's corners in the vertex list. The indices are used
// only while the body is static or kinematic; a dynamic body gets the hull of the vertices
// instead.
ShapeDef ShapeDef::Mesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices) {
    ShapeDef s;
    s.type = ShapeType::TriangleMesh;
    s.points = std::move(vertices);
    s.indices = std::move(indices);
    return s;
}

// ---------------------------------------------------------------------------------------------

bool PhysicsPairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // Bullet asks this when two bounding boxes begin to overlap, not on every step. A change to
    // anything PairAllowed reads therefore has no effect on existing pairs until they form again
    // (RefreshPairs, or out of the world and in).
    return impl_.PairAllowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                             static_cast<const btCollisionObject*>(p1->m_clientObject));
}

PhysicsWorld::Impl::Impl()
    : dispatcher(&config),
      broadphase(&pair_cache),
      world(&dispatcher, &broadphase, &solver, &config),
      filter(*this),
      stand_in_shape(0.05f) {
    // One contact distance for all sizes, so the sweep's stop short of a wall is always in reach.
    dispatcher.setDispatcherFlags(0);
    world.setGravity(gravity);
    // Set before any body exists, so no pair can form without being filtered.
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Our own sweep handles fast bodies (also against triggers); Bullet's only knows convex ones.
    world.getDispatchInfo().m_useContinuous = false;
    // Only moving things need new bounds each step; anything moved by hand is updated then.
    world.setForceUpdateAllAabbs(false);
    // Layers start with kAllLayers and lose bits through SetLayerCollision, which keeps the table
    // symmetric; PairAllowed counts on that and reads one side only.
    layer_masks.fill(kAllLayers);
    // The island finder's table keeps its size from here (it is reset to the object count each
    // step), so a level gaining bodies does not grow it in a frame.
    world.getSimulationIslandManager()->getUnionFind().allocate(2048);
    // The step's lists keep their capacity; room for a busy level up front.
    bodies.reserve(1024);
    movers.reserve(1024);
    bounds_order.reserve(1024);
    free_slots.reserve(1024);
    free_aside_slots.reserve(256);
    solids_scratch.reserve(64);
    records.reserve(1024);
    merged.reserve(1024);
    previous.reserve(1024);
    next_previous.reserve(1024);
    events.reserve(1024);
}

PhysicsWorld::Impl::~Impl() {
    // Bodies leave the Bullet world one by one while it still exists. Bullet keeps plain pointers
    // to the rigid bodies, trigger objects and shapes, so freeing those first would leave the
    // world pointing at dead memory.
    for (std::uint32_t slot = 0; slot < bodies.size(); ++slot) {
        if (bodies[slot].alive) Destroy(slot);
    }
}

PhysicsBody* PhysicsWorld::Impl::Get(BodyId id) {
    // Generation 0 is the null handle, as CreateBody never gives it out. A slot is used again
    // after its body dies, so the generation must match too: a handle to slot 5, generation 3
    // finds nothing once the slot holds generation 4. A body destroyed in mid-step is already gone
    // to callers of this, though its memory is still there.
    if (id.generation == 0 || id.index >= bodies.size()) return nullptr;
    PhysicsBody& b = bodies[id.index];
    return (b.alive && !b.dying && b.generation == id.generation) ? &b : nullptr;
}

const PhysicsBody* PhysicsWorld::Impl::Get(BodyId id) const {
    // Shares the one set of checks with the version above; the lookup itself changes nothing.
    return const_cast<Impl*>(this)->Get(id);
}

PhysicsBody* PhysicsWorld::Impl::Mover(BodyId id) {
    // Unlike Get, this still finds a body that is marked dying, and it does not check the index
    // range. Use it only with ids taken from the movers list, whose slots are known to exist.
    PhysicsBody& b = bodies[id.index];
    return (b.alive && b.generation == id.generation) ? &b : nullptr;
}

void PhysicsWorld::Impl::AddMover(std::uint32_t slot) {
    PhysicsBody& b = bodies[slot];
    // The flag keeps a body from being listed twice, so callers may add without checking first. A
    // body out of the world is left out and is added by Enter when it comes in.
    if (b.mover || !b.alive || b.out_of_world) return;
    b.mover = true;
    // Kept sorted by slot, so the movers' order does not depend on when each was woken. With slots
    // 2, 5 and 9 listed, slot 7 goes in before 9.
    const auto at = std::lower_bound(movers.begin(), movers.end(), slot,
                                     [](const BodyId& m, std::uint32_t s) { return m.index < s; });
    movers.insert(at, IdOf(slot));
}

void PhysicsWorld::Impl::PruneMovers() {
    // Movers are dropped here rather than at the moment they stop. Dynamic bodies stay even when
    // asleep, and so does any body with an action; a kinematic one stays while it has a target or
    // Bullet still holds it active.
    std::erase_if(movers, [this](const BodyId& id) {
        PhysicsBody* b = Mover(id);
        // The entry is for an earlier generation. The slot's mover flag must be left alone,
        // because the body now living there may have an entry of its own.
        if (!b) return true;
        const bool keep = b->out_of_world ? false : b->motion == MotionType::Dynamic || !b->actions.empty() ||
                          (b->motion == MotionType::Kinematic && (b->kinematic_target || b->rb->isActive()));
        if (!keep) b->mover = false;
        return !keep;
    });
}

btRigidBody* PhysicsWorld::Impl::Rigid(BodyId id) {
    PhysicsBody* b = Get(id);
    return b ? b->rb.get() : nullptr;
}

bool PhysicsWorld::Impl::SlotLive(int slot) const {
    // Takes the signed user index of a Bullet object, which can be negative, so the range is
    // checked before the cast. Dying bodies count as gone and form no new pairs.
    if (slot < 0 || static_cast<std::size_t>(slot) >= bodies.size()) return false;
    const PhysicsBody& b = bodies[static_cast<std::size_t>(slot)];
    return b.alive && !b.dying;
}

// ---------------------------------------------------------------------------------------------
// Shapes

namespace {

// Half the thinnest side of the shape's box in its own frame, which RebuildShape uses for the
// sweep threshold. A box with half extents (2, 0.1, 1) gives 0.1. The floor of 0.005 keeps a flat
// mesh from giving zero, which RebuildShape reads as "not set yet".
float MinHalfExtent(const btCollisionShape& shape) {
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * 0.5f;
    return std::max(0.005f, std::min({half.x(), half.y(), half.z()}));
}

// A body starting a new life (a change of motion) at rest, whatever Bullet derived for it while
// it was driven.
void AtRest(btRigidBody& rb) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    // Bullet derives a kinematic body's velocity from the gap between this pose and the world
    // pose. Left at an old value, it could turn a jump into speed.
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    rb.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
}

}  // namespace

// Makes the Bullet shape from the collider's definition, at the body's scale and for its present
// motion, so both must be set before the call. The old shape is freed at once: a caller whose body
// may still be using it must move it aside first, as SetMotion does.
void PhysicsWorld::Impl::BuildColliderShape(PhysicsCollider& c, const PhysicsBody& b) {
    const ShapeDef& s = c.def.shape;
    const glm::vec3 scale = b.scale;
    c.shape.reset();
    c.concave = false;
    ShapeType type = s.type;
    // Bullet's triangle meshes are meant for things that do not move by forces, so a dynamic body
    // collides with the convex hull of the mesh's points. Hollows are filled in, and the shape has
    // to be built again whenever the body becomes dynamic or stops being so.
    if (type == ShapeType::TriangleMesh && b.motion == MotionType::Dynamic) type = ShapeType::ConvexHull;
    switch (type) {
    case ShapeType::Box: {
        // Zero or negative sizes become a sliver of a millimetre rather than a degenerate shape;
        // the sphere and capsule radii below have the same floor.
        const glm::vec3 h = glm::max(s.half_extents, glm::vec3(0.001f));
        auto box = std::make_unique<btBoxShape>(ToBt(h));
        // The margin sits inside a box; keep it small against thin boxes.
        box->setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
        c.shape = std::move(box);
        break;
    }
    case ShapeType::Sphere:
        c.shape = std::make_unique<btSphereShape>(std::max(0.001f, s.radius));
        break;
    case ShapeType::Capsule: {
        const float r = std::max(0.001f, s.radius);
        // Bullet wants the length of the straight part without the caps. Radius 0.5 and height 2
        // leave 1; radius 0.5 and height 0.8 would leave -0.2, so it becomes 0 and the capsule is
        // a sphere.
        const float cylinder = std::max(0.0f, s.height - 2.0f * r);
        if (s.axis == 0) c.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
        else if (s.axis == 2) c.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
        else c.shape = std::make_unique<btCapsuleShape>(r, cylinder);
        break;
    }
    case ShapeType::ConvexHull: {
        if (s.points.empty()) {
            log::Warn("physics: convex hull without points, using a small sphere");
            c.shape = std::make_unique<btSphereShape>(0.01f);
            break;
        }
        auto hull = std::make_unique<btConvexHullShape>();
        // The false puts off the bounds update, which would otherwise run for every point;
        // recalcLocalAabb does it once at the end.
        for (const glm::vec3& p : s.points) hull->addPoint(ToBt(p), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);  // added outside the points
        c.shape = std::move(hull);
        break;
    }
    case ShapeType::TriangleMesh: {
        const std::size_t triangles = s.indices.size() / 3;
        if (triangles == 0 || s.points.empty()) {
            log::Warn("physics: triangle mesh without triangles, using a small sphere");
            c.shape = std::make_unique<btSphereShape>(0.01f);
            break;
        }
        c.shape = triangle_meshes->MakeShape(s.points, s.indices, scale);
        c.concave = true;
        break;
    }
    }
    if (scale != glm::vec3(1.0f)) c.shape->setLocalScaling(ToBt(scale));
    // Measured after scaling, so the threshold fits the size the body really has in the world.
    c.min_half_extent = MinHalfExtent(*c.shape);
}

btTransform PhysicsWorld::Impl::ColliderLocal(const PhysicsBody& b, const PhysicsCollider& c) const {
    // The collider's place relative to the body's own origin, not its centre of mass. The offset
    // stretches with the body while the rotation does not: an offset of (0, 1, 0) on a body scaled
    // (1, 2, 1) ends at (0, 2, 0).
    return btTransform(ToBt(c.def.rotation), ToBt(c.def.position * b.scale));
}

btTransform PhysicsWorld::Impl::UserPose(const PhysicsBody& b) const {
    // Bullet puts a body's origin at its centre of mass, while callers think in terms of the
    // object's origin. With the centre at (0, 0.5, 0) and the object unrotated at height 10,
    // Bullet holds 10.5 and this gives back 10. The centre of mass is used as given, not
    // multiplied by the scale.
    return b.rb->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-b.com));
}

void PhysicsWorld::Impl::SyncTriggers(PhysicsBody& b) {
    // Moves the trigger objects only. Their broadphase bounds stay as they were, so a caller with
    // the body in the world must update those as well, as SetPose does.
    const btTransform pose = UserPose(b);
    for (auto& c : b.colliders) {
        if (c->trigger_object) c->trigger_object->setWorldTransform(pose * ColliderLocal(b, *c));
    }
}

void PhysicsWorld::Impl::RemoveFromWorld(PhysicsBody& b) {
    // Each object is checked for being in the world first, so this can be called on a body that is
    // already out or only partly in. It does not touch out_of_world or the movers list; those are
    // the caller's to keep.
    if (b.rb && b.rb->isInWorld()) world.removeRigidBody(b.rb.get());
    for (auto& c : b.colliders) {
        if (c->trigger_object && c->trigger_object->getBroadphaseHandle()) {
            world.removeCollisionObject(c->trigger_object.get());
        }
    }
}

void PhysicsWorld::Impl::AddToWorld(std::uint32_t slot) {
    // Expects the body to be out of Bullet's world. Since ApplyMotion runs here, coming in wakes a
    // dynamic body and puts a kinematic one to sleep.
    PhysicsBody& b = bodies[slot];
    ApplyMotion(b);  // the flags decide which of the world's lists the body joins
    world.addRigidBody(b.rb.get(), 1, -1);  // the pair filter decides, not groups
    for (auto& c : b.colliders) {
        if (!c->trigger_object) continue;
        world.addCollisionObject(c->trigger_object.get(), 1, -1);
    }
}

// Brings the Bullet body in line with motion, mass, gravity use and the presence of solid
// colliders. It can be repeated freely, but each call resets the sleep state: dynamic bodies wake
// up and kinematic ones go to sleep. Velocities are left alone, which is why a change of motion
// calls AtRest as well.
void PhysicsWorld::Impl::ApplyMotion(PhysicsBody& b) {
    btRigidBody& rb = *b.rb;
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b.no_solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Without this flag Bullet would give the world's gravity to the body when it is added or when
    // world gravity changes, overriding use_gravity.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // setMassProps touches the static flag, so the flags are set after it.
    switch (b.motion) {
    case MotionType::Static:
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        rb.setGravity(btVector3(0, 0, 0));
        break;
    case MotionType::Kinematic:
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setGravity(btVector3(0, 0, 0));
        // Asleep until driven (MoveKinematic, SetPose wake it; Bullet lets it sleep again after
        // standing still): an intact piece costs no bounds update or saved state in the sub-steps,
        // and bodies awake around it still collide with it.
        rb.forceActivationState(ISLAND_SLEEPING);
        rb.setDeactivationTime(0.0f);
        break;
    case MotionType::Dynamic: {
        btVector3 inertia(0, 0, 0);
        const btCollisionShape* shape = rb.getCollisionShape();
        bool concave = false;
        for (auto& c : b.colliders) concave = concave || (!c->def.trigger && c->concave);
        if (b.no_solid || concave) {
            // Box inertia from the bounds (a concave shape has none of its own).
            btVector3 lo, hi;
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            // The usual formula for a solid box, with full sizes. A mass of 12 and a size of (2,
            // 1, 1) make m equal to 1 and the inertia (2, 5, 5): easiest to turn about the long
            // axis.
            const btVector3 size = hi - lo;
            const float m = b.mass / 12.0f;
            inertia.setValue(m * (size.y() * size.y() + size.z() * size.z()),
                             m * (size.x() * size.x() + size.z() * size.z()),
                             m * (size.x() * size.x() + size.y() * size.y()));
        } else {
            shape->calculateLocalInertia(b.mass, inertia);
        }
        rb.setMassProps(b.mass, inertia);
        rb.setCollisionFlags(flags);
        // Must come after setMassProps, because Bullet stores gravity as a force worked out from
        // the mass and skips that for a body without any.
        rb.setGravity(b.use_gravity ? gravity : btVector3(0, 0, 0));
        // Forced, because the plain setter refuses to leave DISABLE_DEACTIVATION, so a body could
        // not be allowed to sleep again.
        rb.forceActivationState(b.never_sleep ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        rb.setDeactivationTime(0.0f);
        break;
    }
    }
    // The inertia in world axes is derived from the local one and the rotation; until this is
    // done, torques would act with the old mass.
    rb.updateInertiaTensor();
}

// Needed after any change to the colliders, their trigger flags or the scale. It takes the body
// out of the world, chooses its solid shape, makes or drops the trigger objects and puts it back,
// so pairs form anew and a dynamic body wakes. A body that was out stays out.
void PhysicsWorld::Impl::RebuildShape(std::uint32_t slot) {
    PhysicsBody& b = bodies[slot];
    const bool in_world = b.rb->isInWorld();
    if (in_world) RemoveFromWorld(b);

    // The rigid body still points at this compound until setCollisionShape below, so it is kept
    // until the end of the function.
    std::unique_ptr<btCompoundShape> old_compound = std::move(b.compound);
    b.solid_children.clear();
    // Shared by all bodies to save an allocation, so nothing called while it is in use may rebuild
    // another body.
    std::vector<PhysicsCollider*>& solids = solids_scratch;
    solids.clear();
    for (auto& c : b.colliders) {
        if (!c->def.trigger) solids.push_back(c.get());
    }
    // Known before ApplyMotion and PairAllowed need it: such a body gets no contact response, box
    // inertia and no solid pairs.
    b.no_solid = solids.empty();
    const btTransform com_shift(btQuaternion::getIdentity(), ToBt(-b.com));
    // Bullet requires a shape even for a body that has only triggers or no colliders, so those
    // share this small one; PairAllowed keeps it from touching anything.
    btCollisionShape* shape = &stand_in_shape;
    b.ccd_threshold = 0.0f;
    // One collider sitting exactly on the body's origin can be used directly, which saves a
    // compound. A centre of mass away from the origin rules this out, since the shape then has to
    // be shifted against Bullet's origin.
    if (solids.size() == 1 && b.com == glm::vec3(0.0f) && solids[0]->def.position == glm::vec3(0.0f) &&
        solids[0]->def.rotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
        shape = solids[0]->shape.get();
        b.solid_children.push_back(solids[0]->id);
    } else if (!solids.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
        for (PhysicsCollider* c : solids) {
            // Children are placed relative to the centre of mass. With a centre at (0, 0.5, 0), a
            // collider at (0, 1, 0) becomes a child at (0, 0.5, 0).
            b.compound->addChildShape(com_shift * ColliderLocal(b, *c), c->shape.get());
            // Pushed in the same order as the children, so that a child index from a contact finds
            // its collider in SolidCollider.
            b.solid_children.push_back(c->id);
        }
        shape = b.compound.get();
    }
    for (PhysicsCollider* c : solids) {
        // Zero stands for "none so far", and the thinnest solid collider wins: 0.5 and 0.1 give
        // 0.1. Triggers do not count, and a body without solids keeps 0.
        b.ccd_threshold = b.ccd_threshold == 0.0f ? c->min_half_extent : std::min(b.ccd_threshold, c->min_half_extent);
    }
    b.rb->setCollisionShape(shape);

    // Trigger colliders are stand-alone objects that follow the body.
    for (auto& c : b.colliders) {
        if (!c->def.trigger) {
            // The body is out of the world by now if it was in, so the object can be freed without
            // Bullet still listing it.
            c->trigger_object.reset();
            continue;
        }
        if (!c->trigger_object) {
            c->trigger_object = std::make_unique<btCollisionObject>();
            // Static and without response: it is moved by hand to follow the body and reports
            // overlaps without pushing anything.
            c->trigger_object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            c->trigger_object->forceActivationState(DISABLE_DEACTIVATION);
            // The slot leads back to the body and the collider id tells which trigger it is. The
            // rigid body carries -1 in the second index, and that is how PairAllowed tells solids
            // from triggers.
            c->trigger_object->setUserIndex(static_cast<int>(slot));
            c->trigger_object->setUserIndex2(static_cast<int>(c->id));
        }
        c->trigger_object->setCollisionShape(c->shape.get());
    }
    SyncTriggers(b);
    ApplyMotion(b);
    if (in_world) AddToWorld(slot);
    old_compound.reset();
}

// ---------------------------------------------------------------------------------------------
// Filtering

bool PhysicsWorld::Impl::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    const int sa = a->getUserIndex();
    const int sb = b->getUserIndex();
    // The same slot on both sides is a body meeting its own trigger, or two of its triggers
    // meeting.
    if (sa == sb || !SlotLive(sa) || !SlotLive(sb)) return false;
    const PhysicsBody& ba = bodies[static_cast<std::size_t>(sa)];
    const PhysicsBody& bb = bodies[static_cast<std::size_t>(sb)];
    if ((layer_masks[static_cast<std::size_t>(ba.layer)] & (1u << bb.layer)) == 0) return false;
    const bool trigger_a = a->getUserIndex2() >= 0;
    const bool trigger_b = b->getUserIndex2() >= 0;
    // A body whose colliders are all triggers takes part through its trigger objects only, not
    // through its rigid body.
    if ((!trigger_a && ba.no_solid) || (!trigger_b && bb.no_solid)) return false;
    // One list is enough, because SetIgnoreCollision enters the pair on both bodies.
    if (!ba.ignored.empty() && std::find(ba.ignored.begin(), ba.ignored.end(), IdOf(static_cast<std::uint32_t>(sb))) != ba.ignored.end()) {
        return false;
    }
    // Two solids need a dynamic one among them, since no push could move either otherwise: a
    // kinematic door passes through a static wall without a contact.
    if (!trigger_a && !trigger_b) return ba.motion == MotionType::Dynamic || bb.motion == MotionType::Dynamic;
    // With a trigger involved it is enough that one body can move, so a kinematic body is noticed
    // by a static trigger, while two static ones are not.
    return ba.motion != MotionType::Static || bb.motion != MotionType::Static;
}

ColliderId PhysicsWorld::Impl::SolidCollider(const PhysicsBody& b, int child_index) const {
    // A body using its single shape directly has no children, so whatever index the contact
    // carries (a mesh may give a triangle's), the answer is the only solid. A body without solids
    // gives kNoCollider.
    if (b.solid_children.empty()) return kNoCollider;
    if (!b.compound || child_index < 0 || static_cast<std::size_t>(child_index) >= b.solid_children.size()) {
        return b.solid_children.front();
    }
    return b.solid_children[static_cast<std::size_t>(child_index)];
}

// ---------------------------------------------------------------------------------------------
// Life

void PhysicsWorld::Impl::RefreshPairs(PhysicsBody& b) {
    // Bullet drops the object's broadphase entry and makes a new one, so all its pairs go through
    // the filter again while velocity and sleep state stay as they are. Objects out of the world
    // are skipped; they are filtered when they come in.
    if (b.rb->getBroadphaseHandle()) world.refreshBroadphaseProxy(b.rb.get());
    for (auto& c : b.colliders) {
        if (c->trigger_object && c->trigger_object->getBroadphaseHandle()) world.refreshBroadphaseProxy(c->trigger_object.get());
    }
}

void PhysicsWorld::Impl::FormPairs(PhysicsBody& b) {
    // Meant for a body that stays in the world while its motion changes. Pairs refused earlier are
    // not offered again until the boxes part and meet, so everything its box overlaps is offered
    // here once more.
    auto* proxy = static_cast<btDbvtProxy*>(b.rb->getBroadphaseHandle());
    if (!proxy) return;
    // What the broadphase does for a body it takes in: every proxy whose box meets this one's.
    struct Finder : btDbvt::ICollide {
        btDbvtProxy* self = nullptr;
        btOverlappingPairCache* cache = nullptr;
        void Process(const btDbvtNode* n) override {
            auto* other = static_cast<btDbvtProxy*>(n->data);
            // The cache runs the pair filter itself, so the body's new motion must be set before
            // this.
            if (other != self) cache->addOverlappingPair(self, other);
        }
    } finder;
    finder.self = proxy;
    finder.cache = &pair_cache;
    const btDbvtVolume box = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    // The broadphase keeps moving and resting proxies in separate trees; both are searched, or the
    // ground under a piece could be missed.
    for (btDbvt& set : broadphase.m_sets) set.collideTV(set.m_root, box, finder);
}

void PhysicsWorld::Impl::Destroy(std::uint32_t slot) {
    PhysicsBody& b = bodies[slot];
    // Frees the body at once, so it must not run during a step; DestroyBody puts it off then.
    // Reports still waiting are dropped first, while the slot still belongs to this body.
    DropReports(slot, kNoCollider);
    const BodyId id = IdOf(slot);
    // Ignored pairs are held on both sides, so the partner's entry has to go too, or its list
    // would gather dead ids.
    for (BodyId other : b.ignored) {
        if (PhysicsBody* o = Get(other)) std::erase(o->ignored, id);
    }
    b.ignored.clear();
    b.actions.clear();
    RemoveFromWorld(b);
    b.rb.reset();
    b.compound.reset();
    b.colliders.clear();
    b.solid_children.clear();
    // The generation stays as it is until CreateBody takes the slot again; until then the cleared
    // alive flag is what makes old handles fail.
    b.alive = false;
    b.dying = false;
    (b.aside ? free_aside_slots : free_slots).push_back(slot);
    --alive_count;
}

void PhysicsWorld::Impl::AttachAction(BodyId id, btActionInterface* action) {
    PhysicsBody* b = Get(id);
    if (!b) return;
    // The action is not owned here: the pointer is dropped, not freed, when the body goes or is
    // swapped out. Detach it before freeing it while the body lives. Even a static body is listed
    // as a mover while it has one.
    b->actions.push_back(action);
    AddMover(id.index);
}

void PhysicsWorld::Impl::DetachAction(BodyId id, btActionInterface* action) {
    PhysicsBody* b = Get(id);
    if (!b) return;
    auto it = std::find(b->actions.begin(), b->actions.end(), action);
    if (it == b->actions.end()) return;
    // The body stays among the movers for now; PruneMovers drops it if nothing else keeps it
    // there.
    b->actions.erase(it);
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

namespace {
// Runs before the world's members are made, so all their memory comes from the pools.
std::unique_ptr<PhysicsWorld::Impl> MakeImpl() {
    PhysicsAllocator::Install();
    PhysicsAllocator::KeepHeadroom();
    return std::make_unique<PhysicsWorld::Impl>();
}
}  // namespace

PhysicsWorld::PhysicsWorld() : impl_(MakeImpl()) {}

void PhysicsWorld::KeepAllocatorHeadroom() { PhysicsAllocator::KeepHeadroom(); }
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    impl_->gravity = ToBt(g);
    impl_->world.setGravity(impl_->gravity);
    // ApplyMotion switches off Bullet's own handing out of gravity, so each body that uses it gets
    // the new value here, those waiting out of the world included.
    for (PhysicsBody& b : impl_->bodies) {
        if (b.alive && b.motion == MotionType::Dynamic && b.use_gravity) b.rb->setGravity(impl_->gravity);
    }
}

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->gravity); }

// The floor keeps SubstepFor from dividing by zero or cutting a step into an enormous number of
// parts.
void PhysicsWorld::SetMaxSubstep(float seconds) { impl_->max_substep = std::max(1e-4f, seconds); }

float PhysicsWorld::SubstepFor(float dt) const {
    if (dt <= 0.0f) return 0.0f;
    // The smallest number of equal parts that are no longer than the limit: 0.02 with a limit of
    // 0.015 gives 2 parts of 0.01. The small amount taken off absorbs rounding, so 0.02 over 0.005
    // gives 4 parts even if the division lands a hair above 4.
    const int n = std::max(1, static_cast<int>(std::ceil(dt / impl_->max_substep - 1e-4f)));
    return dt / static_cast<float>(n);
}

void PhysicsWorld::UseTriangleMeshStore(std::shared_ptr<TriangleMeshStore> store) {
    // Affects only shapes built from now on, so set the store before making bodies with meshes. A
    // null store is ignored and the present one stays.
    if (store) impl_->triangle_meshes = std::move(store);
}

// Sets the bit on both sides: switching off 2 against 5 clears bit 5 in layer 2's mask and bit 2
// in layer 5's. Both numbers may be the same layer. Numbers out of range change nothing.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return;
    auto& masks = impl_->layer_masks;
    const std::uint32_t before_a = masks[static_cast<std::size_t>(a)];
    const std::uint32_t before_b = masks[static_cast<std::size_t>(b)];
    if (collide) {
        masks[static_cast<std::size_t>(a)] |= 1u << b;
        masks[static_cast<std::size_t>(b)] |= 1u << a;
    } else {
        masks[static_cast<std::size_t>(a)] &= ~(1u << b);
        masks[static_cast<std::size_t>(b)] &= ~(1u << a);
    }
    // Making all pairs again is costly, so a call that changes nothing stops here.
    if (before_a == masks[static_cast<std::size_t>(a)] && before_b == masks[static_cast<std::size_t>(b)]) return;
    // Pairs are filtered when they form: let every pair form again under the new matrix.
    for (PhysicsBody& body : impl_->bodies) {
        if (body.alive) impl_->RefreshPairs(body);
    }
}

bool PhysicsWorld::LayerCollision(int a, int b) const {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return false;
    return (impl_->layer_masks[static_cast<std::size_t>(a)] & (1u << b)) != 0;
}

std::uint32_t PhysicsWorld::LayerMask(int layer) const {
    if (layer < 0 || layer >= kLayerCount) return 0;
    return impl_->layer_masks[static_cast<std::size_t>(layer)];
}

BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
    Impl& w = *impl_;
    std::uint32_t slot;
    // Bodies made aside reuse only slots freed by others of their kind, so making or dropping one
    // does not alter which freed slot an ordinary body gets.
    std::vector<std::uint32_t>& free = def.aside ? w.free_aside_slots : w.free_slots;
    if (!free.empty()) {
        slot = free.back();
        free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.emplace_back();
    }
    PhysicsBody& b = w.bodies[slot];
    // Everything from the slot's last body is wiped except the generation, which moves on so that
    // old handles fail. When the counter wraps it skips 0, the null handle.
    b = PhysicsBody{.generation = b.generation + 1 == 0 ? 1 : b.generation + 1};
    b.aside = def.aside;
    b.alive = true;
    b.motion = def.motion;
    // A mass of zero would make the body static to Bullet, so missing or negative masses become 1.
    b.mass = def.mass > 0.0f ? def.mass : 1.0f;
    b.com = def.center_of_mass;
    b.drag = std::max(0.0f, def.drag);
    b.angular_drag = std::max(0.0f, def.angular_drag);
    b.use_gravity = def.use_gravity;
    b.continuous = def.continuous;
    // The layer is used as an array index and a shift count without further checks, so it is
    // brought into range here.
    b.layer = std::clamp(def.layer, 0, kLayerCount - 1);
    b.user_id = def.user_id;
    b.user_pointer = def.user_pointer;

    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, &w.stand_in_shape);
    info.m_friction = def.friction;
    info.m_restitution = def.restitution;
    info.m_linearDamping = 0.0f;  // drag is ours, in the form the game's content expects
    info.m_angularDamping = 0.0f;
    const btTransform user_pose(ToBt(glm::normalize(def.rotation)), ToBt(def.position));
    // Moved from the object's origin to the centre of mass, where Bullet keeps it; UserPose is the
    // way back.
    info.m_startWorldTransform = user_pose * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserIndex(static_cast<int>(slot));
    // Marks the rigid body as the solid side; collider ids, which trigger objects carry here, are
    // not negative.
    b.rb->setUserIndex2(-1);
    b.prev = b.rb->getWorldTransform();

    // A trigger turned solid later joins the body's shape: room for it now, not in that frame.
    if (std::any_of(def.colliders.begin(), def.colliders.end(), [](const ColliderDef& cd) { return cd.trigger; })) {
        b.solid_children.reserve(def.colliders.size());
    }
    for (const ColliderDef& cd : def.colliders) {
        auto c = std::make_unique<PhysicsCollider>();
        c->id = b.next_collider++;
        c->def = cd;
        // Reads the body's motion, which is why that is set above: a mesh on a dynamic body must
        // become a hull.
        w.BuildColliderShape(*c, b);
        b.colliders.push_back(std::move(c));
    }
    w.RebuildShape(slot);
    if (def.in_world) {
        w.AddToWorld(slot);
        if (b.motion != MotionType::Static) w.AddMover(slot);
    } else {
        // Made ready in full but not added; SetInWorld or SwapIn brings it in later.
        w.ApplyMotion(b);
        b.out_of_world = true;
    }
    ++w.alive_count;
    return w.IdOf(slot);
}

void PhysicsWorld::DestroyBody(BodyId id) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return;
    // Bullet is in the middle of its lists during a step, so the body is only marked. Its id stops
    // working at once for callers, and the real removal waits in deferred_destroy.
    if (w.stepping) {
        b->dying = true;
        w.DropReports(id.index, kNoCollider);
        w.deferred_destroy.push_back(id);
        return;
    }
    w.Destroy(id.index);
}

bool PhysicsWorld::IsAlive(BodyId id) const { return impl_->Get(id) != nullptr; }

void PhysicsWorld::SetInWorld(BodyId id, bool in_world) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    // Asking for the state the body is already in does nothing, so it loses neither its speed nor
    // its contacts.
    if (!b || b->out_of_world == !in_world) return;
    if (!in_world) {
        // Its pairs end with it, unreported, as a destroyed body's do.
        w.DropReports(id.index, kNoCollider);
        std::erase_if(w.previous, [&](const ContactRecord& r) { return r.slot_a == id.index || r.slot_b == id.index; });
        w.RemoveFromWorld(*b);
        b->out_of_world = true;
        if (b->mover) {
            b->mover = false;
            std::erase(w.movers, id);
        }
        return;
    }
    w.Enter(id.index);
}

void PhysicsWorld::Impl::Enter(std::uint32_t slot) {
    PhysicsBody& b = bodies[slot];
    // Cleared before AddMover, which refuses bodies that are out of the world.
    b.out_of_world = false;
    // The body comes in at rest where it stands: a pending kinematic target is dropped rather than
    // jumped to, and forces gathered while it was out do not burst out in the first step.
    b.kinematic_target = false;
    b.force = b.accel = b.torque = b.torque_accel = btVector3(0, 0, 0);
    b.has_forces = false;
    AtRest(*b.rb);
    b.prev = b.rb->getWorldTransform();
    b.prev_v = b.prev_w = btVector3(0, 0, 0);
    SyncTriggers(b);
    AddToWorld(slot);
    if (b.motion != MotionType::Static) AddMover(slot);
}

// The leaving body goes as a destroyed one does (its reports dropped, its ignore lists ended,
// out of the world) but is kept; the arriving one takes over its slot with the next generation,
// as a body made at this moment would, so contacts keep their order, and joins the world.
bool PhysicsWorld::SwapIn(BodyId& leaving, BodyId& arriving) {
    Impl& w = *impl_;
    PhysicsBody* out = w.Get(leaving);
    PhysicsBody* in = w.Get(arriving);
    // Nothing has been changed yet, so on false both handles are still good and the caller can
    // take another way, such as making the body anew.
    if (!out || !in || out == in || w.stepping || out->dying || in->dying || out->out_of_world || !in->out_of_world) {
        return false;
    }
    const std::uint32_t s = leaving.index, p = arriving.index;
    w.DropReports(s, kNoCollider);
    for (BodyId other : out->ignored) {
        if (PhysicsBody* o = w.Get(other)) std::erase(o->ignored, leaving);
    }
    out->ignored.clear();
    out->actions.clear();
    w.RemoveFromWorld(*out);
    out->out_of_world = true;
    out->mover = false;  // its movers entry, of the old generation, is skipped and pruned
    const auto next = [](std::uint32_t g) { return g + 1 == 0 ? 1u : g + 1; };
    // Read before the swap, as each slot must go on from its own count. Both move on, so every
    // copy of either old handle stops working.
    const std::uint32_t gs = next(w.bodies[s].generation), gp = next(w.bodies[p].generation);
    std::swap(w.bodies[s], w.bodies[p]);
    std::swap(w.bodies[s].aside, w.bodies[p].aside);  // a property of the slot, not the body
    w.bodies[s].generation = gs;
    w.bodies[p].generation = gp;
    // The Bullet objects carry their slot number and have just changed places; contacts and the
    // filter would otherwise find the wrong body.
    for (std::uint32_t slot : {s, p}) {
        PhysicsBody& b = w.bodies[slot];
        b.rb->setUserIndex(static_cast<int>(slot));
        for (auto& c : b.colliders) {
            if (c->trigger_object) c->trigger_object->setUserIndex(static_cast<int>(slot));
        }
    }
    w.Enter(s);
    // The handles keep their slots: if the two were slot 5, generation 3 and slot 90, generation
    // 1, they are now 5, generation 4 and 90, generation 2. The first names the body now in the
    // world and the second the one taken out, so a second call with the same variables swaps them
    // back.
    leaving = w.IdOf(s);
    arriving = w.IdOf(p);
    return true;
}

bool PhysicsWorld::InWorld(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b && !b->out_of_world;
}
std::size_t PhysicsWorld::bodyCount() const { return impl_->alive_count; }

std::uint64_t PhysicsWorld::UserId(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->user_id : 0;
}

void PhysicsWorld::SetUserId(BodyId id, std::uint64_t user_id) {
    if (PhysicsBody* b = impl_->Get(id)) b->user_id = user_id;
}

void* PhysicsWorld::UserPointer(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->user_pointer : nullptr;
}

void PhysicsWorld::SetUserPointer(BodyId id, void* p) {
    if (PhysicsBody* b = impl_->Get(id)) b->user_pointer = p;
}

MotionType PhysicsWorld::Motion(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->motion : MotionType::Static;
}

// Changes how the body moves while its handle, pose and colliders stay. The body ends up at rest:
// any speed it had is lost, so a caller that wants it moving sets the velocity afterwards.
void PhysicsWorld::SetMotion(BodyId id, MotionType motion) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b || b->motion == motion) return;
    // Position already reports the target while one is pending, so the body is put there;
    // otherwise it would seem to jump back as it changes.
    if (b->kinematic_target) {
        b->rb->setWorldTransform(b->kin_to);
        b->kinematic_target = false;
    }
    if (b->out_of_world) {
        const bool was_dynamic = b->motion == MotionType::Dynamic;
        b->motion = motion;
        // Only a change to or from dynamic alters mesh shapes; between static and kinematic they
        // stay as they are.
        if (was_dynamic != (motion == MotionType::Dynamic)) {
            bool mesh = false;
            for (auto& c : b->colliders) {
                if (c->def.shape.type != ShapeType::TriangleMesh) continue;
                w.BuildColliderShape(*c, *b);
                mesh = true;
            }
            if (mesh) w.RebuildShape(id.index);
        }
        AtRest(*b->rb);
        w.ApplyMotion(*b);
        return;
    }
    // An intact piece breaking off (kinematic to dynamic) stays in the world: its broadphase
    // entry, tree node and pairs are kept, so the smash's frame frees and allocates none of
    // them again; the pairs the filter refused while it was kinematic (the road, the pieces
    // beside it) form now, as they would for a body just added. Mesh colliders change form,
    // so those bodies go out and in again below.
    const bool hasMesh = std::any_of(b->colliders.begin(), b->colliders.end(),
                                     [](const auto& c) { return c->def.shape.type == ShapeType::TriangleMesh; });
    if (b->motion == MotionType::Kinematic && motion == MotionType::Dynamic && b->rb->isInWorld() && !hasMesh) {
        b->motion = motion;
        AtRest(*b->rb);
        w.ApplyMotion(*b);
        w.FormPairs(*b);
        w.AddMover(id.index);
        return;
    }
    // For the remaining cases the body leaves and joins again, since static and moving bodies are
    // kept in different lists of the world.
    w.RemoveFromWorld(*b);
    const bool was_dynamic = b->motion == MotionType::Dynamic;
    b->motion = motion;
    // Mesh colliders change form with dynamic motion; the old shapes live until the body lets go.
    std::vector<std::unique_ptr<btCollisionShape>> old_shapes;
    if (was_dynamic != (motion == MotionType::Dynamic)) {
        for (auto& c : b->colliders) {
            if (c->def.shape.type != ShapeType::TriangleMesh) continue;
            old_shapes.push_back(std::move(c->shape));
            w.BuildColliderShape(*c, *b);
        }
        if (!old_shapes.empty()) w.RebuildShape(id.index);
    }
    AtRest(*b->rb);
    w.AddToWorld(id.index);
    w.AddMover(id.index);
}

void PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
    // False makes the body dynamic even if it was static before, not back to what it was.
    SetMotion(id, kinematic ? MotionType::Kinematic : MotionType::Dynamic);
}

float PhysicsWorld::Mass(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->mass : 0.0f;
}

void PhysicsWorld::SetMass(BodyId id, float mass) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || mass <= 0.0f) return;
    b->mass = mass;
    // Inertia and the gravity force both depend on the mass, so they are worked out again. The
    // speed stays, and a sleeping dynamic body wakes.
    impl_->ApplyMotion(*b);
}

int PhysicsWorld::Layer(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->layer : 0;
}

void PhysicsWorld::SetLayer(BodyId id, int layer) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return;
    layer = std::clamp(layer, 0, kLayerCount - 1);
    if (b->layer == layer) return;
    b->layer = layer;
    // The new layer is read when the body joins, so there are no pairs to renew yet.
    if (b->out_of_world) return;
    // Out and in again, so that its pairs are filtered under the new layer.
    w.RemoveFromWorld(*b);
    w.AddToWorld(id.index);
}

glm::vec3 PhysicsWorld::Position(BodyId id) const {
    const Impl& w = *impl_;
    const PhysicsBody* b = w.Get(id);
    if (!b) return glm::vec3(0.0f);
    // A kinematic body is reported where it was last told to go, even before a step has taken it
    // there, so code that moves it and then reads it sees its own value.
    if (b->kinematic_target) return ToGlm((b->kin_to * btTransform(btQuaternion::getIdentity(), ToBt(-b->com))).getOrigin());
    return ToGlm(w.UserPose(*b).getOrigin());
}

glm::quat PhysicsWorld::Rotation(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    if (!b) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // The centre of mass only shifts the origin, so the rotation needs no conversion.
    const btTransform& t = b->kinematic_target ? b->kin_to : b->rb->getWorldTransform();
    return ToGlm(t.getRotation());
}

// A jump, not a motion: nothing between the old and new pose is touched, and a pending kinematic
// target is given up. A dynamic body keeps its velocity; a kinematic one is stopped.
void PhysicsWorld::SetPose(BodyId id, const glm::vec3& position, const glm::quat& rotation) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return;
    const btTransform t = btTransform(ToBt(glm::normalize(rotation)), ToBt(position)) *
                          btTransform(btQuaternion::getIdentity(), ToBt(b->com));
    b->kinematic_target = false;
    b->rb->setWorldTransform(t);
    // Moved along with the body, so Bullet does not read the jump as speed; prev follows for the
    // same reason.
    b->rb->setInterpolationWorldTransform(t);
    b->prev = t;
    if (b->motion == MotionType::Kinematic) {
        b->rb->setLinearVelocity(btVector3(0, 0, 0));
        b->rb->setAngularVelocity(btVector3(0, 0, 0));
    }
    w.SyncTriggers(*b);
    if (b->rb->isInWorld()) {
        // The world was told not to refresh all bounds by itself, so a body moved by hand would
        // otherwise still be looked for at its old place.
        w.world.updateSingleAabb(b->rb.get());
        for (auto& c : b->colliders) {
            if (c->trigger_object) w.world.updateSingleAabb(c->trigger_object.get());
        }
    }
    if (b->motion != MotionType::Static && !b->out_of_world) {
        b->rb->activate(true);
        w.AddMover(id.index);
    }
}

// Each keeps the other half of the pose as reported, pending target included. After MoveKinematic,
// setting only the position thus takes over the target's rotation at once and ends the move.
void PhysicsWorld::SetPosition(BodyId id, const glm::vec3& position) { SetPose(id, position, Rotation(id)); }
void PhysicsWorld::SetRotation(BodyId id, const glm::quat& rotation) { SetPose(id, Position(id), rotation); }

void PhysicsWorld::MoveKinematic(BodyId id, const glm::vec3& position, const glm::quat& rotation) {
    PhysicsBody* b = impl_->Get(id);
    if (!b) return;
    if (b->motion != MotionType::Kinematic) {
        SetPose(id, position, rotation);
        return;
    }
    // The start is taken only with the first call. Two calls before a step, from A to B and then
    // to C, make one move from A to C.
    if (!b->kinematic_target) b->kin_from = b->rb->getWorldTransform();
    b->kin_to = btTransform(ToBt(glm::normalize(rotation)), ToBt(position)) *
                btTransform(btQuaternion::getIdentity(), ToBt(b->com));
    b->kinematic_target = true;
    // Kinematic bodies sleep until driven (see ApplyMotion), and a sleeping one would be passed
    // over.
    b->rb->activate(true);
    impl_->AddMover(id.index);
}

glm::vec3 PhysicsWorld::CenterOfMass(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? ToGlm(b->rb->getWorldTransform().getOrigin()) : glm::vec3(0.0f);
}

void PhysicsWorld::SetScale(BodyId id, const glm::vec3& scale) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b || b->scale == scale) return;
    // Zero and negative scales become 0.001, as they would flatten or mirror the shapes: (1, 0,
    // -2) turns into (1, 0.001, 0.001).
    b->scale = glm::max(scale, glm::vec3(1e-3f));
    for (auto& c : b->colliders) {
        c->shape->setLocalScaling(ToBt(b->scale));
        c->min_half_extent = MinHalfExtent(*c->shape);
    }
    // Collider offsets grow with the scale and the compound holds them as fixed numbers, so
    // scaling the shapes alone would leave them at their old places.
    w.RebuildShape(id.index);
}

glm::vec3 PhysicsWorld::Scale(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->scale : glm::vec3(1.0f);
}

glm::vec3 PhysicsWorld::Velocity(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? ToGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::SetVelocity(BodyId id, const glm::vec3& v) {
    PhysicsBody* b = impl_->Get(id);
    // Only dynamic bodies take a velocity from outside; for the others the call does nothing. The
    // body is woken because Bullet does not move a sleeping one.
    if (!b || b->motion != MotionType::Dynamic) return;
    b->rb->setLinearVelocity(ToBt(v));
    b->rb->activate(true);
}

glm::vec3 PhysicsWorld::AngularVelocity(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? ToGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::SetAngularVelocity(BodyId id, const glm::vec3& w) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    b->rb->setAngularVelocity(ToBt(w));
    b->rb->activate(true);
}

glm::vec3 PhysicsWorld::PointVelocity(BodyId id, const glm::vec3& world_point) const {
    const PhysicsBody* b = impl_->Get(id);
    if (!b) return glm::vec3(0.0f);
    // Adds the part due to spin: turning at (0, 1, 0) with the body otherwise still, a point at
    // (1, 0, 0) from the centre moves at (0, 0, -1). Despite the Bullet name, the offset is in
    // world axes and measured from the centre of mass.
    return ToGlm(b->rb->getVelocityInLocalPoint(ToBt(world_point) - b->rb->getWorldTransform().getOrigin()));
}

float PhysicsWorld::Drag(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->drag : 0.0f;
}

void PhysicsWorld::SetDrag(BodyId id, float drag) {
    if (PhysicsBody* b = impl_->Get(id)) b->drag = std::max(0.0f, drag);
}

float PhysicsWorld::AngularDrag(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? b->angular_drag : 0.0f;
}

void PhysicsWorld::SetAngularDrag(BodyId id, float drag) {
    if (PhysicsBody* b = impl_->Get(id)) b->angular_drag = std::max(0.0f, drag);
}

bool PhysicsWorld::UseGravity(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b && b->use_gravity;
}

void PhysicsWorld::SetUseGravity(BodyId id, bool use) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || b->use_gravity == use) return;
    b->use_gravity = use;
    if (b->motion == MotionType::Dynamic) {
        b->rb->setGravity(use ? impl_->gravity : btVector3(0, 0, 0));
        // A body asleep in mid-air without gravity would otherwise stay hanging there.
        b->rb->activate(true);
    }
}

bool PhysicsWorld::Continuous(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b && b->continuous;
}

void PhysicsWorld::SetContinuous(BodyId id, bool continuous) {
    if (PhysicsBody* b = impl_->Get(id)) b->continuous = continuous;
}

void PhysicsWorld::AddForce(BodyId id, const glm::vec3& f, ForceMode mode, Space space) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    btVector3 v = ToBt(f);
    // Only the direction is turned into world axes; the position plays no part.
    if (space == Space::Local) v = b->rb->getWorldTransform().getBasis() * v;
    btRigidBody& rb = *b->rb;
    // Forces and accelerations add up on the body, while impulses and velocity changes act on its
    // speed at once. On a mass of 2, an impulse of 10 adds 5 to the speed and a velocity change of
    // 10 adds 10.
    switch (mode) {
    case ForceMode::Force: b->force += v; b->has_forces = true; break;
    case ForceMode::Acceleration: b->accel += v; b->has_forces = true; break;
    case ForceMode::Impulse: rb.setLinearVelocity(rb.getLinearVelocity() + v * rb.getInvMass()); break;
    case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + v); break;
    }
    rb.activate(true);
}

void PhysicsWorld::AddForceAtPosition(BodyId id, const glm::vec3& f, const glm::vec3& world_point, ForceMode mode) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    btRigidBody& rb = *b->rb;
    // Every mode becomes a force or an impulse acting at the point.
    btVector3 v = ToBt(f);
    // The mass is multiplied in so that it cancels later: an acceleration of 3 on a mass of 2
    // becomes a force of 6.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) v *= b->mass;
    const btVector3 r = ToBt(world_point) - rb.getWorldTransform().getOrigin();
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        b->force += v;
        // The part that turns the body: a force of (0, 10, 0) applied at (1, 0, 0) from the centre
        // gives a torque of (0, 0, 10). Through the centre itself it would be zero.
        b->torque += r.cross(v);
        b->has_forces = true;
    } else {
        rb.applyImpulse(v, r);
    }
    rb.activate(true);
}

void PhysicsWorld::AddTorque(BodyId id, const glm::vec3& t, ForceMode mode, Space space) {
    PhysicsBody* b = impl_->Get(id);
    if (!b || b->motion != MotionType::Dynamic) return;
    btVector3 v = ToBt(t);
    if (space == Space::Local) v = b->rb->getWorldTransform().getBasis() * v;
    btRigidBody& rb = *b->rb;
    switch (mode) {
    case ForceMode::Force: b->torque += v; b->has_forces = true; break;
    case ForceMode::Acceleration: b->torque_accel += v; b->has_forces = true; break;
    // An impulse is weighed by the inertia, so the same one spins a long body less about its short
    // axes; a velocity change below ignores mass and form.
    case ForceMode::Impulse: rb.applyTorqueImpulse(v); break;
    case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + v); break;
    }
    rb.activate(true);
}

void PhysicsWorld::SetIgnoreCollision(BodyId a, BodyId b, bool ignore) {
    Impl& w = *impl_;
    PhysicsBody* ba = w.Get(a);
    PhysicsBody* bb = w.Get(b);
    if (!ba || !bb || a == b || IgnoresCollision(a, b) == ignore) return;
    if (ignore) {
        // Kept on both bodies, so the filter can look at either and Destroy can find the partner.
        // The entry ends with either body and must be set again for a new one.
        ba->ignored.push_back(b);
        bb->ignored.push_back(a);
    } else {
        std::erase(ba->ignored, b);
        std::erase(bb->ignored, a);
    }
    // Pairs that already exist were filtered under the old rule; this lets them form again or stay
    // away.
    w.RefreshPairs(*ba);
    w.RefreshPairs(*bb);
}

bool PhysicsWorld::IgnoresCollision(BodyId a, BodyId b) const {
    const PhysicsBody* ba = impl_->Get(a);
    if (!ba || !impl_->Get(b)) return false;
    return std::find(ba->ignored.begin(), ba->ignored.end(), b) != ba->ignored.end();
}

ColliderId PhysicsWorld::AddCollider(BodyId id, const ColliderDef& def) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return kNoCollider;
    auto c = std::make_unique<PhysicsCollider>();
    // Ids only count up while the body lives, so the id of a removed collider is not given to a
    // later one.
    c->id = b->next_collider++;
    c->def = def;
    w.BuildColliderShape(*c, *b);
    const ColliderId cid = c->id;
    b->colliders.push_back(std::move(c));
    w.RebuildShape(id.index);
    return cid;
}

void PhysicsWorld::RemoveCollider(BodyId id, ColliderId cid) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return;
    auto it = std::find_if(b->colliders.begin(), b->colliders.end(), [cid](const auto& c) { return c->id == cid; });
    if (it == b->colliders.end()) return;
    w.DropReports(id.index, cid);
    // RebuildShape takes out only the triggers still in the list, so this one has to leave the
    // world here, before it is erased.
    if ((*it)->trigger_object && (*it)->trigger_object->getBroadphaseHandle()) {
        w.world.removeCollisionObject((*it)->trigger_object.get());
    }
    // Keep the shape alive until the body no longer refers to it.
    std::unique_ptr<PhysicsCollider> removed = std::move(*it);
    b->colliders.erase(it);
    w.RebuildShape(id.index);
}

bool PhysicsWorld::HasCollider(BodyId id, ColliderId cid) const {
    const PhysicsBody* b = impl_->Get(id);
    if (!b) return false;
    return std::any_of(b->colliders.begin(), b->colliders.end(), [cid](const auto& c) { return c->id == cid; });
}

int PhysicsWorld::colliderCount(BodyId id) const {
    const PhysicsBody* b = impl_->Get(id);
    return b ? static_cast<int>(b->colliders.size()) : 0;
}

bool PhysicsWorld::IsTrigger(BodyId id, ColliderId cid) const {
    const PhysicsBody* b = impl_->Get(id);
    if (!b) return false;
    for (const auto& c : b->colliders) {
        if (c->id == cid) return c->def.trigger;
    }
    return false;
}

void PhysicsWorld::SetTrigger(BodyId id, ColliderId cid, bool trigger) {
    Impl& w = *impl_;
    PhysicsBody* b = w.Get(id);
    if (!b) return;
    for (auto& c : b->colliders) {
        if (c->id != cid) continue;
        if (c->def.trigger == trigger) return;
        c->def.trigger = trigger;
        if (!trigger) {
            // Overlaps of the old trigger end without a report; contacts start afresh.
            std::erase_if(w.previous, [&](const ContactRecord& r) {
                return r.kind == 1 && r.slot_a == id.index && r.key_collider == cid;
            });
        }
        // The collider's shape is kept; only its role changes, from a part of the body's solid
        // shape to an object of its own or the reverse.
        w.RebuildShape(id.index);
        return;
    }
}

}  // namespace engine
