// The physics system: bodies made from components, the fixed step, and contact delivery.

#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "platform/physics/triangle_mesh_store.h"

namespace engine {

namespace {

// The nearest Rigidbody on the collider's object or above it, leaving out `exclude` and any that
// is being destroyed.
Rigidbody* NearestBody(const Collider& c, const Rigidbody* exclude) {
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        if (go.IsDestroying()) continue;
        for (const auto& comp : go.components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb != exclude && !rb->IsDestroying()) return rb;
        }
    }
    return nullptr;
}

// An object counts as destroyed from the moment destruction is asked for it or for an ancestor.
bool Doomed(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        if (t->gameObject().IsDestroying()) return true;
    }
    return false;
}

bool NearlyEqual(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (std::abs(a[c][r] - b[c][r]) > tolerance) return false;
        }
    }
    return true;
}

glm::mat4 RelativeTo(const Transform& owner, const Transform& t) {
    return glm::inverse(owner.localToWorldMatrix()) * t.localToWorldMatrix();
}

}  // namespace

PhysicsBodyRecord::Slot* PhysicsBodyRecord::Find(const Collider* c) {
    for (Slot& s : slots) {
        if (s.collider == c) return &s;
    }
    return nullptr;
}

void PhysicsBodyRecord::TransformChanged(Transform&) {
    if (system) system->ListForSync(*this);
}

void PhysicsBodyRecord::TransformDestroyed(Transform&) { xf = nullptr; }

