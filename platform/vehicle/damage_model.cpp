/*
 * Turns car contacts into lasting damage and steps the swing of parts that hang loose. A contact
 * goes through HitFrom, which moves it into the car's frame, then HandleCollision, which settles
 * one strength, and Deform, which spreads it over meshes, wheels, parts and lights by distance
 * from the hit. A part's health decides whether it stays held, hangs loose or becomes a separate
 * world body, and that body belongs to this model until Repair or destruction. Update depends on
 * the car velocity kept from its previous call, so it must run at a steady step.
 */
#include "platform/vehicle/damage_model.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Vectors of about a micrometre or shorter count as having no direction, which avoids dividing by
// zero. The fallback is returned as given, not normalised.
glm::vec3 SafeDirection(const glm::vec3& d, const glm::vec3& fallback) {
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : fallback;
}

// An empty list gives the origin rather than a division by zero.
glm::vec3 Centroid(const std::vector<glm::vec3>& points) {
    glm::vec3 sum(0.0f);
    for (const glm::vec3& p : points) sum += p;
    return points.empty() ? sum : sum / static_cast<float>(points.size());
}

// A loose part's swing: a damped spring about the hinge, driven by what the car's motion
// makes the part feel.
constexpr float kHingeSpring = 25.0f;  // 1/s^2
// With a spring of 25, critical damping would be 2 * sqrt(25) = 10; at 3 a part overshoots and
// swings a few times before it settles.
constexpr float kHingeDamping = 3.0f;  // 1/s
constexpr float kHingeBounce = 0.3f;   // of the swing speed kept at a stop
constexpr float kHitKick = 4.0f;       // rad/s of swing per unit of strength
constexpr float kDetachSpeed = 2.0f;   // m/s along the hit given to a part breaking off

}  // namespace

// ---------------------------------------------------------------------------------------------

MeshDeformer::MeshDeformer(std::vector<glm::vec3> vertices) : vertices_(vertices), original_(std::move(vertices)) {}

// Each vertex moves by strength * depth_per_strength, faded by its distance from the point. With
// the defaults and strength 1, a vertex 0.35 m away has weight (1 - 0.5)^2 = 0.25 and moves 0.15 *
// 0.25 = 0.0375 m.
int MeshDeformer::Deform(const glm::vec3& point, const glm::vec3& direction, float strength, const DeformSettings& s) {
    // The negated comparisons also turn away NaN, which would otherwise spread into the vertices.
    if (!(strength > 0.0f) || !(s.radius > 0.0f)) return 0;
    const glm::vec3 dir = SafeDirection(direction, glm::vec3(0.0f));
    if (dir == glm::vec3(0.0f)) return 0;
    const float depth = strength * s.depth_per_strength;
    int moved = 0;
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const float d = glm::length(vertices_[i] - point);
        if (d >= s.radius) continue;
        const float w = std::pow(1.0f - d / s.radius, s.falloff);
        // The offset is measured from the original shape, not the current one, so repeated hits
        // add up but the total stays within max_deformation.
        glm::vec3 offset = vertices_[i] + dir * (depth * w) - original_[i];
        const float len = glm::length(offset);
        if (len > s.max_deformation) offset *= s.max_deformation / len;
        const glm::vec3 next = original_[i] + offset;
        // A vertex already at its limit and pushed the same way may not move at all; if none
        // moves, the revision stays put and users of the mesh need not refresh.
        if (next != vertices_[i]) {
            vertices_[i] = next;
            ++moved;
        }
    }
    if (moved > 0) ++revision_;
    return moved;
}

// An undamaged mesh keeps its revision.
void MeshDeformer::Repair() {
    if (vertices_ == original_) return;
    vertices_ = original_;
    ++revision_;
}

float MeshDeformer::MaxDisplacement() const {
    float most = 0.0f;
    for (std::size_t i = 0; i < vertices_.size(); ++i) most = std::max(most, glm::length(vertices_[i] - original_[i]));
    return most;
}

// ---------------------------------------------------------------------------------------------

DamageModel::DamageModel(PhysicsWorld& world, BodyId car, const DamageSettings& s)
    : settings(s), world_(world), car_(car) {}

DamageModel::~DamageModel() {
    // Broken-off pieces are drawn through this model; they go with it.
    for (const Part& p : parts_) {
        if (p.body) world_.DestroyBody(p.body);
    }
}

// The returned index stays valid for the model's life, as entries are only ever appended. The same
// holds for parts, wheels and lights.
int DamageModel::AddMesh(std::vector<glm::vec3> vertices, const glm::vec3& position, const glm::quat& rotation) {
    meshes_.push_back({MeshDeformer(std::move(vertices)), position, rotation});
    return static_cast<int>(meshes_.size()) - 1;
}

int DamageModel::AddPart(PartDef def) {
    Part p;
    // The vertices are copied here before def is moved from on the next line; the order matters.
    p.deformer = MeshDeformer(def.vertices);
    p.def = std::move(def);
    parts_.push_back(std::move(p));
    return static_cast<int>(parts_.size()) - 1;
}

