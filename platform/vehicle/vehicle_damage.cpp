/*
 * Turns hits on a car into dents, hanging or broken-off parts and dark lights in the scene.
 * EnsureModel builds a DamageModel for the car's current physics body, and collisions, Deform,
 * fixed steps and Repair pass through it before they touch the model. Hits and fixed steps work on
 * the model; Update later compares it with what was last shown and carries the differences to
 * renderers, transforms and lights. part_index_, part_state_ and shown_parts_ run parallel to
 * `parts`, and light_off_ to `lights`, so one index must mean the same entry in each.
 */
#include "platform/vehicle/vehicle_damage.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_system.h"
#include "platform/vehicle/vehicle_controller.h"

namespace engine {

namespace {

// The walk starts at the object itself, so a root counts as below itself, and a renderer nested
// deep inside a wheel or part is still found.
bool Below(const GameObject& go, const std::vector<const GameObject*>& roots) {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        if (std::find(roots.begin(), roots.end(), &t->gameObject()) != roots.end()) return true;
    }
    return false;
}

void SwitchColliders(GameObject& go, bool on) {
    for (Collider* c : go.GetComponentsInChildren<Collider>(true)) c->SetEnabled(on);
}

}  // namespace

void DamagePartSetup::Fields(FieldVisitor& v) {
    v.Field("part", part);
    v.Field("hingePoint", hingePoint);
    v.Field("hingeAxis", hingeAxis);
    v.Field("hingeLimit", hingeLimit);
    v.Field("loosePoint", loosePoint);
    v.Field("detachPoint", detachPoint);
    v.Field("breakable", breakable);
    v.Field("reach", reach);
    v.Field("mass", mass);
    v.Field("layer", layer);
}

// DropModel just resets and clears, so running it here after OnDestroy has already done so does no
// harm.
VehicleDamage::~VehicleDamage() { DropModel(); }

void VehicleDamage::Fields(FieldVisitor& v) {
    Super::Fields(v);
    v.Field("damageEnabled", damageEnabled);
    v.Field("minImpulse", minImpulse);
    v.Field("impulseToStrength", impulseToStrength);
    v.Field("maxStrength", maxStrength);
    v.Field("deformRadius", deformRadius);
    v.Field("deformDepth", deformDepth);
    v.Field("maxDeformation", maxDeformation);
    v.Field("deformFalloff", deformFalloff);
    v.Field("partDamageRate", partDamageRate);
    v.Field("wheelDamageRate", wheelDamageRate);
    v.Field("lightBreakStrength", lightBreakStrength);
    v.Field("meshes", meshes);
    v.Field("parts", parts);
    v.Field("lights", lights);
}

void VehicleDamage::Methods(MethodTable& t) { t.Add("Repair", &VehicleDamage::Repair); }

// The model (the body meshes' own copies to dent, the parts, wheels and lights) is made as soon
// as the car's body exists: when the car is created, which is while its level loads, so the
// first frame does not copy meshes. A car whose body comes later gets its model then.
void VehicleDamage::OnEnable() { EnsureModel(); }
void VehicleDamage::Start() { EnsureModel(); }

void VehicleDamage::OnDestroy() {
    // Broken-off parts belong to the car: they go with it, as their bodies do.
    for (const Ref<GameObject>& p : freed_) {
        // Update took these objects out of the car's hierarchy, so they have to be destroyed one
        // by one. The reference is tested because the game may have destroyed a piece earlier.
        if (p) Engine::Current().Destroy(p.Get());
    }
    freed_.clear();
    DropModel();
}

VehicleController* VehicleDamage::controller() const { return GetComponent<VehicleController>(); }

// Runs before each hit and fixed step, so a field changed while the game runs counts from the next
// one. Needs model_ to exist: callers go through EnsureModel first.
void VehicleDamage::SyncSettings() {
    DamageSettings& s = model_->settings;
    s.enabled = damageEnabled;
    s.min_impulse = minImpulse;
    s.impulse_to_strength = impulseToStrength;
    s.max_strength = maxStrength;
    s.deform.radius = deformRadius;
    s.deform.depth_per_strength = deformDepth;
    s.deform.max_deformation = maxDeformation;
    s.deform.falloff = deformFalloff;
    s.part_damage = partDamageRate;
    s.wheel_damage = wheelDamageRate;
    s.light_break_strength = lightBreakStrength;
}

// The model was built on a reference to *world_, so it goes before our share of the world is
// released. freed_ is left alone: those objects still exist, and OnDestroy and Repair need the
// list.
void VehicleDamage::DropModel() {
    model_.reset();
    world_.reset();
    car_ = {};
    shown_meshes_.clear();
    shown_parts_.clear();
    part_index_.clear();
    part_state_.clear();
    light_off_.clear();
    wheel_count_ = 0;
}