Collider* PhysicsBodyRecord::ColliderFor(ColliderId cid) const {
    if (cid == kNoCollider) return nullptr;
    for (const Slot& s : slots) {
        if (s.id == cid) return s.collider;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() {
    // The sync's lists keep their capacity; room for a busy level up front.
    to_sync_.reserve(1024);
    syncing_.reserve(1024);
    dynamic_.reserve(1024);
    drawn_.reserve(1024);
    delivered_.reserve(256);
    found_.reserve(64);
}

PhysicsSystem::~PhysicsSystem() {
    // Components that outlive the system go inert.
    for (auto* list : {&bodies_, &retired_}) {
        for (auto& r : *list) {
            if (r->xf && r->xf->watcher() == r.get()) r->xf->SetWatcher(nullptr);
            if (r->rigidbody && r->rigidbody->record_ == r.get()) {
                r->rigidbody->system_ = nullptr;
                r->rigidbody->record_ = nullptr;
            }
            for (auto& s : r->slots) {
                s.collider->system_ = nullptr;
                s.collider->record_ = nullptr;
            }
        }
    }
    bodies_.clear();
    retired_.clear();
    world_.reset();
}

PhysicsSystem* PhysicsSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<PhysicsSystem>() : nullptr;
}

PhysicsWorld& PhysicsSystem::world() {
    if (!world_) {
        world_ = std::make_shared<PhysicsWorld>();
        if (!triangle_meshes_) triangle_meshes_ = std::make_shared<TriangleMeshStore>();
        world_->UseTriangleMeshStore(triangle_meshes_);
        world_->SetGravity(Physics::gravity());
        ApplyLayerMatrix(*world_);
    }
    return *world_;
}

std::shared_ptr<PhysicsWorld> PhysicsSystem::sharedWorld() {
    world();
    return world_;
}

void PhysicsSystem::ApplyLayerMatrix(PhysicsWorld& w) {
    for (int a = 0; a < kLayerCount; ++a) {
        for (int b = a; b < kLayerCount; ++b) {
            if (!LayerMask::Collide(a, b)) w.SetLayerCollision(a, b, false);
        }
    }
}

void PhysicsSystem::SceneStarting(Scene&) {
    // Bodies of the objects that outlived the last scene join the new world.
    world();
    for (auto& r : bodies_) {
        if (!r->id) Build(*r);
        if (!r->id) ListForSync(*r);
    }
}

void PhysicsSystem::SceneLoaded(Scene& scene) {
    PrepareSwitchedOff(scene);
    // The level's bodies hold their blocks now: what its smashes will take comes on top.
    PhysicsWorld::KeepAllocatorHeadroom();
}

// The bodies of objects the level made switched off (a wall's broken copy, waiting for the hit)
// are made now, out of the world, so switching one on in a frame only puts its body in. A body
// with colliders on objects below its Rigidbody's is left to be made when it is switched on.
void PhysicsSystem::PrepareSwitchedOff(Scene& scene) {
    for (const auto& go : scene.objects()) {
        if (go->activeInHierarchy() || Doomed(*go) || RecordOf(go.get())) continue;
        Rigidbody* rb = nullptr;
        bool colliders = false;
        for (const auto& comp : go->components()) {
            if (auto* c = GameObject::As<Collider>(comp.get()); c && c->enabled() && !c->IsDestroying()) colliders = true;
            if (auto* r = GameObject::As<Rigidbody>(comp.get()); r && !rb && !r->IsDestroying()) rb = r;
        }
        if (!colliders || (rb && !rb->enabled())) continue;
        Collider* first = nullptr;
        for (const auto& comp : go->components()) {
            if (auto* c = GameObject::As<Collider>(comp.get()); c && c->enabled() && !c->IsDestroying()) first = first ? first : c;
        }
        // Without a Rigidbody of its own, the collider may belong to one above it.
        if (NearestBody(*first, nullptr) != rb) continue;
        if (rb) {
            found_.clear();
            go->GetComponentsInChildren<Collider>(found_, true);
            const bool children = std::any_of(found_.begin(), found_.end(), [&](Collider* c) {
                return &c->gameObject() != go.get() && NearestBody(*c, nullptr) == rb;
            });
            found_.clear();
            if (children) continue;
        }
        PhysicsBodyRecord& r = MakeRecord(*go, rb);
        r.parked = true;
        for (const auto& comp : go->components()) {
            auto* c = GameObject::As<Collider>(comp.get());
            if (!c || !c->enabled() || c->IsDestroying()) continue;
            c->system_ = this;
            c->record_ = &r;
            r.slots.push_back({.collider = c});
        }
        Build(r);
    }
}

// Only a body whose colliders all sit on its own object is kept whole while it is off.
bool PhysicsSystem::Parkable(const PhysicsBodyRecord& r) const { return r.id && r.child_slots == 0 && world_; }

void PhysicsSystem::Park(PhysicsBodyRecord& r) {
    if (r.parked || !Parkable(r)) return;
    world_->SetInWorld(r.id, false);
    r.parked = true;
}

// Whether the parked body is still what its components would make now; if not, it is made again.
bool PhysicsSystem::MadeAsNow(const PhysicsBodyRecord& r) const {
    if (!r.id || !world_ || !world_->IsAlive(r.id) || r.child_slots != 0) return false;
    const Transform& t = r.owner->transform();
    if (r.owner->layer() != r.layer || glm::abs(t.lossyScale()) != r.scale) return false;
    const Collider* surface = nullptr;
    for (const auto& s : r.slots) {
        const Collider& c = *s.collider;
        if (!c.enabled() || c.IsDestroying() || &c.gameObject() != r.owner) return false;
        if (!(c.ShapeKey() == s.key) || c.isTrigger != s.trigger) return false;
        if (NearestBody(c, nullptr) != r.rigidbody) return false;
        if (!surface || (surface->isTrigger && !c.isTrigger)) surface = &c;
    }
    if (r.rigidbody && r.rigidbody->centerOfMass != r.rigidbody->applied_.centerOfMass) return false;
    return !surface || (surface->friction == r.friction && surface->bounciness == r.bounciness);
}

void PhysicsSystem::Unpark(PhysicsBodyRecord& r) {
    if (!r.parked) return;
    if (r.rigidbody && !r.rigidbody->enabled()) return;  // stays out until its Rigidbody is on
    r.parked = false;
    r.suspended = false;
    // Colliders switched off or gone while the object was off leave the body.
    for (std::size_t i = 0; i < r.slots.size();) {
        Collider& c = *r.slots[i].collider;
        if (c.enabled() && !c.IsDestroying()) {
            ++i;
            continue;
        }
        c.system_ = nullptr;
        c.record_ = nullptr;
        r.slots.erase(r.slots.begin() + static_cast<std::ptrdiff_t>(i));
        DestroyBody(r);
    }
    if (!MadeAsNow(r)) {
        Build(r);
        ListForSync(r);
        return;
    }
    // Given the settings changed while it was off and placed where the object is now, then put
    // in the world, as a body made at this moment is.
    if (r.rigidbody) r.rigidbody->ApplySettings();
    PhysicsWorld& w = *world_;
    const Transform& t = r.owner->transform();
    const glm::vec3 p = t.position();
    const glm::quat q = glm::normalize(t.rotation());
    w.SetPose(r.id, p, q);
    w.SetInWorld(r.id, true);
    r.matrix = t.localToWorldMatrix();
    r.owner_parent = t.parent();
    r.body_position = p;
    r.body_rotation = q;
    r.root_written = false;
}

void PhysicsSystem::SceneUnloaded(Scene&) {
    for (auto& r : bodies_) {
        r->id = {};  // a parked record stays so: its body is made again out of the world
        r->spare = {};
        for (auto& s : r->slots) s.id = kNoCollider;
    }
    world_.reset();
}

// ---------------------------------------------------------------------------------------------
// Records

PhysicsBodyRecord* PhysicsSystem::RecordOf(const GameObject* owner) const {
    auto it = by_owner_.find(owner);
    return it == by_owner_.end() ? nullptr : it->second;
}

PhysicsBodyRecord& PhysicsSystem::MakeRecord(GameObject& owner, Rigidbody* rb) {
    auto record = std::make_unique<PhysicsBodyRecord>();
    PhysicsBodyRecord& r = *record;
    r.system = this;
    r.seq = next_seq_++;
    r.owner = &owner;
    r.xf = &owner.transform();
    r.xf->SetWatcher(&r);
    r.rigidbody = rb;
    r.layer = owner.layer();
    if (rb) {
        rb->system_ = this;
        rb->record_ = &r;
    }
    by_owner_[&owner] = &r;
    bodies_.push_back(std::move(record));
    ListForSync(r);
    return r;
}

void PhysicsSystem::RemoveRecord(PhysicsBodyRecord& r) {
    DestroyBody(r);
    if (r.rigidbody && r.rigidbody->record_ == &r) {
        r.rigidbody->system_ = nullptr;
        r.rigidbody->record_ = nullptr;
    }
    for (auto& s : r.slots) {
        s.collider->system_ = nullptr;
        s.collider->record_ = nullptr;
    }
    r.slots.clear();
    CountChildSlots(r);
    SetRecordMotion(r, MotionType::Static);
    if (r.drawn) std::erase(drawn_, &r);
    r.drawn = false;
    if (r.listed) std::erase(to_sync_, &r);
    r.listed = false;
    std::replace(syncing_.begin(), syncing_.end(), &r, static_cast<PhysicsBodyRecord*>(nullptr));
    r.system = nullptr;
    if (r.xf && r.xf->watcher() == &r) r.xf->SetWatcher(nullptr);
    by_owner_.erase(r.owner);
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& p) { return p.get() == &r; });
    if (it == bodies_.end()) return;
    std::unique_ptr<PhysicsBodyRecord> owned = std::move(*it);
    bodies_.erase(it);
    // Contact delivery may still hold the record; it goes when delivery is over.
    if (dispatching_) retired_.push_back(std::move(owned));
}

