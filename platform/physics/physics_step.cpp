// Stepping: sub-steps, drag and forces, kinematic motion, the sweep of fast bodies, and the
// contacts and trigger overlaps that become the step's reports. Ray casts.

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/physics/physics_impl.h"

namespace engine {

namespace {

// A solid contact starts when its points come this close; it lasts while Bullet keeps any point.
constexpr float kTouchDistance = 0.005f;
// How far past the first touch the sweep leaves a fast body.
constexpr float kSweepPenetration = 0.01f;

// Identity of a pair's report within a step. `seq` is left out, so the records one pair leaves in
// several sub-steps compare equal and FinishContacts can fold them into one.
auto RecordKey(const ContactRecord& r) { return std::tie(r.kind, r.slot_a, r.slot_b, r.key_collider); }

// `merged` and `previous` are both kept in this order; the walk that finds enters and exits in
// FinishContacts depends on it.
bool KeyLess(const ContactRecord& a, const ContactRecord& b) { return RecordKey(a) < RecordKey(b); }

// Convex sweep of one body's solid shapes over a sub-step: the nearest solid surface it would
// sink into and every trigger on the way.
class SweepCallback : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCallback(const PhysicsWorld::Impl& w, const btCollisionObject& self, const btVector3& motion, float tolerance)
        : w_(w), self_(self), motion_(motion), tolerance_(tolerance) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return w_.PairAllowed(&self_, other);
    }

    // Bullet takes the returned fraction as the new limit of the sweep. A trigger or a shallow hit
    // returns the old limit, so it does not shorten the path; a solid hit that counts returns its
    // own fraction.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btCollisionObject* other = r.m_hitCollisionObject;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal : other->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (other->getUserIndex2() >= 0) {
            // Kept even if a nearer solid turns up later, since hits come in no promised order.
            // Sweep drops the ones beyond the final stop.
            triggers.push_back({r.m_hitFraction, other, child, r.m_hitPointLocal, n});
            return m_closestHitFraction;
        }
        // Shallow hits (resting, sliding, grazing) are left to the contact solver.
        const float into = -motion_.dot(n) * (1.0f - r.m_hitFraction);
        // `into` is how far the rest of the motion would carry the body below the surface. Moving
        // 2 units straight at a wall hit at fraction 0.25 gives 2 * 0.75 = 1.5, which stops the
        // body; sliding along the wall gives about 0, which does not.
        if (into <= tolerance_ || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }

    struct TriggerHit {
        float fraction;
        const btCollisionObject* object;
        int child;
        btVector3 point, normal;  // the normal points out of the trigger
    };
    std::vector<TriggerHit> triggers;
    // Sweep sets this before each shape's cast, because one callback serves the whole body and the
    // hit itself does not say which shape was cast.
    int child = 0;  // the body's shape being swept

private:
    const PhysicsWorld::Impl& w_;
    const btCollisionObject& self_;
    btVector3 motion_;
    float tolerance_;
};

// Closest hit of one ray over the broadphase. Boxes are tested exactly here (Bullet's convex
// casters lose centimetres on large boxes, or now and then miss one or flip its normal); other
// shapes go through Bullet's single-object ray test.
class RayGather : public btBroadphaseRayCallback {
public:
    // Fills the base class fields that the broadphase uses for its own ray against bounds test.
    // The two ends must differ, as the direction is normalised; RayCastObject turns away zero
    // lengths first.
    RayGather(const PhysicsWorld::Impl& w, const RayQuery& q, const btVector3& from, const btVector3& to)
        : w_(w), q_(q), from_(from), to_(to) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            // A ray parallel to an axis would divide by zero here, so a huge value stands for the
            // inverse.
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        // With a unit direction this is the ray's length, in world units and not as a fraction.
        m_lambda_max = dir.dot(to - from);
    }

    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (Wanted(obj)) Test(obj, obj->getCollisionShape(), obj->getWorldTransform(), -1);
        return true;
    }

    const btCollisionObject* object = nullptr;
    // Fraction of the ray at the best hit so far. Keep wants a strictly smaller value, so a
    // surface exactly at the ray's end (1.0) does not count.
    float fraction = 1.0f;
    btVector3 normal{0, 0, 0};
    // Stays -1 when the hit shape is not part of a compound.
    int child = -1;