// Returns whether there is a model to work with. Without a body an existing model is kept, which
// is why the hit methods also ask whether car_ is alive; with the same body nothing is done; a
// different body id rebuilds everything.
bool VehicleDamage::EnsureModel() {
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!rb || !rb->hasBody()) return model_ != nullptr;
    if (model_ && car_ == rb->bodyId()) return true;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics) return false;
    // A new body (the first, or made again): damage starts afresh on it.
    DropModel();
    world_ = physics->sharedWorld();
    car_ = rb->bodyId();
    model_ = std::make_unique<DamageModel>(*world_, car_);
    SyncSettings();

    // Everything is placed in the car's frame: the body's pose, without scale.
    const Transform& root = transform();
    const glm::vec3 rootPos = world_->Position(car_);
    const glm::quat inv = glm::inverse(world_->Rotation(car_));
    // The floor keeps the division in verticesOf finite when the car is scaled to zero along an
    // axis.
    const glm::vec3 rootScale = glm::max(glm::abs(root.lossyScale()), glm::vec3(1e-6f));
    // World pose to car frame: with an unrotated car at (10, 0, 0), a part at (11, 0, 2) gets p =
    // (1, 0, 2).
    auto place = [&](const Transform& t, glm::vec3& p, glm::quat& q) {
        p = inv * (t.position() - rootPos);
        q = glm::normalize(inv * t.rotation());
    };
    // Returns the vertices scaled by the renderer's size relative to the car, and hands that scale
    // back so ShowMesh can divide it out again. At scale 2 a coordinate of 0.5 enters the model as
    // 1.0. No renderer or an empty mesh gives an empty list.
    auto verticesOf = [&](MeshRenderer* r, glm::vec3& scale) {
        std::vector<glm::vec3> out;
        const render::MeshData* data = r ? r->meshData() : nullptr;
        if (!data || data->empty()) return out;
        if (!r->ownMesh()) r->SetMesh(*data);  // its own copy, to dent
        scale = glm::abs(r->transform().lossyScale()) / rootScale;
        out = r->ownMesh()->positions;
        for (glm::vec3& v : out) v *= scale;
        return out;
    };

    VehicleController* car = controller();
    // Objects whose renderers must not be taken for the body when `meshes` names none.
    std::vector<const GameObject*> special;
    for (const Ref<GameObject>& l : lights) {
        if (l) special.push_back(l.Get());
    }
    for (const DamagePartSetup& p : parts) {
        if (p.part) special.push_back(p.part.Get());
    }
    if (car) {
        for (const WheelSetup& w : car->wheels) {
            if (w.model) special.push_back(&w.model->gameObject());
        }
    }

    std::vector<MeshRenderer*> bodies;
    for (const Ref<MeshRenderer>& m : meshes) {
        if (m) bodies.push_back(m.Get());
    }
    // The test is on the list itself: one that holds nothing but null references still counts as
    // given, and no body mesh is then searched for.
    if (meshes.empty()) {
        for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>()) {
            if (!Below(r->gameObject(), special)) {
                bodies.push_back(r);
                break;
            }
        }
    }
    std::size_t largest = 0;  // vertices of the largest mesh a dent recalculates
    for (MeshRenderer* r : bodies) {
        Shown shown{r};
        std::vector<glm::vec3> verts = verticesOf(r, shown.scale);
        // Skipped before both AddMesh and the push below, so that shown_meshes_[i] stays paired
        // with mesh i of the model.
        if (verts.empty()) continue;
        largest = std::max(largest, verts.size());
        glm::vec3 p;
        glm::quat q;
        place(r->transform(), p, q);
        model_->AddMesh(std::move(verts), p, q);
        shown_meshes_.push_back(shown);
    }

    if (car) {
        for (const WheelDef& w : car->BuildDef().wheels) {
            // The wheel's position is the top of its suspension, so the centre lies one rest
            // length lower: 0.55 with a rest length of 0.3 gives a height of 0.25.
            model_->AddWheel(w.position - glm::vec3(0.0f, w.suspension_rest, 0.0f));  // about the wheel's centre
            ++wheel_count_;
        }
    }
    for (const Ref<GameObject>& l : lights) {
        glm::vec3 p(0.0f);
        glm::quat q;
        if (l) place(l->transform(), p, q);
        // A null light is still added, at the car's origin, to keep light i of the model equal to
        // lights[i].
        model_->AddLight(p);
        light_off_.push_back(false);
    }
    for (const DamagePartSetup& setup : parts) {
        GameObject* go = setup.part.Get();
        Shown shown{go ? go->GetComponent<MeshRenderer>() : nullptr};
        // An empty entry gets placeholders in the three parallel vectors but no part in the model.
        // From here on the position in `parts` and the model's part number can differ, and
        // part_index_ translates between them.
        if (!go) {
            part_index_.push_back(-1);
            shown_parts_.push_back(shown);
            part_state_.push_back(PartState::Attached);
            continue;
        }
        PartDef def;
        def.name = go->name();
        // A part without a renderer goes in with no vertices; it can still come loose and break
        // off.
        def.vertices = verticesOf(shown.renderer.Get(), shown.scale);
        largest = std::max(largest, def.vertices.size());
        place(go->transform(), def.position, def.rotation);
        def.hinge_point = setup.hingePoint;
        def.hinge_axis = setup.hingeAxis;
        def.hinge_limit = setup.hingeLimit;
        def.loose_point = setup.loosePoint;
        def.detach_point = setup.detachPoint;
        def.breakable = setup.breakable;
        def.reach = setup.reach;
        def.mass = setup.mass;
        def.layer = setup.layer >= 0 ? setup.layer : go->layer();
        part_index_.push_back(model_->AddPart(std::move(def)));
        shown_parts_.push_back(shown);
        part_state_.push_back(PartState::Attached);
    }
    // A dent shown later recalculates these meshes' normals inside a frame.
    render::MeshData::ReserveNormalRecalculation(largest);

    // The game's hooks live on the controller.
    model_->on_collision = [this](const DamageHit&, float strength, bool enabled) {
        // The controller is looked up at each call, not captured, so one added or removed later is
        // respected. collision_ is set just while OnCollisionEnter runs, so the hook always gets a
        // live collision. Its return value replaces the strength, even with damage disabled;
        // without a hook, disabled damage gives 0.
        VehicleController* c = controller();
        if (c && c->onCollisionDamage && collision_) return c->onCollisionDamage(*collision_, strength, enabled);
        return enabled ? strength : 0.0f;
    };
    model_->on_body_deformed = [this](float strength) {
        VehicleController* c = controller();
        if (c && c->onBodyDeformed) c->onBodyDeformed(strength);
    };
    auto partHook = [this](int modelPart, bool detached) {
        VehicleController* c = controller();
        // The model reports its own part number; searching part_index_ gives the entry in `parts`,
        // and through it the scene object.
        const auto it = std::find(part_index_.begin(), part_index_.end(), modelPart);
        GameObject* go = it == part_index_.end() ? nullptr : parts[static_cast<std::size_t>(it - part_index_.begin())].part.Get();
        if (!c || !go) return;
        if (detached && c->onPartDetached) c->onPartDetached(*go);
        if (!detached && c->onPartLoosened) c->onPartLoosened(*go);
    };
    model_->on_part_loose = [partHook](int i) { partHook(i, false); };
    model_->on_part_detached = [partHook](int i) { partHook(i, true); };
    return true;
}