void PhysicsSystem::DestroyBody(PhysicsBodyRecord& r) {
    DropSpare(r);
    if (r.id && world_) world_->DestroyBody(r.id);
    r.id = {};
    r.parked = false;
    for (auto& s : r.slots) s.id = kNoCollider;
}

void PhysicsSystem::DropSpare(PhysicsBodyRecord& r) {
    if (r.spare && world_) world_->DestroyBody(r.spare);
    r.spare = {};
}

namespace {
// A moving body's settings, from a Rigidbody or from the settings a new one starts with.
template <class Settings>
void SetMoving(BodyDef& def, const Settings& rb) {
    def.motion = rb.isKinematic ? MotionType::Kinematic : MotionType::Dynamic;
    def.mass = rb.mass;
    def.drag = rb.drag;
    def.angular_drag = rb.angularDrag;
    def.use_gravity = rb.useGravity;
    def.continuous = rb.continuous;
    def.center_of_mass = rb.centerOfMass;
}
}  // namespace

// A static body whose collider expects a Rigidbody gets its dynamic body made now, out of the
// world, as Build would make it for a new Rigidbody on the object.
void PhysicsSystem::PrepareSpare(PhysicsBodyRecord& r) {
    if (r.spare || !r.id || !world_ || !r.IsStatic() || r.child_slots != 0 || r.slots.empty()) return;
    const bool expected = std::any_of(r.slots.begin(), r.slots.end(),
                                      [](const PhysicsBodyRecord::Slot& s) { return s.collider->expectsRigidbody(); });
    if (!expected) return;
    PhysicsWorld& w = *world_;
    const Transform& t = r.owner->transform();
    const Rigidbody::Applied rb = Rigidbody::Defaults();
    BodyDef def;
    def.position = t.position();
    def.rotation = glm::normalize(t.rotation());
    def.layer = std::clamp(r.owner->layer(), 0, kLayerCount - 1);
    def.user_pointer = &r;
    def.in_world = false;
    def.aside = true;
    SetMoving(def, rb);
    def.friction = r.friction;
    def.restitution = r.bounciness;
    for (auto& s : r.slots) def.colliders.push_back(MakeColliderDef(r, s, true));
    r.spare = w.CreateBody(def);
    if (r.scale != glm::vec3(1.0f)) w.SetScale(r.spare, r.scale);
    r.spare_layer = r.layer;
    r.spare_scale = r.scale;
    r.spare_friction = r.friction;
    r.spare_bounciness = r.bounciness;
}

// Whether the spare body is what Build would make of the record's colliders now.
bool PhysicsSystem::SpareFits(const PhysicsBodyRecord& r) const {
    if (!r.spare || !r.id || !world_ || !world_->IsAlive(r.spare) || !world_->IsAlive(r.id) || r.parked) return false;
    if (r.child_slots != 0 || r.slots.empty()) return false;
    const Transform& t = r.owner->transform();
    if (r.owner->layer() != r.spare_layer || glm::abs(t.lossyScale()) != r.spare_scale) return false;
    const Collider* surface = nullptr;
    for (std::size_t i = 0; i < r.slots.size(); ++i) {
        const PhysicsBodyRecord::Slot& s = r.slots[i];
        const Collider& c = *s.collider;
        if (s.id != static_cast<ColliderId>(i) || !c.isActiveAndEnabled() || c.IsDestroying() || Doomed(c.gameObject())) return false;
        if (&c.gameObject() != r.owner || !(c.ShapeKey() == s.key)) return false;
        if (!surface || (surface->isTrigger && !c.isTrigger)) surface = &c;
    }
    return surface->friction == r.spare_friction && surface->bounciness == r.spare_bounciness;
}