int DamageModel::AddWheel(const glm::vec3& position) {
    wheels_.push_back({position});
    return static_cast<int>(wheels_.size()) - 1;
}

int DamageModel::AddLight(const glm::vec3& position) {
    lights_.push_back({position});
    return static_cast<int>(lights_.size()) - 1;
}

// The contact must involve this car: if the car is not body_a, it is taken to be body_b.
// other_name is left empty.
DamageHit DamageModel::HitFrom(const ContactEvent& contact) const {
    DamageHit hit;
    const bool car_is_a = contact.body_a == car_;
    // The normal points from b to a: it is the way a's surface is pushed.
    const glm::vec3 push = car_is_a ? contact.normal : -contact.normal;
    const glm::quat inv = glm::inverse(world_.Rotation(car_));
    hit.point = inv * (contact.point - world_.Position(car_));
    hit.direction = inv * push;
    hit.impulse = contact.impulse;
    hit.other_user = car_is_a ? contact.user_b : contact.user_a;
    return hit;
}

// With the defaults, 1499 gives 0, 1500 gives 0.075, 10000 gives 0.5, and 20000 or more gives 1.
float DamageModel::StrengthFor(float impulse) const {
    if (impulse < settings.min_impulse) return 0.0f;
    return std::clamp(impulse * settings.impulse_to_strength, 0.0f, settings.max_strength);
}

float DamageModel::HandleCollision(const DamageHit& hit) {
    float strength = StrengthFor(hit.impulse);
    // The hook's result is used as it is, so it can exceed max_strength or cause damage while the
    // option is off.
    if (on_collision) strength = on_collision(hit, strength, settings.enabled);
    else if (!settings.enabled) strength = 0.0f;
    if (strength > 0.0f) Deform(hit.point, hit.direction, strength);
    return std::max(0.0f, strength);
}

void DamageModel::Deform(const glm::vec3& point, const glm::vec3& direction, float strength) {
    if (!(strength > 0.0f)) return;
    // Without a direction, push towards the middle of the car.
    const glm::vec3 dir = SafeDirection(direction, SafeDirection(-point, glm::vec3(0, -1, 0)));
    const DeformSettings& s = settings.deform;

    for (Mesh& m : meshes_) {
        // Points are shifted and rotated into the mesh's frame; directions are only rotated.
        const glm::quat inv = glm::inverse(m.rotation);
        m.deformer.Deform(inv * (point - m.position), inv * dir, strength, s);
    }
    if (on_body_deformed) on_body_deformed(strength);

    for (Wheel& w : wheels_) {
        const float d = glm::length(w.position - point);
        // Damage builds up over hits and stops at 1. With the defaults, strength 1 at 0.35 m adds
        // 0.5 * 0.5 = 0.25.
        if (d < s.radius) w.damage = std::min(1.0f, w.damage + strength * settings.wheel_damage * (1.0f - d / s.radius));
    }
    // The count is read again on each pass, so a part added by a hook during the loop is also
    // tested against this hit.
    for (int i = 0; i < partCount(); ++i) DamagePart(i, point, dir, strength);
    for (Light& l : lights_) {
        if (!l.broken && strength >= settings.light_break_strength && glm::length(l.position - point) < s.radius) l.broken = true;
    }
}

void DamageModel::DamagePart(int i, const glm::vec3& point, const glm::vec3& direction, float strength) {
    Part& p = parts_[static_cast<std::size_t>(i)];
    if (p.state == PartState::Detached) return;
    const float d = glm::length(point - p.def.position);
    if (d >= p.def.reach) return;
    const glm::quat inv = glm::inverse(p.def.rotation);
    p.deformer.Deform(inv * (point - p.def.position), inv * direction, strength, settings.deform);
    // Health falls with distance to the part's origin, not to its nearest vertex. With the
    // defaults, strength 1 at 0.45 m costs 0.5 * 0.5 = 0.25, leaving 0.75, still attached; a
    // second such hit leaves 0.5, which is loose.
    p.health -= strength * settings.part_damage * (1.0f - d / p.def.reach);
    if (p.health <= p.def.loose_point) {
        if (p.state == PartState::Attached) p.state = PartState::Loose;
        p.angular_velocity += kHitKick * strength;
        if (on_part_loose) on_part_loose(i);
    }
    Part& q = parts_[static_cast<std::size_t>(i)];  // the hook may have added parts
    if (q.def.breakable && q.state != PartState::Detached && q.health <= q.def.detach_point) {
        // Detach runs before the hook, so the hook already sees the detached state and, if the car
        // is alive, the new body.
        Detach(i, direction);
        if (on_part_detached) on_part_detached(i);
    }
}

