// Rigidbody and collider components, ray casts and layers. The bodies themselves are made and
// kept by the PhysicsSystem (physics_system.cpp).

#include "platform/physics/physics_components.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"

namespace engine {

namespace {

// Held here so that it can be read and set with no world present.
glm::vec3 g_gravity{0.0f, -9.81f, 0.0f};

// ---- layers

struct LayerTable {
    // Indexed by layer number; an empty string is a layer without a name.
    std::array<std::string, kLayerCount> names;
    // Kept symmetric: bit b of entry a and bit a of entry b must always agree, because Collide
    // reads only one of them.
    std::array<std::uint32_t, kLayerCount> collide{};  // per layer: the layers it collides with
    bool tried = false;                                // the content file was looked for
};

// Every layer collides with every other, and tried stays false so that the next lookup still looks
// for the content file.
LayerTable BuiltInLayers() {
    LayerTable t;
    t.names[0] = "Default";
    t.names[1] = "TransparentFX";
    t.names[2] = "Ignore Raycast";
    t.names[4] = "Water";
    t.names[5] = "UI";
    t.collide.fill(kAllLayers);
    return t;
}

LayerTable& Layers() {
    static LayerTable table = BuiltInLayers();
    return table;
}

// Reads content/config/layers.json of the running engine the first time layers are asked for.
LayerTable& LoadedLayers() {
    LayerTable& t = Layers();
    if (!t.tried) {
        // Set before the attempt, so a missing or broken file is not read again at each query.
        // Reset clears it.
        t.tried = true;
        if (Engine* e = Engine::CurrentOrNull(); e && !e->options().contentDir.empty()) {
            const auto file = e->options().contentDir / "config" / "layers.json";
            std::error_code ec;
            if (std::filesystem::exists(file, ec)) LayerMask::Load(file);
        }
    }
    return t;
}

// ---- meshes for mesh colliders

MeshCollider::MeshSource& MeshSourceSlot() {
    static MeshCollider::MeshSource source;
    return source;
}

glm::vec3 Abs(const glm::vec3& v) { return glm::abs(v); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rigidbody

Rigidbody::~Rigidbody() {
    if (system_) system_->RigidbodyForgotten(*this);
}

void Rigidbody::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("mass", mass);
    v.Field("drag", drag);
    v.Field("angularDrag", angularDrag);
    v.Field("useGravity", useGravity);
    v.Field("isKinematic", isKinematic);
    v.Field("continuous", continuous);
    v.Field("centerOfMass", centerOfMass);
}

// A component that already belongs to a system goes back to that one; only a new one takes the
// current system. The other callbacks act only once system_ is set.
void Rigidbody::OnEnable() {
    if (PhysicsSystem* s = system_ ? system_ : PhysicsSystem::Current()) s->RigidbodyEnabled(*this);
}

void Rigidbody::OnDisable() {
    if (system_) system_->RigidbodyDisabled(*this);
}

void Rigidbody::OnDestroy() {
    if (system_) system_->RigidbodyRemoved(*this);
}

// applied_ is the snapshot of what the body was last given; ApplySettings compares the fields with
// it to find what changed.
void Rigidbody::Remember() { applied_ = Current(); }

Rigidbody::Applied Rigidbody::Defaults() {
    // Taken from a real component, so the defaults follow the member initialisers without a second
    // list to maintain.
    static const Applied defaults = [] {
        const Rigidbody fresh;
        return fresh.Current();
    }();
    return defaults;
}

// A parked body still has an id but does not count as one: reads then fall back to the transform
// or zero, and forces are dropped.
bool Rigidbody::hasBody() const { return system_ && record_ && record_->id && !record_->parked; }
BodyId Rigidbody::bodyId() const { return hasBody() ? record_->id : BodyId{}; }
PhysicsWorld* Rigidbody::world() const { return hasBody() ? &system_->world() : nullptr; }

// The setting fields can be written directly, so the velocity setters and force calls run this
// first; otherwise they would act on a body with, say, its old mass. Without a body nothing is
// sent and applied_ is left alone, so the difference is still there to be found later.
void Rigidbody::ApplySettings() {
    if (!hasBody() || Current() == applied_) return;
    // Tested first because it returns: when the centre of mass and the mass change together, the
    // separate calls below are not made and the rebuild has to carry both.
    if (centerOfMass != applied_.centerOfMass) {
        system_->Rebuild(*record_);  // the world fixes the centre of mass when it makes a body
        return;
    }
    PhysicsWorld& w = system_->world();
    const BodyId id = record_->id;
    if (isKinematic != applied_.isKinematic) {
        w.SetKinematic(id, isKinematic);
        // The system's record must change along with the world, or the two would disagree about
        // how the body moves.
        system_->SetRecordMotion(*record_, isKinematic ? MotionType::Kinematic : MotionType::Dynamic);
    }
    if (mass != applied_.mass) w.SetMass(id, mass);
    if (drag != applied_.drag) w.SetDrag(id, drag);
    if (angularDrag != applied_.angularDrag) w.SetAngularDrag(id, angularDrag);
    if (useGravity != applied_.useGravity) w.SetUseGravity(id, useGravity);
    if (continuous != applied_.continuous) w.SetContinuous(id, continuous);
    Remember();
}

// These setters store the value even when there is no body, so it is not lost; ApplySettings then
// decides whether anything can be sent.
void Rigidbody::SetKinematic(bool kinematic) { isKinematic = kinematic; ApplySettings(); }
void Rigidbody::SetMass(float kg) { mass = kg; ApplySettings(); }
void Rigidbody::SetDrag(float d) { drag = d; ApplySettings(); }
void Rigidbody::SetAngularDrag(float d) { angularDrag = d; ApplySettings(); }
void Rigidbody::SetUseGravity(bool use) { useGravity = use; ApplySettings(); }
void Rigidbody::SetContinuous(bool on) { continuous = on; ApplySettings(); }

glm::vec3 Rigidbody::velocity() const { return hasBody() ? system_->world().Velocity(record_->id) : glm::vec3(0.0f); }

void Rigidbody::SetVelocity(const glm::vec3& v) {
    ApplySettings();
    // With no body the velocity is dropped, not kept for later, unlike the settings above.
    if (hasBody()) system_->world().SetVelocity(record_->id, v);
}

glm::vec3 Rigidbody::angularVelocity() const {
    return hasBody() ? system_->world().AngularVelocity(record_->id) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    ApplySettings();
    if (hasBody()) system_->world().SetAngularVelocity(record_->id, w);
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
    return hasBody() ? system_->world().PointVelocity(record_->id, worldPoint) : glm::vec3(0.0f);
}

glm::vec3 Rigidbody::position() const {
    // The world's own pose is preferred, as it can differ from the transform's.
    return hasBody() ? system_->world().Position(record_->id) : transform().position();
}

glm::quat Rigidbody::rotation() const {
    return hasBody() ? system_->world().Rotation(record_->id) : transform().rotation();
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
    // The fallback goes through the full matrix, scale included: a centre of (0, 1, 0) on an
    // unrotated object at the origin with scale 2 gives (0, 2, 0).
    return hasBody() ? system_->world().CenterOfMass(record_->id) : transform().TransformPoint(centerOfMass);
}

// Moves the transform rather than the body; the physics system learns of it as it does of any
// other transform change.
void Rigidbody::MovePosition(const glm::vec3& p) { transform().SetPosition(p); }
void Rigidbody::MoveRotation(const glm::quat& q) { transform().SetRotation(q); }

void Rigidbody::AddForce(const glm::vec3& f, ForceMode mode) {
    ApplySettings();
    if (hasBody()) system_->world().AddForce(record_->id, f, mode, Space::World);
}

void Rigidbody::AddRelativeForce(const glm::vec3& f, ForceMode mode) {
    ApplySettings();
    // Same as AddForce except that the vector is read along the body's own axes.
    if (hasBody()) system_->world().AddForce(record_->id, f, mode, Space::Local);
}

void Rigidbody::AddTorque(const glm::vec3& t, ForceMode mode) {
    ApplySettings();
    if (hasBody()) system_->world().AddTorque(record_->id, t, mode, Space::World);
}

void Rigidbody::AddRelativeTorque(const glm::vec3& t, ForceMode mode) {
    ApplySettings();
    if (hasBody()) system_->world().AddTorque(record_->id, t, mode, Space::Local);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& worldPoint, ForceMode mode) {
    ApplySettings();
    if (hasBody()) system_->world().AddForceAtPosition(record_->id, f, worldPoint, mode);
}

// ---------------------------------------------------------------------------------------------
// Colliders

Collider::~Collider() {
    if (system_) system_->ColliderForgotten(*this);
}

void Collider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("isTrigger", isTrigger);
    v.Field("center", center);
    v.Field("friction", friction);
    v.Field("bounciness", bounciness);
}

void Collider::OnEnable() {
    if (PhysicsSystem* s = system_ ? system_ : PhysicsSystem::Current()) s->ColliderEnabled(*this);
}

void Collider::OnDisable() {
    if (system_) system_->ColliderDisabled(*this);
}

void Collider::OnDestroy() {
    // The same call as in OnDisable, so a collider that was disabled earlier can reach
    // ColliderDisabled twice if system_ is still set.
    if (system_) system_->ColliderDisabled(*this);
}

void Collider::SetTrigger(bool trigger) {
    isTrigger = trigger;
    // Goes straight to the system instead of through Refresh, since being a trigger does not alter
    // the shape and is not part of ShapeKey.
    if (system_ && record_) system_->SetTrigger(*this, trigger);
}

void Collider::SetCenter(const glm::vec3& c) {
    center = c;
    Refresh();
}

void Collider::Refresh() {
    // Without a record there is no shape in use to update; the new value simply waits in the
    // field.
    if (system_ && record_) system_->RefreshCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // Once there is a record its answer is final, even when null. Before that, the nearest
    // Rigidbody is looked up through the hierarchy.
    if (record_) return record_->rigidbody;
    return GetComponentInParent<Rigidbody>();
}

bool Collider::inWorld() const { return record_ && record_->id && !record_->parked; }

void Collider::ExpectRigidbody() {
    // Remembered even when no record exists yet; with one, the spare is prepared at once.
    expects_rigidbody_ = true;
    if (system_ && record_) system_->PrepareSpare(*record_);
}

// Gathers the fields the shape is built from. Derived classes start from this key and add their
// own, so a new field that alters Shape() belongs in the matching ShapeKey() too.
ColliderShapeKey Collider::ShapeKey() const {
    ColliderShapeKey k;
    k.center = center;
    return k;
}

void BoxCollider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("size", size);
}