private:
    bool Wanted(const btCollisionObject* obj) const {
        const int slot = obj->getUserIndex();
        if (!w_.SlotLive(slot)) return false;
        const PhysicsBody& b = w_.bodies[static_cast<std::size_t>(slot)];
        if (q_.ignore && q_.ignore == w_.IdOf(static_cast<std::uint32_t>(slot))) return false;
        // One bit per layer: a body on layer 3 is tested against mask value 8.
        if ((q_.layer_mask & (1u << b.layer)) == 0) return false;
        // Decided before `no_solid` is looked at, so a body with that flag can still be hit
        // through its trigger objects.
        if (obj->getUserIndex2() >= 0) return q_.hit_triggers;
        return !b.no_solid;
    }

    void Keep(const btCollisionObject* obj, float f, const btVector3& n, int c) {
        if (f >= fraction) return;
        fraction = f;
        object = obj;
        normal = n;
        child = c;
    }

    // Walks compounds recursively, carrying each child's world transform and index down, so the
    // hit can later be traced to a collider. Keep compares fractions, so the order of the children
    // matters only for exact ties, where the first one stays.
    void Test(const btCollisionObject* obj, const btCollisionShape* shape, const btTransform& xf, int c) {
        if (shape->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                Test(obj, compound->getChildShape(i), xf * compound->getChildTransform(i), i);
            }
            return;
        }
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            TestBox(obj, *static_cast<const btBoxShape*>(shape), xf, c);
            return;
        }
        struct Single : btCollisionWorld::RayResultCallback {
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
                if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
                m_closestHitFraction = r.m_hitFraction;
                // A local normal is in the frame of the shape that was tested, which for a
                // compound's child is not the object's own frame; hence the basis taken from `xf`.
                n = normal_in_world ? r.m_hitNormalLocal : basis * r.m_hitNormalLocal;
                return r.m_hitFraction;
            }
            btMatrix3x3 basis;
            btVector3 n{0, 0, 0};
        } single;
        single.basis = xf.getBasis();
        // Starting from the best fraction so far lets the callback refuse anything farther than a
        // hit already kept.
        single.m_closestHitFraction = fraction;
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from_),
                                        btTransform(btQuaternion::getIdentity(), to_),
                                        const_cast<btCollisionObject*>(obj), shape, xf, single);
        if (single.m_closestHitFraction < fraction) Keep(obj, single.m_closestHitFraction, single.n, c);
    }

    // Slab test in the box's frame; a ray starting inside does not hit, as for other shapes.
    void TestBox(const btCollisionObject* obj, const btBoxShape& box, const btTransform& xf, int c) {
        const btVector3 half = box.getHalfExtentsWithMargin();
        const btVector3 o = xf.invXform(from_);
        // The transpose of a rotation is its inverse. `d` keeps the full length of the ray, so the
        // slab values below are fractions of the ray and compare directly with Keep's.
        const btVector3 d = xf.getBasis().transpose() * (to_ - from_);
        float t_near = -BT_LARGE_FLOAT, t_far = BT_LARGE_FLOAT;
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            // Parallel to this pair of faces: outside them the ray can never enter the box,
            // between them this axis sets no limit.
            if (std::abs(d[i]) < 1e-12f) {
                if (std::abs(o[i]) > half[i]) return;
                continue;
            }
            float t1 = (-half[i] - o[i]) / d[i];
            float t2 = (half[i] - o[i]) / d[i];
            if (t1 > t2) std::swap(t1, t2);
            // The ray is inside the box once it has entered all three slabs, so the last one
            // entered gives the face. With half size 1 and x going from -3 to 5, t1 = 2/8 = 0.25
            // and t2 = 4/8 = 0.5: it enters at 0.25 through the -x face.
            if (t1 > t_near) {
                t_near = t1;
                axis = i;
            }
            t_far = std::min(t_far, t2);
            if (t_near > t_far) return;
        }
        // No axis was entered, the entry lies behind the start (which includes starting inside),
        // or the box is beyond the ray's end.
        if (axis < 0 || t_near < 0.0f || t_near > 1.0f) return;
        btVector3 n(0, 0, 0);
        // The face entered looks back against the ray.
        n[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
        Keep(obj, t_near, xf.getBasis() * n, c);
    }

    const PhysicsWorld::Impl& w_;
    const RayQuery& q_;
    btVector3 from_, to_;
};

}  // namespace