void DamageModel::PartLocalPose(int i, glm::vec3& position, glm::quat& rotation) const {
    const Part& p = parts_.at(static_cast<std::size_t>(i));
    position = p.def.position;
    rotation = p.def.rotation;
    if (p.state != PartState::Loose || p.angle == 0.0f) return;
    const glm::vec3 pivot = p.def.position + p.def.rotation * p.def.hinge_point;
    const glm::quat swing = glm::angleAxis(p.angle, SafeDirection(p.def.rotation * p.def.hinge_axis, glm::vec3(0, 1, 0)));
    position = pivot + swing * (p.def.position - pivot);
    rotation = swing * p.def.rotation;
}

void DamageModel::Detach(int i, const glm::vec3& direction) {
    Part& p = parts_[static_cast<std::size_t>(i)];
    p.state = PartState::Detached;
    // Without a live car there is no pose or velocity to start from, so the part counts as
    // detached but gets no body.
    if (!world_.IsAlive(car_)) return;
    glm::vec3 local_pos;
    glm::quat local_rot;
    PartLocalPose(i, local_pos, local_rot);
    const glm::vec3 car_pos = world_.Position(car_);
    const glm::quat car_rot = world_.Rotation(car_);

    BodyDef def;
    def.position = car_pos + car_rot * local_pos;
    def.rotation = car_rot * local_rot;
    def.mass = p.def.mass;
    def.layer = p.def.layer;
    def.user_id = p.def.user_id;
    def.center_of_mass = Centroid(p.deformer.vertices());
    // A hull needs at least four points to enclose a volume; smaller meshes get a box around their
    // centre instead.
    if (p.deformer.vertices().size() >= 4) def.colliders.push_back({ShapeDef::Hull(p.deformer.vertices())});
    else def.colliders.push_back({ShapeDef::Box(glm::vec3(0.15f)), def.center_of_mass});
    p.body = world_.CreateBody(def);
    // It leaves from inside the car's body: the two never meet.
    world_.SetIgnoreCollision(p.body, car_);
    // PointVelocity includes the car's spin at the piece's position, so the piece carries on with
    // the car's motion plus a push along the hit.
    world_.SetVelocity(p.body, world_.PointVelocity(car_, def.position) + car_rot * direction * kDetachSpeed);
    world_.SetAngularVelocity(p.body, world_.AngularVelocity(car_));
}

void DamageModel::Update(float dt) {
    if (!(dt > 0.0f) || !world_.IsAlive(car_)) return;
    const glm::vec3 v = world_.Velocity(car_);
    // The first call has no earlier velocity to compare with; zero acceleration avoids a false
    // jolt if the car is already moving.
    const glm::vec3 accel = has_last_velocity_ ? (v - last_velocity_) / dt : glm::vec3(0.0f);
    last_velocity_ = v;
    has_last_velocity_ = true;
    // What a part riding on the car feels, per unit of mass, in the car's frame.
    const glm::vec3 felt = glm::inverse(world_.Rotation(car_)) * (world_.gravity() - accel);

    for (Part& p : parts_) {
        if (p.state != PartState::Loose) continue;
        const glm::vec3 axis = SafeDirection(p.def.rotation * p.def.hinge_axis, glm::vec3(0, 1, 0));
        const glm::vec3 pivot = p.def.position + p.def.rotation * p.def.hinge_point;
        // The undented shape is used, so dents do not change how a part swings.
        const glm::vec3 centre = p.def.position + p.def.rotation * Centroid(p.deformer.original());
        glm::vec3 arm = centre - pivot;
        // Only the distance across the hinge axis gives leverage, so the share along the axis is
        // removed.
        arm -= axis * glm::dot(arm, axis);
        // The floor equals a 0.1 m arm and keeps the division below finite when the centre lies on
        // the hinge.
        const float r2 = std::max(glm::dot(arm, arm), 0.01f);
        arm = glm::angleAxis(p.angle, axis) * arm;
        const float torque = glm::dot(glm::cross(arm, felt), axis);
        const float alpha = torque / r2 - kHingeSpring * p.angle - kHingeDamping * p.angular_velocity;
        // The angle uses the velocity just updated, which keeps the spring stable at small steps
        // where using the old velocity would add energy.
        p.angular_velocity += alpha * dt;
        p.angle += p.angular_velocity * dt;
        const float limit = glm::radians(p.def.hinge_limit);
        if (std::abs(p.angle) > limit) {
            p.angle = std::copysign(limit, p.angle);
            // The swing turns back with 30% of its speed: 2 rad/s into the stop becomes 0.6 rad/s
            // away from it.
            p.angular_velocity *= -kHingeBounce;
        }
    }
}

void DamageModel::Repair() {
    for (Mesh& m : meshes_) m.deformer.Repair();
    for (Part& p : parts_) {
        if (p.body) world_.DestroyBody(p.body);
        // Clearing the handle keeps the destructor or a later Repair from destroying the same body
        // twice.
        p.body = BodyId{};
        p.state = PartState::Attached;
        p.health = 1.0f;
        p.angle = 0.0f;
        p.angular_velocity = 0.0f;
        p.deformer.Repair();
    }
    for (Wheel& w : wheels_) w.damage = 0.0f;
    for (Light& l : lights_) l.broken = false;
}

}  // namespace engine