// A Rigidbody with its default settings added to a static object that had one made ahead.
bool PhysicsSystem::SwapSpareIn(PhysicsBodyRecord& r) {
    Rigidbody* rb = r.rigidbody;
    if (!rb || !rb->enabled() || r.suspended || !(rb->Current() == Rigidbody::Defaults()) || !SpareFits(r)) return false;
    PhysicsWorld& w = *world_;
    for (std::size_t i = 0; i < r.slots.size(); ++i) w.SetTrigger(r.spare, static_cast<ColliderId>(i), r.slots[i].collider->isTrigger);
    const Transform& t = r.owner->transform();
    const glm::vec3 p = t.position();
    const glm::quat q = glm::normalize(t.rotation());
    w.SetPose(r.spare, p, q);
    if (!w.SwapIn(r.id, r.spare)) return false;
    std::swap(r.friction, r.spare_friction);
    std::swap(r.bounciness, r.spare_bounciness);
    std::swap(r.layer, r.spare_layer);
    std::swap(r.scale, r.spare_scale);
    for (auto& s : r.slots) {
        s.trigger = s.collider->isTrigger;
        s.collider->expects_rigidbody_ = false;  // the body it expected is in use
    }
    SetRecordMotion(r, rb->isKinematic ? MotionType::Kinematic : MotionType::Dynamic);
    r.matrix = t.localToWorldMatrix();
    r.owner_parent = t.parent();
    r.body_position = p;
    r.body_rotation = q;
    r.root_written = false;
    rb->Remember();
    return true;
}

ColliderDef PhysicsSystem::MakeColliderDef(const PhysicsBodyRecord& r, PhysicsBodyRecord::Slot& slot) const {
    return MakeColliderDef(r, slot, !r.IsStatic());
}

ColliderDef PhysicsSystem::MakeColliderDef(const PhysicsBodyRecord& r, PhysicsBodyRecord::Slot& slot, bool solidBody) const {
    const Collider& c = *slot.collider;
    const Transform& ct = c.transform();
    const Transform& ot = r.owner->transform();
    ColliderDef d;
    glm::vec3 scale(1.0f);
    slot.parent = ct.parent();
    slot.relative = glm::mat4(1.0f);
    if (&c.gameObject() == r.owner) {
        d.position = c.center;
    } else {
        // A child's collider: placed in the body's frame, sized by its scale relative to the body's.
        slot.relative = RelativeTo(ot, ct);
        d.position = glm::vec3(slot.relative * glm::vec4(c.center, 1.0f));
        d.rotation = glm::normalize(glm::inverse(ot.rotation()) * ct.rotation());
        scale = glm::abs(ct.lossyScale()) / glm::max(glm::abs(ot.lossyScale()), glm::vec3(1e-6f));
    }
    d.shape = c.Shape(scale, solidBody);
    d.trigger = c.isTrigger;
    slot.trigger = c.isTrigger;
    slot.key = c.ShapeKey();
    return d;
}

void PhysicsSystem::Build(PhysicsBodyRecord& r) {
    const bool parked = r.parked;  // made out of the world (its object is off)
    DestroyBody(r);
    if ((r.rigidbody && (r.suspended || !r.rigidbody->enabled())) || (!r.rigidbody && r.slots.empty())) return;
    r.parked = parked;
    PhysicsWorld& w = world();
    const Transform& t = r.owner->transform();
    BodyDef def;
    def.position = t.position();
    def.rotation = glm::normalize(t.rotation());
    def.layer = std::clamp(r.owner->layer(), 0, kLayerCount - 1);
    def.user_pointer = &r;
    def.in_world = !parked;
    if (const Rigidbody* rb = r.rigidbody) {
        SetMoving(def, *rb);
    } else {
        def.motion = MotionType::Static;
    }
    // The body's surface comes from its first solid collider.
    const Collider* surface = nullptr;
    for (const auto& s : r.slots) {
        if (!surface || (surface->isTrigger && !s.collider->isTrigger)) surface = s.collider;
    }
    if (surface) {
        def.friction = surface->friction;
        def.restitution = surface->bounciness;
    }
    r.friction = surface ? surface->friction : 0.0f;
    r.bounciness = surface ? surface->bounciness : 0.0f;
    for (auto& s : r.slots) def.colliders.push_back(MakeColliderDef(r, s));
    r.id = w.CreateBody(def);
    SetRecordMotion(r, def.motion);
    for (std::size_t i = 0; i < r.slots.size(); ++i) r.slots[i].id = static_cast<ColliderId>(i);
    r.layer = r.owner->layer();
    r.scale = glm::abs(t.lossyScale());
    if (r.scale != glm::vec3(1.0f)) w.SetScale(r.id, r.scale);
    r.matrix = t.localToWorldMatrix();
    r.owner_parent = t.parent();
    r.body_position = def.position;
    r.body_rotation = def.rotation;
    r.root_written = false;
    if (r.rigidbody) r.rigidbody->Remember();
    else PrepareSpare(r);
}

void PhysicsSystem::Rebuild(PhysicsBodyRecord& r) { Build(r); }

namespace {
// Puts a record in a list kept in creation order, or takes it out.
void SetListedInOrder(std::vector<PhysicsBodyRecord*>& list, PhysicsBodyRecord& r, bool listed) {
    if (!listed) {
        std::erase(list, &r);
        return;
    }
    const auto at = std::lower_bound(list.begin(), list.end(), &r,
                                     [](const PhysicsBodyRecord* a, const PhysicsBodyRecord* b) { return a->seq < b->seq; });
    list.insert(at, &r);
}
}  // namespace