// ---------------------------------------------------------------------------------------------

void VehicleDamage::OnCollisionEnter(const Collision& collision) {
    if (!EnsureModel() || !world_->IsAlive(car_)) return;
    SyncSettings();
    DamageHit hit;
    const glm::quat inv = glm::inverse(world_->Rotation(car_));
    // A point needs the car's position removed and its rotation undone, a direction the rotation
    // alone. For a car at (5, 0, 0) turned 90 degrees to face +x, a hit at (7, 0, 0) becomes (0,
    // 0, 2), straight ahead of it.
    hit.point = inv * (collision.point - world_->Position(car_));
    hit.direction = inv * collision.normal;  // the other body pushes our surface in
    hit.impulse = glm::length(collision.impulse);
    hit.other_name = collision.name();
    // Borrowed for the on_collision hook during the next call and cleared right after, as the
    // collision need not outlive this method.
    collision_ = &collision;
    model_->HandleCollision(hit);
    collision_ = nullptr;
}

// Hands the strength to the model as given, with no impulse to convert, and leaves collision_
// null.
void VehicleDamage::Deform(const glm::vec3& worldPoint, const glm::vec3& direction, float strength) {
    if (!EnsureModel() || !world_->IsAlive(car_)) return;
    SyncSettings();
    const glm::quat inv = glm::inverse(world_->Rotation(car_));
    model_->Deform(inv * (worldPoint - world_->Position(car_)), inv * direction, strength);
}

void VehicleDamage::FixedUpdate() {
    // Also picks up a body that first appears, or is replaced, after Start.
    if (!EnsureModel()) return;
    SyncSettings();
    model_->Update(Time().fixedDeltaTime);
}