// Uses the velocities saved before the sub-step ran, because afterwards the solver has already
// taken away the approach speed a report should show. The turning part is w x r: spinning at 2
// about z, a point 1 unit out along x moves at 2 along y.
btVector3 PhysicsWorld::Impl::PrevPointVelocity(const PhysicsBody& b, const btVector3& p) const {
    if (b.motion == MotionType::Static) return btVector3(0, 0, 0);
    return b.prev_v + b.prev_w.cross(p - b.prev.getOrigin());
}

// `t` is how much of the whole step is done when this sub-step ends: with two sub-steps, 0.5 and
// then 1. The first pass applies poses, drag and forces to the movers; the second runs actions and
// takes the snapshot that EndSubstep measures from.
void PhysicsWorld::Impl::BeginSubstep(float h, float t) {
    for (const BodyId id : movers) {
        PhysicsBody* mover = Mover(id);
        if (!mover) continue;
        PhysicsBody& b = *mover;
        if (b.dying || b.motion == MotionType::Static) continue;
        btRigidBody& rb = *b.rb;
        if (b.motion == MotionType::Kinematic) {
            if (!b.kinematic_target) continue;  // not moving
            // Interpolated from the step's fixed start and end rather than from the current pose,
            // so errors do not add up over sub-steps and the last one, at t = 1, lands on the
            // target.
            const btVector3 origin = b.kin_from.getOrigin().lerp(b.kin_to.getOrigin(), t);
            const btQuaternion rot = b.kin_from.getRotation().slerp(b.kin_to.getRotation(), t);
            rb.setWorldTransform(btTransform(rot, origin));
        } else {
            if (!rb.isActive() && !b.has_forces) continue;  // asleep
            btVector3 v = rb.getLinearVelocity();
            btVector3 w = rb.getAngularVelocity();
            // Dividing instead of subtracting means strong drag slows a body but cannot reverse
            // it. With h = 0.02 and drag 5 the divisor is 1.1, so a speed of 11 becomes 10.
            if (b.drag > 0.0f) v /= 1.0f + h * b.drag;
            if (b.angular_drag > 0.0f) w /= 1.0f + h * b.angular_drag;
            if (b.has_forces) {
                // Force is scaled by inverse mass, `accel` acts the same on any mass. Force 10
                // with inverse mass 0.5 plus accel 1 gives 6, and over h = 0.01 a change of 0.06.
                v += (b.force * rb.getInvMass() + b.accel) * h;
                w += (rb.getInvInertiaTensorWorld() * b.torque + b.torque_accel) * h;
                // Bullet does not integrate a sleeping body, and setting its velocity does not
                // wake it.
                rb.activate(true);
            }
            rb.setLinearVelocity(v);
            rb.setAngularVelocity(w);
        }
        SyncTriggers(b);
    }
    // Actions (the vehicle's suspension and tyres) push before the sub-step integrates, so the
    // velocity read after a step is the one the body moved with: a car at rest reads zero.
    for (const BodyId id : movers) {
        // A separate pass, so that an action meets the other movers with their drag, forces and
        // kinematic poses already applied.
        PhysicsBody* mover = Mover(id);
        if (!mover || mover->dying) continue;
        PhysicsBody& b = *mover;
        for (btActionInterface* action : b.actions) action->updateAction(&world, h);
        // Static bodies and kinematic ones asleep and not driven stand where they stood (a pose
        // set by hand writes `prev` itself).
        if (b.motion == MotionType::Static || (b.motion == MotionType::Kinematic && !b.kinematic_target && !b.rb->isActive()))
            continue;
        // Taken after the actions, so their pushes are part of the saved velocity. Sweep starts
        // from `prev`, and PrevPointVelocity reads all three.
        b.prev = b.rb->getWorldTransform();
        b.prev_v = b.rb->getLinearVelocity();
        b.prev_w = b.rb->getAngularVelocity();
    }
}

void PhysicsWorld::Impl::EndSubstep() {
    for (const BodyId id : movers) {
        const PhysicsBody* mover = Mover(id);
        if (!mover) continue;
        const PhysicsBody& b = *mover;
        const std::uint32_t slot = id.index;
        if (b.dying || !b.continuous || b.motion != MotionType::Dynamic || b.no_solid) continue;
        const btVector3 motion = b.rb->getWorldTransform().getOrigin() - b.prev.getOrigin();
        // Moving less than its own half thickness, a body cannot skip anything the contact
        // pass would see.
        if (motion.length() > b.ccd_threshold) Sweep(slot);
    }
    CollectManifolds();
}