void PhysicsSystem::CountChildSlots(PhysicsBodyRecord& r) {
    const bool had = r.child_slots > 0;
    r.child_slots = static_cast<int>(
        std::count_if(r.slots.begin(), r.slots.end(), [&](const auto& s) { return &s.collider->gameObject() != r.owner; }));
    if (had != (r.child_slots > 0)) SetListedInOrder(with_children_, r, !had);
}

void PhysicsSystem::SetRecordMotion(PhysicsBodyRecord& r, MotionType motion) {
    const bool was = r.motion == MotionType::Dynamic;
    r.motion = motion;
    if (was != (motion == MotionType::Dynamic)) SetListedInOrder(dynamic_, r, !was);
}

void PhysicsSystem::ListForSync(PhysicsBodyRecord& r) {
    if (r.listed) return;
    r.listed = true;
    to_sync_.push_back(&r);
}

void PhysicsSystem::AddSlot(PhysicsBodyRecord& r, Collider& c) {
    c.system_ = this;
    c.record_ = &r;
    r.slots.push_back({.collider = &c});
    CountChildSlots(r);
    if (r.id) {
        PhysicsBodyRecord::Slot& s = r.slots.back();
        DropSpare(r);
        s.id = world().AddCollider(r.id, MakeColliderDef(r, s));
    } else {
        Build(r);
    }
}

void PhysicsSystem::RemoveSlot(PhysicsBodyRecord& r, Collider& c) {
    auto it = std::find_if(r.slots.begin(), r.slots.end(), [&](const auto& s) { return s.collider == &c; });
    if (it != r.slots.end()) {
        // A body whose object is being destroyed goes whole: taking its colliders out one by one
        // would reshape it (out of the world and in again) on its way out.
        if (r.id && it->id != kNoCollider && world_) {
            if (Doomed(*r.owner)) DestroyBody(r);
            else world_->RemoveCollider(r.id, it->id);
            DropSpare(r);
        }
        r.slots.erase(it);
        CountChildSlots(r);
    }
    c.system_ = nullptr;
    c.record_ = nullptr;
    if (r.slots.empty() && !r.rigidbody) RemoveRecord(r);
}

// Colliders below a Rigidbody's object that now belong to it leave the bodies they were in.
void PhysicsSystem::AdoptColliders(PhysicsBodyRecord& r) {
    std::vector<Collider*>& found = found_;
    found.clear();
    r.owner->GetComponentsInChildren<Collider>(found);
    for (Collider* c : found) {
        if (!c->record_ || c->record_ == &r || c->system_ != this || c->IsDestroying()) continue;
        if (NearestBody(*c, nullptr) != r.rigidbody) continue;
        RemoveSlot(*c->record_, *c);
        c->system_ = this;
        c->record_ = &r;
        r.slots.push_back({.collider = c});
    }
    found.clear();
    CountChildSlots(r);
}

// ---------------------------------------------------------------------------------------------
// Component events

void PhysicsSystem::ColliderEnabled(Collider& c) {
    if (c.record_) {
        Unpark(*c.record_);
        return;
    }
    Rigidbody* rb = NearestBody(c, nullptr);
    GameObject& owner = rb ? rb->gameObject() : c.gameObject();
    PhysicsBodyRecord* r = RecordOf(&owner);
    if (!r) {
        r = &MakeRecord(owner, rb);
    } else if (rb && r->rigidbody != rb) {
        // The object's Rigidbody exists but has not been switched on yet: its body replaces the static one.
        r->rigidbody = rb;
        rb->system_ = this;
        rb->record_ = r;
        DestroyBody(*r);
    }
    AddSlot(*r, c);
}

void PhysicsSystem::ColliderDisabled(Collider& c) {
    if (!c.record_) {
        c.system_ = nullptr;
        return;
    }
    PhysicsBodyRecord& r = *c.record_;
    // Its object switched off (the collider itself still on), and with it the whole body: the
    // body leaves the world whole and comes back when the object is switched on.
    if (c.enabled() && !c.IsDestroying() && !Doomed(c.gameObject()) && &c.gameObject() == r.owner && Parkable(r)) {
        Park(r);
        return;
    }
    RemoveSlot(r, c);
}

void PhysicsSystem::ColliderForgotten(Collider& c) {
    PhysicsBodyRecord* r = c.record_;
    c.system_ = nullptr;
    c.record_ = nullptr;
    if (!r) return;
    // Its object may be half freed by now (a body made ahead for an object that never woke,
    // freed with it): nothing of the objects is read. The body goes, and is made again without
    // this collider when it is next needed.
    const bool parked = r->parked;
    std::erase_if(r->slots, [&](const PhysicsBodyRecord::Slot& s) { return s.collider == &c; });
    CountChildSlots(*r);
    DestroyBody(*r);
    if (r->slots.empty() && !r->rigidbody) {
        RemoveRecord(*r);
        return;
    }
    r->parked = parked;
    if (!parked) ListForSync(*r);
}

