#include "game/obstacles/obstacles.h"

#include "game/flow/handles.h"
#include "game/obstacles/burst.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/render/render_components.h"

namespace carsmash {

// ---- The plain bursts

void BurstObstacle::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("obj", obj);
    if (kind_->sound) v.Field("audioSource", audioSource);
    if (kind_->label) v.Field("txt", txt);
    if (kind_->animator) v.Field("animator", animator);
    if (kind_->impulse) v.Field("value", value);
}

void BurstObstacle::RunEffect(int index) {
    const HitRow& effect = kind_->effects[index];
    if (kind_->label) SetActive(txt, false);
    const float forward = RunBurst(*effect.burst, transform(), obj, 0, audioSource.Get(), animator.Get());
    if (effect.keepsImpulse) value = forward;
}

bool BurstObstacle::PiecesInWorld() const {
    for (const auto& piece : obj)
        if (auto* body = piece ? piece->GetComponent<engine::Rigidbody>() : nullptr; body && !body->hasBody()) return false;
    return true;
}

void BurstObstacle::OnEnable() {
    if (!kind_->burstsWhenSwitchedOn) return;
    waiting_ = !PiecesInWorld();
    if (!waiting_) RunEffect(0);
}

void BurstObstacle::Start() {
    if (waiting_) {
        waiting_ = false;
        RunEffect(0);
    }
}

// ---- Cannon

void Cannon::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("ball", ball);
    v.Field("ballnew", ballnew);
    v.Field("meshRenderer", meshRenderer);
    v.Field("anim", anim);
}
void Cannon::Methods(engine::MethodTable& t) {
    t.Add("Hiteffect", &Cannon::HitEffect);
    t.Add("Ballwait", &Cannon::Ballwait);
}
void Cannon::HitEffect() {
    if (anim) anim->SetEnabled(true);
    SetActive(ballnew, true);
    if (meshRenderer) meshRenderer->SetEnabled(false);
    Invoke("Ballwait", 0.5f);
}
void Cannon::Ballwait() { SetActive(ball, false); }

// ---- Hammer

void Hammer::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("anim", anim);
}
void Hammer::Methods(engine::MethodTable& t) { t.Add("Hiteffect", &Hammer::HitEffect); }
void Hammer::HitEffect() {
    if (anim) anim->SetEnabled(true);
}

// ---- RoadBarrier

void RoadBarrier::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("obj", obj);
    v.Field("obj1", obj1);
    v.Field("obj2", obj2);
    v.Field("animator", animator);
}
void RoadBarrier::Methods(engine::MethodTable& t) {
    t.Add("Hiteffect", &RoadBarrier::HitEffect);
    t.Add("Hiteffect1", &RoadBarrier::hitEffect1);
    t.Add("Hiteffect2", &RoadBarrier::hitEffect2);
}

// The piece's collider turns solid, it gets a body of its own and a push backwards, leaves the
// barrier, and after a while only its body goes, so it stays where it fell. The triggers keep
// their tag, so a part can be touched again: a part that has left the barrier was released
// already and is left alone.
// Each piece's body for when it is knocked loose is made with the level, so a hit makes none.
void RoadBarrier::Awake() {
    const auto expect = [](engine::GameObject* piece) {
        if (!piece) return;
        if (auto* collider = piece->GetComponent<engine::MeshCollider>()) collider->ExpectRigidbody();
    };
    for (const auto& piece : obj) expect(piece.Get());
    expect(obj1.Get());
    expect(obj2.Get());
}

void RoadBarrier::Release(engine::GameObject* piece) {
    if (!piece || !piece->transform().IsChildOf(transform())) return;
    if (auto* collider = piece->GetComponent<engine::MeshCollider>()) collider->SetTrigger(false);
    auto& body = piece->AddComponent<engine::Rigidbody>();
    body.AddForce(transform().forward() * kKnockBack, engine::ForceMode::Impulse);
    piece->transform().SetParent(nullptr, true);
    engine::Engine::Current().Destroy(&body, kBodyLife);
}

void RoadBarrier::HitEffect() {
    if (animator) animator->SetEnabled(false);
    for (const auto& piece : obj) Release(piece.Get());
}
void RoadBarrier::hitEffect1() { Release(obj1.Get()); }
void RoadBarrier::hitEffect2() { Release(obj2.Get()); }

// ---- Wall

void Wall::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("obj", obj);
    v.Field("wallperfeb", wallperfeb);
    v.Field("walls", walls);
    v.Field("Istext", Istext);
    v.Field("IsMoveable", IsMoveable);
    v.Field("textcount", textcount);
    v.Field("audioSource", audioSource);
    v.Field("LevelParent", LevelParent);
}
void Wall::Methods(engine::MethodTable& t) {
    t.Add("Hiteffect", &Wall::HitEffect);
    t.Add("Hiteffect1", &Wall::hitEffect1);
    t.Add("Hiteffect_Old", &Wall::hitEffectOld);
    t.Add("Colliderfasle", &Wall::colliderOff);
}

void Wall::Awake() {
    if (wallperfeb.empty()) return;
    engine::Transform* parent = LevelParent ? &LevelParent->transform() : nullptr;
    broken_ = engine::Engine::Current().InstantiateInactive(wallperfeb, parent);
}

void Wall::OnDestroy() {
    if (broken_) engine::Engine::Current().Destroy(broken_.Get());
}

// The broken copy takes the intact wall's place (its template is authored around its own
// origin), under the level's object: placed first, then switched on, so it wakes where the
// wall stood, as a copy made at that moment would.
void Wall::HitEffect() {
    const engine::Transform& at = walls ? walls->transform() : transform();
    if (engine::GameObject* copy = broken_.Get()) {
        broken_ = {};
        copy->transform().SetPositionAndRotation(at.position(), at.rotation());
        copy->SetActive(true);
    } else if (!wallperfeb.empty()) {
        engine::Transform* parent = LevelParent ? &LevelParent->transform() : nullptr;
        engine::Engine::Current().Instantiate(wallperfeb, at.position(), at.rotation(), parent);
    }
    SetActive(walls, false);
    if (audioSource) audioSource->Play();
}

void Wall::hitEffect1() {
    if (audioSource) audioSource->Play();
    SetActive(textcount, false);
    if (!obj.empty()) SetActive(obj[0], true);
    BurstRow burst = bursts::kIce;
    burst.sound = HitSound::None;  // already playing
    RunBurst(burst, transform(), obj, 1);
}

void Wall::hitEffectOld() {
    if (Istext) SetActive(textcount, false);
    BurstRow burst = bursts::kWallOld;
    burst.detach = IsMoveable;
    RunBurst(burst, transform(), obj, 0, audioSource.Get());
}

void Wall::colliderOff() {
    for (const auto& piece : obj)
        if (piece)
            if (auto* collider = piece->GetComponent<engine::MeshCollider>()) collider->SetTrigger(true);
}

// ---- wallbricksplash

void wallbricksplash::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("text", text);
    v.Field("character", character);
}
void wallbricksplash::Methods(engine::MethodTable& t) { t.Add("colliderOn", &wallbricksplash::colliderOn); }
void wallbricksplash::colliderOn() {
    for (engine::Transform* child : transform().children()) {
        if (auto* body = child->gameObject().GetComponent<engine::Rigidbody>()) {
            body->SetKinematic(false);
            body->AddRelativeForce(glm::vec3(0, 0, 1), engine::ForceMode::Impulse);
        }
    }
}

}  // namespace carsmash