// Casts the body's shapes from the pose before the sub-step to the one after, pulls the body back
// if it went through something solid, and records the triggers it crossed. The motion's length is
// a divisor below; EndSubstep calls this only when it exceeds `ccd_threshold`.
void PhysicsWorld::Impl::Sweep(std::uint32_t slot) {
    PhysicsBody& b = bodies[slot];
    btRigidBody& rb = *b.rb;
    const btTransform t0 = b.prev;
    const btTransform t1 = rb.getWorldTransform();
    const btVector3 motion = t1.getOrigin() - t0.getOrigin();
    const float length = motion.length();
    // A quarter of the threshold, at most 0.05: a threshold of 0.1 allows 0.025, while 0.4 would
    // allow 0.1 and is capped.
    SweepCallback cb(*this, rb, motion, std::min(0.05f, 0.25f * b.ccd_threshold));
    const int children = b.compound ? b.compound->getNumChildShapes() : 1;
    // Bullet sweeps one convex shape at a time. The shared callback keeps the nearest hit, so a
    // child that is stopped early also limits the sweeps of those after it.
    for (int i = 0; i < children; ++i) {
        const btCollisionShape* shape = b.compound ? b.compound->getChildShape(i) : rb.getCollisionShape();
        if (!shape->isConvex()) continue;
        const btTransform local = b.compound ? b.compound->getChildTransform(i) : btTransform::getIdentity();
        cb.child = i;
        world.convexSweepTest(static_cast<const btConvexShape*>(shape), t0 * local, t1 * local, cb);
    }
    const float fraction = cb.m_closestHitFraction;
    if (fraction < 1.0f) {
        // Stop a hair inside the surface, keeping the velocity: the next contact pass sees the
        // touch (every pair algorithm reports a penetration), resolves it and reports it with
        // the full impact.
        const float back = std::min(1.0f, fraction + kSweepPenetration / length);
        const btTransform clamped(t0.getRotation().slerp(t1.getRotation(), back), t0.getOrigin() + motion * back);
        rb.setWorldTransform(clamped);
        // Bullet holds a separate interpolation pose, which would otherwise still be the one past
        // the surface.
        rb.setInterpolationWorldTransform(clamped);
        world.updateSingleAabb(&rb);
    }
    for (const SweepCallback::TriggerHit& hit : cb.triggers) {
        // Triggers behind the surface that stopped the body were never reached: with a stop at
        // 0.25, a trigger at 0.6 is dropped. This has to wait until all shapes are swept, when the
        // stop is final.
        if (hit.fraction > fraction) continue;
        const int trigger_slot = hit.object->getUserIndex();
        if (!SlotLive(trigger_slot)) continue;
        const PhysicsBody& tb = bodies[static_cast<std::size_t>(trigger_slot)];
        ContactRecord r;
        r.kind = 1;
        r.slot_a = static_cast<std::uint32_t>(trigger_slot);
        r.slot_b = slot;
        r.key_collider = r.collider_a = static_cast<ColliderId>(hit.object->getUserIndex2());
        r.collider_b = SolidCollider(b, hit.child);
        r.seq = record_seq++;
        r.point = hit.point;
        // Records hold the normal pointing from b towards a, as CollectManifolds does. Here a is
        // the trigger, so its outward normal is turned round.
        r.normal = -hit.normal;
        r.relative_velocity = PrevPointVelocity(tb, hit.point) - PrevPointVelocity(b, hit.point);
        // The crossing has no measured overlap. A fixed -1 is deeper than any overlap of less than
        // 1 unit, so in the merge this crossing point wins over those.
        r.depth = -1.0f;
        r.touching = true;
        records.push_back(r);
    }
}