void PhysicsSystem::SetTrigger(Collider& c, bool trigger) {
    PhysicsBodyRecord* r = c.record_;
    if (!r) return;
    PhysicsBodyRecord::Slot* s = r->Find(&c);
    if (!s) return;
    if (r->id && s->id != kNoCollider) world().SetTrigger(r->id, s->id, trigger);
    s->trigger = trigger;
}

void PhysicsSystem::RefreshCollider(Collider& c) {
    PhysicsBodyRecord* r = c.record_;
    if (!r || !r->id) return;
    PhysicsBodyRecord::Slot* s = r->Find(&c);
    if (!s || s->id == kNoCollider) return;
    PhysicsWorld& w = world();
    if (!(c.ShapeKey() == s->key)) {
        DropSpare(*r);
        w.RemoveCollider(r->id, s->id);
        s->id = w.AddCollider(r->id, MakeColliderDef(*r, *s));
    } else if (c.isTrigger != s->trigger) {
        w.SetTrigger(r->id, s->id, c.isTrigger);
        s->trigger = c.isTrigger;
    }
}

void PhysicsSystem::RigidbodyEnabled(Rigidbody& rb) {
    GameObject& owner = rb.gameObject();
    PhysicsBodyRecord* r = RecordOf(&owner);
    bool rebuild = false;
    if (!r) {
        r = &MakeRecord(owner, &rb);
        rebuild = true;
    } else if (r->rigidbody != &rb) {
        r->rigidbody = &rb;  // a Rigidbody added to an object with colliders: static becomes dynamic
        rb.system_ = this;
        rb.record_ = r;
        rebuild = true;
    }
    if (r->parked && !rebuild) {
        Unpark(*r);
        const std::size_t before = r->slots.size();
        AdoptColliders(*r);
        if (r->slots.size() != before) Build(*r);
        return;
    }
    if (r->suspended || !r->id) rebuild = true;
    r->suspended = false;
    const std::size_t before = r->slots.size();
    AdoptColliders(*r);
    if (r->slots.size() == before && rebuild && SwapSpareIn(*r)) return;
    if (rebuild || r->slots.size() != before) Build(*r);
}

void PhysicsSystem::RigidbodyDisabled(Rigidbody& rb) {
    PhysicsBodyRecord* r = rb.record_;
    if (!r) return;
    if (rb.IsDestroying() || Doomed(rb.gameObject())) {
        RigidbodyRemoved(rb);
        return;
    }
    r->suspended = true;
    if (Parkable(*r)) Park(*r);
    else DestroyBody(*r);
}

void PhysicsSystem::RigidbodyRemoved(Rigidbody& rb) {
    PhysicsBodyRecord* r = rb.record_;
    rb.system_ = nullptr;
    rb.record_ = nullptr;
    if (!r) return;
    std::vector<Collider*> colliders;
    for (auto& s : r->slots) colliders.push_back(s.collider);
    r->rigidbody = nullptr;
    RemoveRecord(*r);
    // The colliders stay where they are, in the body of the next Rigidbody up or a static one.
    for (Collider* c : colliders) {
        if (c->IsDestroying() || Doomed(c->gameObject()) || !c->isActiveAndEnabled()) continue;
        Rigidbody* next = NearestBody(*c, &rb);
        GameObject& owner = next ? next->gameObject() : c->gameObject();
        PhysicsBodyRecord* to = RecordOf(&owner);
        if (!to) to = &MakeRecord(owner, next);
        AddSlot(*to, *c);
    }
}

void PhysicsSystem::RigidbodyForgotten(Rigidbody& rb) {
    PhysicsBodyRecord* r = rb.record_;
    rb.system_ = nullptr;
    rb.record_ = nullptr;
    if (!r) return;
    r->rigidbody = nullptr;
    RemoveRecord(*r);
}

// ---------------------------------------------------------------------------------------------
// The step

void PhysicsSystem::FixedStep(float dt) {
    PhysicsWorld& w = world();
    SyncBeforeStep();
    w.Step(dt);
    WriteBackAfterStep();
    DispatchContacts();
}

void PhysicsSystem::SyncBeforeStep() {
    moved_.clear();
    // What changed since the last step, and the bodies with child colliders, in creation order
    // (the order every body was once looked at in, so the world gets its calls in that order).
    syncing_.swap(to_sync_);
    for (PhysicsBodyRecord* r : with_children_) {
        if (!r->listed) {
            r->listed = true;
            syncing_.push_back(r);
        }
    }
    for (PhysicsBodyRecord* r : syncing_) r->listed = false;
    const auto bySeq = [](const PhysicsBodyRecord* a, const PhysicsBodyRecord* b) { return a->seq < b->seq; };
    if (!std::is_sorted(syncing_.begin(), syncing_.end(), bySeq)) std::sort(syncing_.begin(), syncing_.end(), bySeq);
    for (std::size_t i = 0; i < syncing_.size(); ++i) {
        if (PhysicsBodyRecord* r = syncing_[i]) SyncRecord(*r, moved_);
    }
    syncing_.clear();
    // Colliders whose object was moved under another body (or out from under one) change body.
    for (Collider* c : moved_) {
        if (c->record_) RemoveSlot(*c->record_, *c);
        ColliderEnabled(*c);
    }
}