void BoxCollider::SetSize(const glm::vec3& s) {
    size = s;
    Refresh();
}

// ShapeDef::Box gets half extents, made positive so that a mirrored scale works: size (2, 4, 6)
// with scale (1, -1, 0.5) gives (1, 2, 1.5).
ShapeDef BoxCollider::Shape(const glm::vec3& scale, bool) const { return ShapeDef::Box(Abs(size * scale) * 0.5f); }

ColliderShapeKey BoxCollider::ShapeKey() const {
    ColliderShapeKey k = Collider::ShapeKey();
    k.size = size;
    return k;
}

void SphereCollider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("radius", radius);
}

void SphereCollider::SetRadius(float r) {
    radius = r;
    Refresh();
}

ShapeDef SphereCollider::Shape(const glm::vec3& scale, bool) const {
    const glm::vec3 s = Abs(scale);
    // A sphere cannot stretch, so the largest axis decides: radius 0.5 with scale (1, -3, 2) gives
    // 1.5.
    return ShapeDef::Sphere(std::abs(radius) * std::max({s.x, s.y, s.z}));
}

ColliderShapeKey SphereCollider::ShapeKey() const {
    ColliderShapeKey k = Collider::ShapeKey();
    k.radius = radius;
    return k;
}

void CapsuleCollider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("radius", radius);
    v.Field("height", height);
    v.Field("direction", direction);
}