void VehicleDamage::ShowMesh(Shown& shown, const MeshDeformer& d) {
    if (d.revision() == shown.revision) return;
    // Noted before the checks below, so a mesh that cannot take the vertices is not tried again
    // until the next dent.
    shown.revision = d.revision();
    MeshRenderer* r = shown.renderer.Get();
    if (!r || !r->ownMesh()) return;
    std::vector<glm::vec3>& positions = r->ownMesh()->positions;
    // The renderer's mesh may have been replaced since the model was built; vertices are copied
    // only while the counts agree.
    if (positions.size() != d.vertices().size()) return;
    // Undoes the scaling of verticesOf: at scale 2, a model coordinate of 1.0 goes back as 0.5.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = d.vertices()[i] / shown.scale;
    r->ownMesh()->RecalculateNormals();
    r->MarkMeshChanged();
}

void VehicleDamage::Update() {
    if (!model_) return;
    for (std::size_t i = 0; i < shown_meshes_.size(); ++i) ShowMesh(shown_meshes_[i], model_->mesh(static_cast<int>(i)));

    // With the body gone, the car's transform stands in, so hanging parts still have a pose to
    // follow.
    const glm::vec3 carPos = world_->IsAlive(car_) ? world_->Position(car_) : transform().position();
    const glm::quat carRot = world_->IsAlive(car_) ? world_->Rotation(car_) : transform().rotation();
    // `parts` is public and may have changed length since the model was built, hence both bounds.
    for (std::size_t k = 0; k < parts.size() && k < part_index_.size(); ++k) {
        const int i = part_index_[k];
        GameObject* go = parts[k].part.Get();
        if (i < 0 || !go) continue;
        const PartState state = model_->partState(i);
        if (state == PartState::Detached) {
            if (part_state_[k] != PartState::Detached) {
                // Off the car: the piece's own body carries it from now on.
                SwitchColliders(*go, false);
                // Out of the hierarchy, the piece no longer moves with the car. freed_ remembers
                // it, for OnDestroy to remove or Repair to take back.
                go->transform().SetParent(nullptr, true);
                freed_.emplace_back(go);
            }
            const BodyId piece = model_->partBody(i);
            // If the piece's body is gone, the object stays where it was last shown.
            if (world_->IsAlive(piece)) go->transform().SetPositionAndRotation(world_->Position(piece), world_->Rotation(piece));
        } else if (state == PartState::Loose || part_state_[k] != state) {
            // A loose part swings, so its pose is written each frame. An attached one is placed
            // only on the frame its state changes, for instance after Repair; from then on
            // parenting carries it.
            glm::vec3 p;
            glm::quat q;
            model_->PartLocalPose(i, p, q);
            go->transform().SetPositionAndRotation(carPos + carRot * p, carRot * q);
        }
        // Stored last, since the tests above compare the model with the previous frame.
        part_state_[k] = state;
        ShowMesh(shown_parts_[k], model_->partMesh(i));
    }

    for (std::size_t i = 0; i < lights.size() && i < light_off_.size(); ++i) {
        GameObject* light = lights[i].Get();
        if (!light) continue;
        const bool broken = model_->lightBroken(static_cast<int>(i));
        // Acting on changes alone leaves the game free to switch an unbroken light on and off
        // itself.
        if (broken != light_off_[i]) {
            light->SetActive(!broken);
            light_off_[i] = broken;
        }
    }
}

// The model is repaired first, then the objects follow. part_state_ still holds what was last
// shown, so Detached there marks exactly the parts Update had unparented. The old value also makes
// Update see a change and put the part back in its place.
void VehicleDamage::Repair() {
    if (!EnsureModel()) return;
    model_->Repair();
    for (std::size_t k = 0; k < parts.size() && k < part_state_.size(); ++k) {
        GameObject* go = parts[k].part.Get();
        if (!go || part_state_[k] != PartState::Detached) continue;
        go->transform().SetParent(&transform(), true);
        SwitchColliders(*go, true);
        // Left in the list, the part would be entered twice if it broke off again.
        std::erase_if(freed_, [go](const Ref<GameObject>& f) { return f.Get() == go; });
    }
    // Shows the repaired car at once instead of on the next frame.
    Update();
}

// Reads 0 for a wheel index out of range or before there is a model.
float VehicleDamage::wheelDamage(int wheel) const {
    if (!model_ || wheel < 0 || wheel >= wheel_count_) return 0.0f;
    return model_->wheelDamage(wheel);
}

// The pointer leads into the model, so it must not be kept across a rebuild or the car's
// destruction.
const std::vector<glm::vec3>* VehicleDamage::vertices(int mesh) const {
    if (!model_ || mesh < 0 || mesh >= model_->meshCount()) return nullptr;
    return &model_->mesh(mesh).vertices();
}

// Takes an index into `parts`, not the model's part number; an empty entry gives null.
GameObject* VehicleDamage::partObject(int part) const {
    if (part < 0 || static_cast<std::size_t>(part) >= parts.size()) return nullptr;
    return parts[static_cast<std::size_t>(part)].part.Get();
}

}  // namespace engine