void PhysicsSystem::SyncRecord(PhysicsBodyRecord& r, std::vector<Collider*>& moved) {
    if (!r.xf || r.parked) return;  // a parked body is placed when it comes back
    if (!r.id) {
        Build(r);  // after a scene change, or a body that could not be made before
        // One that could be made but was not is tried again next step; a switched-off
        // Rigidbody or an empty static body is built when that changes.
        const bool waiting = r.rigidbody ? (r.suspended || !r.rigidbody->enabled()) : r.slots.empty();
        if (!r.id && !waiting) ListForSync(r);
        if (!r.id) return;
    }
    PhysicsWorld& w = *world_;
    if (r.owner->layer() != r.layer) {
        r.layer = r.owner->layer();
        w.SetLayer(r.id, r.layer);
    }
    const Transform& ot = *r.xf;
    // A static object moved under a Rigidbody joins its body; a child's collider that changed
    // parent may belong elsewhere now, and one that moved within its body is placed again.
    const bool ownerMoved = r.IsStatic() && ot.parent() != r.owner_parent;
    if (ownerMoved || r.child_slots > 0) {
        for (auto& s : r.slots) {
            Collider& c = *s.collider;
            const Transform& ct = c.transform();
            if (&ct == &ot && !ownerMoved) continue;
            if (ct.parent() != s.parent) {
                Rigidbody* rb = NearestBody(c, nullptr);
                if ((rb ? &rb->gameObject() : &c.gameObject()) != r.owner) {
                    moved.push_back(&c);
                    continue;
                }
                s.parent = ct.parent();
            }
            if (&ct != &ot && !NearlyEqual(RelativeTo(ot, ct), s.relative, 1e-4f)) {
                DropSpare(r);
                w.RemoveCollider(r.id, s.id);
                s.id = w.AddCollider(r.id, MakeColliderDef(r, s));
            }
        }
        r.owner_parent = ot.parent();
    }
    if (r.root_written) {
        // A dynamic root object: its Transform holds exactly what the last step wrote, unless
        // code has moved it since.
        if (!ot.parent() && ot.localPosition() == r.written_position && ot.localRotation() == r.written_rotation &&
            glm::abs(ot.localScale()) == r.scale) {
            return;
        }
        r.root_written = false;
    } else if (ot.localToWorldMatrix() == r.matrix) {
        return;
    }
    const glm::mat4& m = ot.localToWorldMatrix();
    const glm::vec3 scale = glm::abs(ot.lossyScale());
    if (glm::any(glm::greaterThan(glm::abs(scale - r.scale), glm::vec3(1e-6f)))) {
        w.SetScale(r.id, scale);
        r.scale = scale;
    }
    const glm::vec3 p = ot.position();
    const glm::quat q = glm::normalize(ot.rotation());
    if (r.motion == MotionType::Kinematic) {
        w.MoveKinematic(r.id, p, q);  // travels there over the step, pushing what it meets
    } else {
        w.SetPose(r.id, p, q);
        r.body_position = glm::vec3(std::numeric_limits<float>::quiet_NaN());  // written back after the step
    }
    r.matrix = m;
}

void PhysicsSystem::WriteBackAfterStep() {
    PhysicsWorld& w = *world_;
    for (PhysicsBodyRecord* dynamic : dynamic_) {
        PhysicsBodyRecord& r = *dynamic;
        if (!r.id || r.parked || r.motion != MotionType::Dynamic) continue;
        const glm::vec3 p = w.Position(r.id);
        const glm::quat q = w.Rotation(r.id);
        Transform& t = r.owner->transform();
        if (p == r.body_position && q == r.body_rotation) {  // asleep
            r.step_from_position = r.written_position;
            r.step_from_rotation = r.written_rotation;
            continue;
        }
        r.body_position = p;
        r.body_rotation = q;
        if (!t.parent()) {
            // Drawn from the last step's pose, or from here when code has just moved the object.
            const bool fromLast = r.root_written;
            r.step_from_position = fromLast ? r.written_position : p;
            r.step_from_rotation = fromLast ? r.written_rotation : q;
            t.SetLocalPosition(p);
            t.SetLocalRotation(q);
            r.written_position = t.localPosition();
            r.written_rotation = t.localRotation();
            r.root_written = true;
        } else {
            t.SetPositionAndRotation(p, q);
            r.matrix = t.localToWorldMatrix();
            r.root_written = false;
        }
    }
}

void PhysicsSystem::LateTick() {
    const float f = Time().fixedStepFraction;
    for (PhysicsBodyRecord* r : drawn_) r->drawn = false;
    drawn_.clear();
    for (PhysicsBodyRecord* dynamic : dynamic_) {
        PhysicsBodyRecord& r = *dynamic;
        if (!r.id || r.parked || r.motion != MotionType::Dynamic || !r.root_written) continue;
        Transform& t = r.owner->transform();
        if (t.parent() || t.localPosition() != r.written_position || t.localRotation() != r.written_rotation) continue;
        const glm::vec3 p = glm::mix(r.step_from_position, r.written_position, f);
        const glm::quat q = glm::slerp(r.step_from_rotation, r.written_rotation, f);
        if (p == r.written_position && q == r.written_rotation) continue;
        t.SetLocalPosition(p);
        t.SetLocalRotation(q);
        r.drawn = true;
        drawn_.push_back(&r);
        r.drawn_position = t.localPosition();
        r.drawn_rotation = t.localRotation();
    }
}