void CapsuleCollider::SetSize(float r, float h) {
    radius = r;
    height = h;
    Refresh();
}

ShapeDef CapsuleCollider::Shape(const glm::vec3& scale, bool) const {
    const int axis = std::clamp(direction, 0, 2);
    const glm::vec3 s = Abs(scale);
    // The two axes across the capsule, found by wrapping round: for axis 1 they are 2 and 0. The
    // larger scale sets the radius.
    const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    const float r = std::abs(radius) * across;
    // The height includes the round ends, so it can't be less than two radii. Radius 0.5 and
    // height 2 along y with scale (1, 3, 2) give radius 1 and height 6; height 0.5 would give 1.5,
    // raised to 2.
    return ShapeDef::Capsule(r, std::max(std::abs(height) * s[axis], 2.0f * r), axis);
}

ColliderShapeKey CapsuleCollider::ShapeKey() const {
    ColliderShapeKey k = Collider::ShapeKey();
    k.radius = radius;
    k.height = height;
    k.direction = direction;
    return k;
}

void MeshCollider::SetMeshSource(MeshSource source) { MeshSourceSlot() = std::move(source); }
bool MeshCollider::HasMeshSource() { return static_cast<bool>(MeshSourceSlot()); }

void MeshCollider::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Asset("mesh", "mesh", mesh);
    v.Field("convex", convex);
}

void MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices) {
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    // The key does not look at the points themselves, so this count is what shows that the mesh
    // was replaced.
    ++revision_;
    Refresh();
}

ShapeDef MeshCollider::Shape(const glm::vec3& scale, bool solidBody) const {
    // Copied because the scale is multiplied into the points below, while the stored mesh must
    // stay unscaled for the next call.
    std::vector<glm::vec3> points = vertices_;
    std::vector<std::uint32_t> indices = indices_;
    // Vertices given through SetMesh win over the mesh source. The warning comes only when a
    // source is set and fails; with no source the points just stay empty.
    if (points.empty() && MeshSourceSlot() && !MeshSourceSlot()(*this, points, indices)) {
        log::Warn("MeshCollider on {}: no mesh \"{}\"", gameObject().Path(), mesh.name);
    }
    for (glm::vec3& p : points) p *= scale;
    // A solid body gets a hull even if convex is off, and a hull needs no indices.
    if (convex || solidBody) return ShapeDef::Hull(std::move(points));
    return ShapeDef::Mesh(std::move(points), std::move(indices));
}

ColliderShapeKey MeshCollider::ShapeKey() const {
    ColliderShapeKey k = Collider::ShapeKey();
    // The key has no field for convex, so direction, which a mesh does not otherwise use, carries
    // it.
    k.direction = convex ? 1 : 0;
    // Mixes the revision with the name, so either a new SetMesh or another asset name changes the
    // value.
    k.revision = revision_ * 1000003u + std::hash<std::string>{}(mesh.name);
    return k;
}

// ---------------------------------------------------------------------------------------------
// Collision, ray casts, gravity

const std::string& Collision::tag() const {
    // A static, so that the returned reference stays valid when there is no game object.
    static const std::string none;
    return gameObject ? gameObject->tag() : none;
}

const std::string& Collision::name() const {
    static const std::string none;
    return gameObject ? gameObject->name() : none;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, std::uint32_t layerMask,
                      RaycastHit* hit) {
    PhysicsSystem* s = PhysicsSystem::Current();
    // With no system the ray misses and hit is left as it was.
    if (!s) return false;
    RayQuery q;
    q.origin = origin;
    q.direction = direction;
    // An infinite length times a direction component of 0 would be NaN, so an endless ray gets a
    // long finite length instead.
    q.max_distance = std::isfinite(maxDistance) ? maxDistance : 1.0e5f;
    q.layer_mask = layerMask;
    q.hit_triggers = queriesHitTriggers;
    return s->Raycast(q, hit);
}

glm::vec3 Physics::gravity() { return g_gravity; }

void Physics::SetGravity(const glm::vec3& g) {
    g_gravity = g;
    if (PhysicsSystem* s = PhysicsSystem::Current(); s && s->hasWorld()) s->world().SetGravity(g);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    // Also keeps the shifts below within the width of the mask.
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return;
    LayerTable& t = LoadedLayers();
    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
    if (ignore) {
        // Both halves of the pair change, to keep the table symmetric: ignoring 4 and 5 clears bit
        // 5 of entry 4 and bit 4 of entry 5.
        t.collide[ua] &= ~(1u << b);
        t.collide[ub] &= ~(1u << a);
    } else {
        t.collide[ua] |= 1u << b;
        t.collide[ub] |= 1u << a;
    }
    if (PhysicsSystem* s = PhysicsSystem::Current(); s && s->hasWorld()) s->world().SetLayerCollision(a, b, !ignore);
}

// A layer out of range counts as ignored, because Collide answers false for it.
bool Physics::GetIgnoreLayerCollision(int a, int b) { return !LayerMask::Collide(a, b); }