void PhysicsWorld::Impl::CollectManifolds() {
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        // Bullet also keeps manifolds for pairs whose bounds overlap without any contact point.
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const int s0 = o0->getUserIndex();
        const int s1 = o1->getUserIndex();
        if (!SlotLive(s0) || !SlotLive(s1)) continue;
        const PhysicsBody& b0 = bodies[static_cast<std::size_t>(s0)];
        const PhysicsBody& b1 = bodies[static_cast<std::size_t>(s1)];

        // Distance is negative when the shapes overlap, so the deepest point has the smallest: of
        // -0.002 and -0.01 the second is taken. Impulses are summed over the points, while place
        // and normal come from the deepest alone.
        int deepest = 0;
        float depth = m->getContactPoint(0).getDistance();
        float impulse = 0.0f;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            impulse += p.getAppliedImpulse();
            if (p.getDistance() < depth) {
                depth = p.getDistance();
                deepest = j;
            }
        }
        const btManifoldPoint& p = m->getContactPoint(deepest);
        const btVector3 point = (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f;
        const btVector3 normal = p.m_normalWorldOnB;  // from o1 towards o0
        const bool trigger0 = o0->getUserIndex2() >= 0;
        const bool trigger1 = o1->getUserIndex2() >= 0;
        // A trigger object carries its collider id in user index 2. A solid body has one object
        // for its colliders, so the contact's shape index is needed to find which one.
        const ColliderId c0 = trigger0 ? static_cast<ColliderId>(o0->getUserIndex2()) : SolidCollider(b0, p.m_index0);
        const ColliderId c1 = trigger1 ? static_cast<ColliderId>(o1->getUserIndex2()) : SolidCollider(b1, p.m_index1);
        const btVector3 v0 = PrevPointVelocity(b0, point);
        const btVector3 v1 = PrevPointVelocity(b1, point);

        // Writes the pair from either side. Swapping the bodies also flips the normal and the
        // velocity, so that the normal runs from b to a and the velocity is a's relative to b.
        auto push = [&](std::uint8_t kind, bool first_is_0, ColliderId key, bool touching) {
            ContactRecord r;
            r.kind = kind;
            r.slot_a = static_cast<std::uint32_t>(first_is_0 ? s0 : s1);
            r.slot_b = static_cast<std::uint32_t>(first_is_0 ? s1 : s0);
            r.key_collider = key;
            r.collider_a = first_is_0 ? c0 : c1;
            r.collider_b = first_is_0 ? c1 : c0;
            r.seq = record_seq++;
            r.point = point;
            r.normal = first_is_0 ? normal : -normal;
            r.relative_velocity = first_is_0 ? v0 - v1 : v1 - v0;
            r.impulse = kind == 0 ? impulse : 0.0f;
            r.depth = depth;
            r.touching = touching;
            records.push_back(r);
        };
        if (!trigger0 && !trigger1) {
            // The lower slot goes first, since Bullet may store a pair either way round and the
            // key must not change between steps. A record is pushed even when it is not touching:
            // that is what keeps an existing contact from ending while points remain.
            push(0, s0 < s1, kNoCollider, depth <= kTouchDistance || impulse > 0.0f);
        } else {
            // Two overlapping triggers give two records, each with its own trigger as side a.
            // Unlike solid contacts, being close is not enough: the shapes must overlap.
            if (trigger0) push(1, true, c0, depth < 0.0f);
            if (trigger1) push(1, false, c1, depth < 0.0f);
        }
    }
}