void PhysicsSystem::EndFrame() {
    for (PhysicsBodyRecord* drawn : drawn_) {
        PhysicsBodyRecord& r = *drawn;
        if (!r.drawn) continue;
        r.drawn = false;
        // Moved by code since it was drawn: that move stands, and the next step takes it up.
        Transform& t = r.owner->transform();
        if (t.parent() || t.localPosition() != r.drawn_position || t.localRotation() != r.drawn_rotation) continue;
        t.SetLocalPosition(r.written_position);
        t.SetLocalRotation(r.written_rotation);
        // Setting a rotation normalises it again, which can move its last bits: what the
        // Transform holds now is what the next step compares against.
        r.written_position = t.localPosition();
        r.written_rotation = t.localRotation();
    }
    drawn_.clear();
}

// ---------------------------------------------------------------------------------------------
// Contacts

void PhysicsSystem::DispatchContacts() {
    delivered_.clear();
    dispatching_ = true;
    ContactEvent e;
    while (world_ && world_->PollContact(e)) {
        if (e.type == ContactType::CollisionExit) continue;
        auto* ra = static_cast<PhysicsBodyRecord*>(world_->UserPointer(e.body_a));
        auto* rb = static_cast<PhysicsBodyRecord*>(world_->UserPointer(e.body_b));
        if (!ra || !rb) continue;
        Collider* ca = ra->ColliderFor(e.collider_a);
        Collider* cb = rb->ColliderFor(e.collider_b);
        if (!ca || !cb || ca->IsDestroying() || cb->IsDestroying()) continue;
        if (Doomed(ca->gameObject()) || Doomed(cb->gameObject())) continue;
        DeliverSide(*ra, *ca, *rb, *cb, e, true);
        DeliverSide(*rb, *cb, *ra, *ca, e, false);
    }
    dispatching_ = false;
    FreeRetired();
}

void PhysicsSystem::DeliverSide(PhysicsBodyRecord& self, Collider& mine, PhysicsBodyRecord& other, Collider& theirs,
                                const ContactEvent& e, bool isA) {
    GameObject* own = &mine.gameObject();
    GameObject* body = self.owner != own ? self.owner : nullptr;
    if (e.type == ContactType::CollisionEnter) {
        Collision col;
        col.collider = &theirs;
        col.rigidbody = other.rigidbody;
        col.gameObject = other.rigidbody ? other.owner : &theirs.gameObject();
        col.transform = &col.gameObject->transform();
        col.thisCollider = &mine;
        col.point = e.point;
        col.normal = isA ? e.normal : -e.normal;
        col.impulse = col.normal * e.impulse;
        col.relativeVelocity = isA ? -e.relative_velocity : e.relative_velocity;
        Deliver(own, Delivery::CollisionEnter, theirs, &col);
        Deliver(body, Delivery::CollisionEnter, theirs, &col);
        return;
    }
    const Delivery kind = e.type == ContactType::TriggerEnter ? Delivery::TriggerEnter : Delivery::TriggerExit;
    Deliver(own, kind, theirs, nullptr);
    Deliver(body, kind, theirs, nullptr);
}

void PhysicsSystem::Deliver(GameObject* receiver, Delivery kind, Collider& other, const Collision* collision) {
    if (!receiver) return;
    const auto key = std::make_tuple(static_cast<const GameObject*>(receiver), static_cast<const Collider*>(&other), kind);
    if (std::find(delivered_.begin(), delivered_.end(), key) != delivered_.end()) return;
    delivered_.push_back(key);
    const auto& comps = receiver->components();
    const std::size_t n = comps.size();  // components added by a handler wait for the next contact
    for (std::size_t i = 0; i < n && i < comps.size(); ++i) {
        if (Doomed(*receiver) || !receiver->activeInHierarchy()) return;
        Component* comp = comps[i].get();
        if (!comp->enabled() || comp->IsDestroying()) continue;
        switch (kind) {
        case Delivery::TriggerEnter: comp->OnTriggerEnter(other); break;
        case Delivery::TriggerExit: comp->OnTriggerExit(other); break;
        case Delivery::CollisionEnter: comp->OnCollisionEnter(*collision); break;
        }
    }
}

void PhysicsSystem::FreeRetired() { retired_.clear(); }

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsSystem::Raycast(const RayQuery& query, RaycastHit* hit) {
    if (!world_) return false;
    const std::optional<RayHit> h = world_->RayCast(query);
    if (!h) return false;
    if (hit) {
        *hit = RaycastHit{};
        hit->point = h->point;
        hit->normal = h->normal;
        hit->distance = h->distance;
        if (auto* r = static_cast<PhysicsBodyRecord*>(world_->UserPointer(h->body))) {
            hit->collider = r->ColliderFor(h->collider);
            hit->rigidbody = r->rigidbody;
            hit->transform = r->rigidbody ? &r->owner->transform()
                                          : (hit->collider ? &hit->collider->transform() : &r->owner->transform());
        }
    }
    return true;
}

}  // namespace engine