// ---------------------------------------------------------------------------------------------
// Layers

int LayerMask::NameToLayer(std::string_view name) {
    const LayerTable& t = LoadedLayers();
    // Without this an empty name would match the first unnamed layer, such as 3 in the built-in
    // table.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i) {
        if (t.names[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return LoadedLayers().names[static_cast<std::size_t>(layer)];
}

std::uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (std::string_view n : names) {
        const int layer = NameToLayer(n);
        // Unknown names add nothing, so a list of only unknown names gives 0. With the built-in
        // table "Default" and "UI" give 1 | 32 = 33.
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

std::uint32_t LayerMask::GetMask(const std::vector<std::string>& names) {
    std::uint32_t mask = 0;
    for (const std::string& n : names) {
        const int layer = NameToLayer(n);
        if (layer >= 0) mask |= 1u << layer;
    }
    return mask;
}

bool LayerMask::Collide(int a, int b) {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return false;
    return (LoadedLayers().collide[static_cast<std::size_t>(a)] & (1u << b)) != 0;
}

bool LayerMask::Load(const std::filesystem::path& file) {
    // Takes Layers() and not LoadedLayers(), which would first read the content file when this is
    // called directly. Everything is built in a separate table, so a failed load leaves the
    // current names and pairs as they were.
    LayerTable& t = Layers();
    // Set even if the load fails, so a later lookup does not replace the table with the content
    // file.
    t.tried = true;
    std::ifstream in(file);
    if (!in) {
        log::Error("layers: cannot read {}", file.string());
        return false;
    }
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    const auto layers = doc.is_object() ? doc.find("layers") : doc.end();
    if (!doc.is_object() || layers == doc.end() || !layers->is_array() || layers->size() > kLayerCount) {
        log::Error("layers: {} needs \"layers\": a list of at most {} names", file.string(), kLayerCount);
        return false;
    }
    // Starts without the built-in names: the file's list replaces them entirely.
    LayerTable next;
    next.tried = true;
    next.collide.fill(kAllLayers);
    for (std::size_t i = 0; i < layers->size(); ++i) {
        const auto& name = (*layers)[i];
        // The position in the list is the layer number and null leaves a gap: ["Default", null,
        // "Car"] puts "Car" on 2. Any other type is logged and its layer stays unnamed.
        if (name.is_string()) next.names[i] = name.get<std::string>();
        else if (!name.is_null()) log::Error("layers: {}: layer {} is not a name", file.string(), i);
    }
    auto layerOf = [&](const nlohmann::json& name) {
        if (!name.is_string()) return -1;
        // Searches the table being built, because NameToLayer would still see the old names. If a
        // name occurs twice, the lower layer is taken.
        for (std::size_t i = 0; i < next.names.size(); ++i) {
            if (!next.names[i].empty() && next.names[i] == name.get<std::string>()) return static_cast<int>(i);
        }
        return -1;
    };
    if (auto ignore = doc.find("ignore"); ignore != doc.end()) {
        if (!ignore->is_array()) {
            log::Error("layers: {}: \"ignore\" must be a list of [name, name] pairs", file.string());
            return false;
        }
        for (const auto& pair : *ignore) {
            const int a = pair.is_array() && pair.size() == 2 ? layerOf(pair[0]) : -1;
            const int b = pair.is_array() && pair.size() == 2 ? layerOf(pair[1]) : -1;
            if (a < 0 || b < 0) {
                log::Error("layers: {}: {} does not name two layers", file.string(), pair.dump());
                // A bad pair costs only itself, whereas an "ignore" that is no list fails the
                // whole load.
                continue;
            }
            next.collide[static_cast<std::size_t>(a)] &= ~(1u << b);
            next.collide[static_cast<std::size_t>(b)] &= ~(1u << a);
        }
    }
    t = std::move(next);
    return true;
}

// Clears tried along with the rest, so the next lookup looks for the content file again.
void LayerMask::Reset() { Layers() = BuiltInLayers(); }

// ---------------------------------------------------------------------------------------------

void RegisterPhysicsComponents(ComponentRegistry& registry) {
    registry.Register<Rigidbody>();
    registry.Register<BoxCollider>();
    registry.Register<SphereCollider>();
    registry.Register<CapsuleCollider>();
    registry.Register<MeshCollider>();
}

}  // namespace engine