// Turns the sub-steps' records into events: sorts them, merges them to one per pair, then compares
// that list with the pairs that were in contact after the last step.
void PhysicsWorld::Impl::FinishContacts() {
    std::sort(records.begin(), records.end(), [](const ContactRecord& a, const ContactRecord& b) {
        // `seq` comes last, so the records of one pair stay in the order they were made and the
        // first touch is found first.
        return std::tie(a.kind, a.slot_a, a.slot_b, a.key_collider, a.seq) <
               std::tie(b.kind, b.slot_a, b.slot_b, b.key_collider, b.seq);
    });
    merged.clear();
    for (std::size_t i = 0; i < records.size();) {
        ContactRecord m = records[i];
        float total_impulse = 0.0f;
        bool first_touch = false;
        std::size_t j = i;
        for (; j < records.size() && RecordKey(records[j]) == RecordKey(m); ++j) {
            const ContactRecord& r = records[j];
            total_impulse += r.impulse;
            if (r.touching && !first_touch) {
                // The first touch gives the approach velocity; the deepest point the place.
                first_touch = true;
                m.relative_velocity = r.relative_velocity;
            }
            if (r.depth < m.depth) {
                m.depth = r.depth;
                m.point = r.point;
                m.normal = r.normal;
                m.collider_a = r.collider_a;
                m.collider_b = r.collider_b;
            }
        }
        m.impulse = total_impulse;
        // A pair that touched in any sub-step counts as touching, even if it had parted again by
        // the step's end.
        m.touching = first_touch;
        merged.push_back(m);
        i = j;
    }

    auto emit = [&](const ContactRecord& r, ContactType type) {
        if (!SlotLive(static_cast<int>(r.slot_a)) || !SlotLive(static_cast<int>(r.slot_b))) return;
        PendingContact pc;
        ContactEvent& e = pc.event;
        e.type = type;
        e.body_a = IdOf(r.slot_a);
        e.body_b = IdOf(r.slot_b);
        e.user_a = bodies[r.slot_a].user_id;
        e.user_b = bodies[r.slot_b].user_id;
        e.collider_a = r.collider_a;
        e.collider_b = r.collider_b;
        e.point = ToGlm(r.point);
        e.normal = ToGlm(r.normal);
        e.impulse = r.impulse;
        e.relative_velocity = ToGlm(r.relative_velocity);
        events.push_back(pc);
    };
    auto enter_type = [](const ContactRecord& r) {
        return r.kind == 0 ? ContactType::CollisionEnter : ContactType::TriggerEnter;
    };
    auto exit_type = [](const ContactRecord& r) {
        return r.kind == 0 ? ContactType::CollisionExit : ContactType::TriggerExit;
    };

    next_previous.clear();
    std::size_t a = 0, b = 0;
    while (a < merged.size() || b < previous.size()) {
        // A pair not known from before. If it came near without touching it is neither reported
        // nor remembered, so a touch in a later step still gives an enter.
        if (b == previous.size() || (a < merged.size() && KeyLess(merged[a], previous[b]))) {
            if (merged[a].touching) {
                emit(merged[a], enter_type(merged[a]));
                next_previous.push_back(merged[a]);
            }
            ++a;
        } else if (a == merged.size() || KeyLess(previous[b], merged[a])) {
            // Known before and without any record in this step. The exit carries the last
            // remembered point, normal and colliders.
            emit(previous[b], exit_type(previous[b]));
            ++b;
        } else {
            // In both lists: the contact goes on without an event, whether or not it is `touching`
            // now. The newer record replaces the old one.
            next_previous.push_back(merged[a]);
            ++a;
            ++b;
        }
    }
    previous.swap(next_previous);
}

// Forgets a body, or one of its colliders, in reports not yet handed out. `kNoCollider` means the
// whole body. Events are marked rather than erased, so the position PollContact reads from stays
// right.
void PhysicsWorld::Impl::DropReports(std::uint32_t slot, ColliderId collider) {
    const BodyId id = IdOf(slot);
    for (std::size_t i = next_event; i < events.size(); ++i) {
        const ContactEvent& e = events[i].event;
        const bool hit = collider == kNoCollider
                             ? (e.body_a == id || e.body_b == id)
                             : ((e.body_a == id && e.collider_a == collider) || (e.body_b == id && e.collider_b == collider));
        if (hit) events[i].dropped = true;
    }
    // With a single collider only trigger records go, because a solid pair is keyed by its two
    // bodies and may still touch through other colliders.
    auto involved = [&](const ContactRecord& r) {
        if (collider == kNoCollider) return r.slot_a == slot || r.slot_b == slot;
        return r.kind == 1 && r.slot_a == slot && r.key_collider == collider;
    };
    // No exit will follow for what is removed here. Erasing keeps the remaining order, which
    // FinishContacts needs.
    std::erase_if(previous, involved);
    std::erase_if(records, involved);
}

