#pragma once
// Crash damage of a car: dents pushed into its body meshes around the point of a hit, damage
// to the wheels and lights near it, and detachable parts (bumpers, doors, hood) that first
// hang loose and swing on their hinge, then break off and fly as bodies of their own.
//
// A collision becomes a strength from its impulse; the game's hook (on_collision) may change
// that strength by what was hit, and further hooks report each body deformation, each hit of a
// loose part and each part that breaks off. Everything is kept in the car's own frame;
// Repair() puts every mesh, part, wheel and light back as it was. A loose part's swing is
// simulated here (a damped spring on its hinge, driven by the car's motion), not by a joint in
// the world. The world must outlive the model, which removes its broken-off pieces with it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/physics/physics_world.h"

namespace engine {

struct DeformSettings {
    float radius = 0.7f;                // reach of a dent around the hit point (m)
    float depth_per_strength = 0.15f;   // dent depth at the hit point for strength 1 (m)
    float max_deformation = 0.3f;       // no vertex moves further than this from where it was made
    float falloff = 2.0f;               // dent profile: (1 - distance / radius) ^ falloff
};

// Vertex positions of one mesh, with the shape they were made in kept for repair.
class MeshDeformer {
public:
    MeshDeformer() = default;
    explicit MeshDeformer(std::vector<glm::vec3> vertices);

    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<glm::vec3>& original() const { return original_; }
    std::uint32_t revision() const { return revision_; }  // changes whenever the vertices do

    // Pushes the vertices near `point` along `direction` (both in the mesh's frame). Returns
    // how many vertices moved.
    int Deform(const glm::vec3& point, const glm::vec3& direction, float strength, const DeformSettings& s);
    void Repair();
    float MaxDisplacement() const;  // of any vertex from its original place

private:
    std::vector<glm::vec3> vertices_;
    std::vector<glm::vec3> original_;
    std::uint32_t revision_ = 0;
};

struct PartDef {
    std::string name;
    std::vector<glm::vec3> vertices;  // the part's mesh, in its own frame
    glm::vec3 position{0.0f};         // rest pose in the car's frame
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 hinge_point{0.0f};      // in the part's frame: what it swings about when loose
    glm::vec3 hinge_axis{0.0f, 1.0f, 0.0f};
    float hinge_limit = 45.0f;        // degrees either way
    float loose_point = 0.6f;         // health at or below which it hangs loose
    float detach_point = 0.25f;       // health at or below which it breaks off
    bool breakable = true;
    float reach = 0.9f;               // hits closer than this to the part's origin damage it
    float mass = 8.0f;                // of the piece once broken off
    int layer = 0;
    std::uint64_t user_id = 0;        // of the piece's body
};

enum class PartState { Attached, Loose, Detached };

struct DamageSettings {
    bool enabled = true;                      // the car's damage option
    float impulse_to_strength = 1.0f / 20000.0f;  // per N s
    float min_impulse = 1500.0f;              // softer touches leave no mark
    float max_strength = 1.0f;
    DeformSettings deform;
    float part_damage = 0.5f;                 // part health lost per unit of strength at its origin
    float wheel_damage = 0.5f;                // wheel damage gained likewise, within the dent radius
    float light_break_strength = 0.15f;       // a light within the dent radius breaks at this
};

// One hit in the car's frame.
struct DamageHit {
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f};  // the way the car's surface is pushed, into the car
    float impulse = 0.0f;
    std::uint64_t other_user = 0;
    std::string_view other_name;  // filled in by the caller that knows names
};

class DamageModel {
public:
    DamageModel(PhysicsWorld& world, BodyId car, const DamageSettings& settings = {});
    ~DamageModel();
    DamageModel(const DamageModel&) = delete;
    DamageModel& operator=(const DamageModel&) = delete;

    DamageSettings settings;

    // Parts of the car, all placed in the car's frame.
    int AddMesh(std::vector<glm::vec3> vertices, const glm::vec3& position = glm::vec3(0.0f),
                const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    int AddPart(PartDef def);
    int AddWheel(const glm::vec3& position);
    int AddLight(const glm::vec3& position);

    // Hooks.
    // Decides the strength of a collision from the model's own (clamped) strength; called for
    // every collision, also when the damage option is off, with `enabled` saying whether it is
    // on. Without it, the own strength applies while enabled and nothing happens otherwise.
    std::function<float(const DamageHit& hit, float strength, bool enabled)> on_collision;
    std::function<void(float strength)> on_body_deformed;  // after each body pass
    std::function<void(int part)> on_part_loose;           // each hit leaving a held part at or below its loose point
    std::function<void(int part)> on_part_detached;        // once per part, when it breaks off

    // A contact of this car (either side) as a hit in the car's frame.
    DamageHit HitFrom(const ContactEvent& contact) const;
    float StrengthFor(float impulse) const;
    // Strength from the impulse, through the hook, then Deform. Returns the strength used.
    float HandleCollision(const DamageHit& hit);
    // Deforms the body meshes, then the wheels, the parts and the lights, around a point.
    void Deform(const glm::vec3& point, const glm::vec3& direction, float strength);
    // Loose parts swing with the car's motion; call once per fixed step.
    void Update(float dt);
    void Repair();

    int meshCount() const { return static_cast<int>(meshes_.size()); }
    const MeshDeformer& mesh(int i) const { return meshes_.at(static_cast<std::size_t>(i)).deformer; }
    int partCount() const { return static_cast<int>(parts_.size()); }
    const PartDef& part(int i) const { return parts_.at(static_cast<std::size_t>(i)).def; }
    PartState partState(int i) const { return parts_.at(static_cast<std::size_t>(i)).state; }
    float partHealth(int i) const { return parts_.at(static_cast<std::size_t>(i)).health; }
    const MeshDeformer& partMesh(int i) const { return parts_.at(static_cast<std::size_t>(i)).deformer; }
    float partAngle(int i) const { return parts_.at(static_cast<std::size_t>(i)).angle; }  // radians about its hinge
    // Pose of a held part in the car's frame (its hinge swing included).
    void PartLocalPose(int i, glm::vec3& position, glm::quat& rotation) const;
    BodyId partBody(int i) const { return parts_.at(static_cast<std::size_t>(i)).body; }  // once broken off
    float wheelDamage(int i) const { return wheels_.at(static_cast<std::size_t>(i)).damage; }  // 0..1
    bool lightBroken(int i) const { return lights_.at(static_cast<std::size_t>(i)).broken; }

private:
    struct Mesh {
        MeshDeformer deformer;
        glm::vec3 position;
        glm::quat rotation;
    };
    struct Part {
        PartDef def;
        MeshDeformer deformer;
        PartState state = PartState::Attached;
        float health = 1.0f;
        float angle = 0.0f;
        float angular_velocity = 0.0f;
        BodyId body;
    };
    struct Wheel {
        glm::vec3 position;
        float damage = 0.0f;
    };
    struct Light {
        glm::vec3 position;
        bool broken = false;
    };

    void DamagePart(int i, const glm::vec3& point, const glm::vec3& direction, float strength);
    void Detach(int i, const glm::vec3& direction);

    PhysicsWorld& world_;
    BodyId car_;
    std::vector<Mesh> meshes_;
    std::vector<Part> parts_;
    std::vector<Wheel> wheels_;
    std::vector<Light> lights_;
    glm::vec3 last_velocity_{0.0f};
    bool has_last_velocity_ = false;
};

}  // namespace engine