const btCollisionObject* PhysicsWorld::Impl::RayCastObject(const RayQuery& q, RayHit& hit) const {
    const float length = glm::length(q.direction);
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(length > 0.0f) || !(q.max_distance > 0.0f)) return nullptr;
    const btVector3 from = ToBt(q.origin);
    // The direction need not be a unit vector: (0, 0, 2) with a maximum distance of 10 is scaled
    // by 5 and ends 10 units along z.
    const btVector3 to = ToBt(q.origin + q.direction * (q.max_distance / length));
    RayGather gather(*this, q, from, to);
    const_cast<btDbvtBroadphase&>(broadphase).rayTest(from, to, gather);
    if (!gather.object) return nullptr;
    const btCollisionObject* obj = gather.object;
    const auto slot = static_cast<std::uint32_t>(obj->getUserIndex());
    const PhysicsBody& b = bodies[slot];
    hit.body = IdOf(slot);
    hit.user_id = b.user_id;
    hit.trigger = obj->getUserIndex2() >= 0;
    hit.collider = hit.trigger ? static_cast<ColliderId>(obj->getUserIndex2()) : SolidCollider(b, gather.child);
    hit.distance = gather.fraction * q.max_distance;
    hit.point = ToGlm(from.lerp(to, gather.fraction));
    hit.normal = ToGlm(gather.normal.safeNormalize());
    return obj;
}

// ---------------------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    Impl& w = *impl_;
    // Events of the previous step that were not polled are lost here, also when `dt` is zero and
    // no step follows.
    w.events.clear();
    w.next_event = 0;
    if (!(dt > 0.0f)) return;
    const float h = SubstepFor(dt);
    // Rounded rather than cut off, since a quotient such as 2.9999998 must give three sub-steps
    // and not two.
    const int n = static_cast<int>(std::lround(dt / h));
    w.records.clear();
    w.record_seq = 0;
    w.stepping = true;
    for (int k = 1; k <= n; ++k) {
        w.BeginSubstep(h, static_cast<float>(k) / static_cast<float>(n));
        // With zero as its sub-step limit Bullet takes exactly one step of the given length,
        // without its own accumulator.
        w.world.stepSimulation(h, 0, h);
        w.EndSubstep();
    }
    w.stepping = false;
    // Queries between steps see where things ended up. Only what can have moved in the step
    // gets new bounds, in the world's own order: awake dynamic bodies, kinematic ones that were
    // driven, and their triggers. Bodies standing still keep bounds that are already right
    // (anything moved by hand was updated when it moved).
    w.bounds_order.clear();
    for (const BodyId id : w.movers) {
        PhysicsBody* mover = w.Mover(id);
        if (!mover) continue;
        PhysicsBody& b = *mover;
        // Read before `kinematic_target` is cleared below.
        const bool moved = b.motion == MotionType::Dynamic || b.kinematic_target;
        // Forces last for one Step: each of its sub-steps has applied them, and the next starts
        // from nothing.
        b.force = b.accel = b.torque = b.torque_accel = btVector3(0, 0, 0);
        b.has_forces = false;
        b.kinematic_target = false;
        if (b.motion != MotionType::Static) w.SyncTriggers(b);
        if (!moved) continue;
        if (b.rb->isInWorld() && b.rb->isActive()) w.bounds_order.emplace_back(b.rb->getWorldArrayIndex(), b.rb.get());
        for (auto& c : b.colliders) {
            btCollisionObject* t = c->trigger_object.get();
            if (t && t->getBroadphaseHandle() && t->isActive()) w.bounds_order.emplace_back(t->getWorldArrayIndex(), t);
        }
    }
    std::sort(w.bounds_order.begin(), w.bounds_order.end());
    for (const auto& [index, obj] : w.bounds_order) w.world.updateSingleAabb(obj);
    w.PruneMovers();
    // Done before the deferred bodies are destroyed, because `emit` skips slots that are no longer
    // live.
    w.FinishContacts();
    for (BodyId id : w.deferred_destroy) {
        // An id listed twice, or whose slot has since gone to another body, fails the alive or
        // generation test and is passed over.
        if (id.index < w.bodies.size() && w.bodies[id.index].alive && w.bodies[id.index].generation == id.generation) {
            w.Destroy(id.index);
        }
    }
    w.deferred_destroy.clear();
}

bool PhysicsWorld::PollContact(ContactEvent& out) {
    Impl& w = *impl_;
    while (w.next_event < w.events.size()) {
        const PendingContact& pc = w.events[w.next_event++];
        if (pc.dropped) continue;
        out = pc.event;
        return true;
    }
    return false;
}

std::optional<RayHit> PhysicsWorld::RayCast(const RayQuery& query) const {
    RayHit hit;
    if (!impl_->RayCastObject(query, hit)) return std::nullopt;
    return hit;
}

}  // namespace engine
