// The contact rules of a car: what every tagged object on the track does to it, the finish, and
// the operations those rules schedule by name.
//
// The rules are tables: one row per tag, in the order they are tested, read by a small
// interpreter. Every test reads the touched object's tag at that moment, so a rule that retags
// its object ends the round for it, while rules that keep the tag (the finish, the pinballs, the
// road barriers, the barrier) let the following rows see it too.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "game/flow/game_manager.h"
#include "game/flow/handles.h"
#include "game/obstacles/obstacles.h"
#include "game/vehicle/follow_track.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/device/device.h"
#include "platform/core/engine.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_components.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_damage.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

namespace {

constexpr const char* kUntagged = "Untagged";

GameManager* Manager() { return GameManager::instance.Get(); }

void SetKinematic(engine::GameObject* go, bool on) {
    if (!go) return;
    if (auto* body = go->GetComponent<engine::Rigidbody>()) body->SetKinematic(on);
}

template <class C>
void DestroyComponent(engine::GameObject& go) {
    if (auto* c = go.GetComponent<C>()) engine::Engine::Current().Destroy(c);
}

void PressBrake() {
    GameManager* gm = Manager();
    if (gm && gm->brakeButton) gm->brakeButton->Press(1.0f);
}

void Progress(eventType event) {
    GameManager* gm = Manager();
    if (AnalyticsManager* analytics = AnalyticsManager::instance.Get(); analytics && gm)
        analytics->ProgressionEvent(event, GlobalConstant::CareerMode, gm->tempLevel);
}

// ---- what a rule does to health

enum class When {
    Never,
    UnlessWin,                // not after a win
    Always,                   // also after a win
    PlayerTagged,             // the car is tagged as the player and is not the rival, also after a win
    PlayerTaggedUnlessWin,    // the car is tagged as the player, not after a win
    BottleFree,               // the bottle-sound lock-out is not running, also after a win
};

struct HealthLoss {
    float health = 0.0f;   // off the follower's Health
    When when = When::Never;
    float rival = 0.0f;    // off a rival's AIHealth
    bool rivalUnlessWin = true;
};

constexpr HealthLoss kNoLoss{};
// The standard hit: 0.015 off the car (the rival's Health too), 0.02 off a rival's AIHealth,
// neither after a win.
constexpr HealthLoss kStandard{0.015f, When::UnlessWin, 0.02f, true};

// ---- one trigger rule

enum class Applies { Every, Player, RivalBeforeWin, Rival };

using Steps = void (*)(FollowTrack&, engine::GameObject&);

struct TriggerRule {
    std::string FollowTrack::*tag;
    Applies applies;
    HealthLoss loss;
    bool retag;
    Steps steps;  // what else happens, after the health and the retag; may be null
};

// Calls a hit effect on the struck object's obstacle component.
template <class T, void (T::*Effect)()>
void Hit(engine::GameObject& go) {
    if (T* obstacle = go.GetComponent<T>()) (obstacle->*Effect)();
}

// Breaks the struck object with a hit effect, then takes its trigger away.
template <class T, void (T::*Effect)()>
void Break(FollowTrack&, engine::GameObject& go) {
    Hit<T, Effect>(go);
    DestroyComponent<engine::BoxCollider>(go);
}

// A road barrier's trigger sits under the object that carries the barrier; it keeps its tag and
// its collider, so touching it again drains again.
template <void (RoadBarrier::*Effect)(), engine::Ref<engine::AudioSource> GameManager::*Sound>
void RoadHit(FollowTrack&, engine::GameObject& go) {
    if (engine::Transform* parent = go.transform().parent()) Hit<RoadBarrier, Effect>(parent->gameObject());
    if (GameManager* gm = Manager()) Play(gm->*Sound);
}

// The struck object's capsule turns solid, it gets a body and is sent along the world's forward
// axis. A body it already has (a pinball touched twice) is used again.
void KnockAway(engine::GameObject& go, float speed) {
    if (auto* capsule = go.GetComponent<engine::CapsuleCollider>()) capsule->SetTrigger(false);
    auto* body = go.GetComponent<engine::Rigidbody>();
    if (!body) body = &go.AddComponent<engine::Rigidbody>();
    body->AddForce(glm::vec3(0, 0, speed), engine::ForceMode::VelocityChange);
}

// A pinball is knocked away every time; the bottle sound has a lock-out, during which a touch
// is silent (and, for rule 8, drains nothing).
// Speed and lock-out in hundredths (whole numbers, so every C++20 compiler takes them as
// template arguments).
template <int SpeedHundredths, int LockoutHundredths>
void Pinball(FollowTrack& car, engine::GameObject& go) {
    constexpr float Speed = SpeedHundredths / 100.0f;
    constexpr float Lockout = LockoutHundredths / 100.0f;
    KnockAway(go, Speed);
    if (car.hitsound) return;
    if (GameManager* gm = Manager()) Play(gm->bottlesounds);
    car.hitsound = true;
    car.Invoke("BottleSound", Lockout);
}

void Train(FollowTrack& car, engine::GameObject&) {
    if (car.rb) car.rb->SetKinematic(true);
    car.Invoke("AICarMoving", 0.5f);
}

void FailZone(FollowTrack& car, engine::GameObject&) { car.Invoke("PlayerHealth", 0.75f); }

void Centre(FollowTrack&, engine::GameObject& go) {
    DestroyComponent<engine::BoxCollider>(go);
    Progress(eventType::LevelCenter);
}

void Ragdoll(FollowTrack&, engine::GameObject& go) {
    if (auto* sound = go.GetComponent<engine::AudioSource>()) sound->Play();
    if (auto* animator = go.GetComponent<engine::anim::Animator>()) animator->SetEnabled(false);
    DestroyComponent<engine::CapsuleCollider>(go);
}

void Finish(FollowTrack& car, engine::GameObject& go) { car.FinishSequence(go); }
void RivalFinish(FollowTrack& car, engine::GameObject& go) { car.RivalFinish(go); }

// A stop strip slows a fast car for half a second.
void StopStrip(FollowTrack& car, engine::GameObject& go) {
    if (car.carController && car.carController->speed() > 60.0f && car.rb) {
        car.rb->SetDrag(1.1f);
        car.rb->SetAngularDrag(5.0f);
        car.Invoke("EndDrag", 0.5f);
    }
    DestroyComponent<engine::BoxCollider>(go);
}

void Roller(FollowTrack&, engine::GameObject& go) {
    go.transform().SetParent(nullptr, true);
    KnockAway(go, 2.0f);
    if (GameManager* gm = Manager()) Play(gm->gatesound);
}

using FT = FollowTrack;
using enum Applies;
using enum When;

// The trigger rules, in the order they are tested.
const std::array<TriggerRule, 28> kTriggerRules{{
    /*  1 */ {&FT::train, RivalBeforeWin, kNoLoss, false, Train},
    /*  2 */ {&FT::fail, Every, kNoLoss, true, FailZone},
    /*  3 */ {&FT::ice, Every, kStandard, true, Break<Wall, &Wall::hitEffect1>},
    /*  4 */ {&FT::wall, Every, kStandard, true, Break<Wall, &Wall::HitEffect>},
    /*  5 */ {&FT::brickwall, Every, kNoLoss, true, Break<BrickWall, &BrickWall::HitEffect>},
    /*  6 */ {&FT::hammer, Every, kNoLoss, true, Break<Hammer, &Hammer::HitEffect>},
    /*  7 */ {&FT::centerevent, Player, kNoLoss, true, Centre},
    /*  8 */ {&FT::pinball, Every, {0.02f, BottleFree, 0.03f, true}, false, Pinball<2500, 25>},
    /*  9 */ {&FT::pinball1, Every, kNoLoss, false, Pinball<500, 60>},
    /* 10 */ {&FT::wood, Every, kStandard, true, Break<Wood, &Wood::HitEffect>},
    /* 11 */ {&FT::wood2, Every, kStandard, true, Break<Wood2, &Wood2::HitEffect>},
    /* 12 */ {&FT::railbarrier, Every, {0.015f, PlayerTagged, 0.02f, false}, true, Break<Wood2, &Wood2::Hit<1>>},
    /* 13 */ {&FT::wood3, Every, kStandard, true, Break<Wood3, &Wood3::HitEffect>},
    /* 14 */ {&FT::wood4, Every, {0.02f, UnlessWin, 0.025f, true}, true, Break<Wood3, &Wood3::Hit<1>>},
    /* 15 */ {&FT::wood5, Every, kStandard, true, Break<Wood3, &Wood3::Hit<2>>},
    /* 16 */ {&FT::wood6, Every, kNoLoss, true, Break<Wood3, &Wood3::Hit<3>>},
    /* 17 */ {&FT::wood1, Every, kStandard, true, Break<Wood1, &Wood1::HitEffect>},
    /* 18 */ {&FT::roadr, Every, {0.025f, Always}, false, RoadHit<&RoadBarrier::hitEffect1, &GameManager::woodsound>},
    /* 19 */ {&FT::roadl, Every, {0.025f, Always}, false, RoadHit<&RoadBarrier::hitEffect2, &GameManager::woodsound>},
    /* 20 */ {&FT::roadc, Every, {0.035f, Always}, false, RoadHit<&RoadBarrier::HitEffect, &GameManager::gatesound>},
    /* 21 */ {&FT::bottles, Every, kStandard, true, Break<Bottles, &Bottles::HitEffect>},
    /* 22 */ {&FT::cannon, Every, kNoLoss, true, Break<Cannon, &Cannon::HitEffect>},
    /* 23 */ {&FT::ragdoll, Every, kNoLoss, true, Ragdoll},
    /* 24 */ {&FT::finish, Every, kNoLoss, false, Finish},
    /* 25 */ {&FT::finish, Rival, kNoLoss, false, RivalFinish},
    /* 26 */ {&FT::barrier, Every, {0.015f, UnlessWin, 0.02f, true}, false, Break<Barrier, &Barrier::HitEffect>},
    /* 27 */ {&FT::stop, Every, kNoLoss, true, StopStrip},
    /* 28 */ {&FT::roller, Every, {0.03f, PlayerTaggedUnlessWin, 0.035f, false}, true, Roller},
}};

bool AppliesTo(Applies applies, const FollowTrack& car) {
    switch (applies) {
        case Every: return true;
        case Player: return !car.IsAI;
        case RivalBeforeWin: return car.IsAI && !FollowTrack::IsWin;
        case Rival: return car.IsAI;
    }
    return false;
}

void TakeLoss(FollowTrack& car, const HealthLoss& loss) {
    const bool win = FollowTrack::IsWin;
    const bool taggedPlayer = car.CompareTag(car.player);
    bool drain = false;
    switch (loss.when) {
        case Never: break;
        case UnlessWin: drain = !win; break;
        case Always: drain = true; break;
        case PlayerTagged: drain = taggedPlayer && !car.IsAI; break;
        case PlayerTaggedUnlessWin: drain = taggedPlayer && !win; break;
        case BottleFree: drain = !car.hitsound; break;
    }
    if (drain) car.Drain(loss.health);
    if (car.IsAI && loss.rival != 0.0f && !(loss.rivalUnlessWin && win)) car.AIHealth -= loss.rival;
}

// ---- collision rules

void TrainBody(FollowTrack& car, engine::GameObject&) {
    if (car.CompareTag(car.player)) car.gameObject().SetTag(kUntagged);
}

// A pedestrian's limbs are held in place, without gravity, as bodies of their own (our physics
// has no joints): detaching a limb and letting it fall is what breaking its joint does.
void RagdollBody(FollowTrack&, engine::GameObject& go) {
    go.transform().SetParent(nullptr, true);
    if (auto* limb = go.GetComponent<engine::Rigidbody>()) {
        limb->SetKinematic(false);
        limb->SetUseGravity(true);
    }
}

void Retag(FollowTrack&, engine::GameObject& go) { go.SetTag(kUntagged); }

void GateBody(FollowTrack&, engine::GameObject& go) {
    go.SetTag(kUntagged);
    if (GameManager* gm = Manager()) Play(gm->gatesound);
}

void VlcBody(FollowTrack& car, engine::GameObject& go) {
    go.SetTag(kUntagged);
    const bool win = FollowTrack::IsWin;
    if (car.CompareTag(car.player) && !win && !car.IsAI) car.Drain(0.015f);
    if (car.IsAI && !win) car.AIHealth -= 0.02f;
    if (GameManager* gm = Manager()) Play(gm->vlcsound);
    engine::Engine::Current().Destroy(&go, 2.0f);
}

struct CollisionRule {
    std::string FollowTrack::*tag;
    Steps steps;
};

// The collision rules, in the order they are tested.
const std::array<CollisionRule, 6> kCollisionRules{{
    {&FT::train, TrainBody},
    {&FT::ragdoll, RagdollBody},
    {&FT::plate, Retag},
    {&FT::car, Retag},
    {&FT::gate, GateBody},
    {&FT::vlc, VlcBody},
}};

}  // namespace

void FollowTrack::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& go = other.gameObject();
    for (const TriggerRule& rule : kTriggerRules) {
        if (!go.CompareTag(this->*rule.tag) || !AppliesTo(rule.applies, *this)) continue;
        TakeLoss(*this, rule.loss);
        if (rule.retag) go.SetTag(kUntagged);
        if (rule.steps) rule.steps(*this, go);
    }
}

void FollowTrack::OnCollisionEnter(const engine::Collision& collision) {
    engine::GameObject* go = collision.gameObject;
    if (!go) return;
    for (const CollisionRule& rule : kCollisionRules)
        if (go->CompareTag(this->*rule.tag)) rule.steps(*this, *go);
}

void FollowTrack::ContactMethods(engine::MethodTable& t) {
    t.Add("PlayerHealth", &FollowTrack::PlayerHealth);
    t.Add("BottleSound", &FollowTrack::BottleSound);
    t.Add("EndStop", &FollowTrack::EndStop);
    t.Add("EndStop1", &FollowTrack::EndStop1);
    t.Add("EndDrag", &FollowTrack::EndDrag);
    t.Add("CompletePanel", &FollowTrack::CompletePanel);
    t.Add("Fail", &FollowTrack::Fail);
    t.Add("Resetbtn", &FollowTrack::Resetbtn);
    t.Add("AICarMoving", &FollowTrack::AICarMoving);
}

namespace {

// A hit on the player's car buzzes the controller while the settings' "Vibration" switch is on
// (1 in the profile, as a new player has it): harder and longer for a bigger loss of health.
void HitRumble(float healthLost) {
    if (engine::Engine::Current().prefs().GetInt("Vibration", 1) != 1) return;
    const float strength = std::clamp(0.3f + 14.0f * healthLost, 0.0f, 1.0f);
    engine::Haptics::Rumble(strength, 0.08f + 0.1f * strength);
}

}  // namespace

void FollowTrack::Drain(float amount) {
    Health -= amount;
    if (GameManager* gm = Manager(); gm && gm->Healthbar) gm->Healthbar->SetFillAmount(Health);
    if (!IsAI) HitRumble(amount);
}

// The level index (0-based) of the levels whose finish stops the car sooner.
static bool ShortFinish(int levelIndex) {
    switch (levelIndex) {
        case 2: case 3: case 13: case 22: case 27: case 28: return true;
        default: return false;
    }
}

float FollowTrack::EndStopDelay(bool bossLevel, int levelIndex) {
    if (bossLevel) return 2.0f;
    return ShortFinish(levelIndex) ? 1.8f : 1.975f;
}

void FollowTrack::FinishSequence(engine::GameObject& finishObject) {
    if (IsFail) {
        StopCar = true;
        IsWin = false;
    } else {
        IsWin = true;
    }
    SetActive(playericon, false);
    GameManager* gm = Manager();
    if (gm) SetActive(gm->gameplayPanel, false);
    Invoke("EndStop", gm ? EndStopDelay(gm->isBoss, gm->currentLevel) : EndStopDelay(false, 0));
    DestroyComponent<engine::BoxCollider>(finishObject);
    Progress(eventType::FinishLine);
}

void FollowTrack::RivalFinish(engine::GameObject& finishObject) {
    IsFail = true;
    IsWin = false;
    SetActive(playericon, false);
    if (GameManager* gm = Manager()) SetActive(gm->gameplayPanel, false);
    Invoke("EndStop1", 1.5f);
    DestroyComponent<engine::BoxCollider>(finishObject);
    Progress(eventType::FinishLine);
}

void FollowTrack::PlayerHealth() {
    if (IsAI) return;
    GameManager* gm = Manager();
    if (gm) SetKinematic(gm->vehicleObj.Get(), true);
    if (IsWin) return;
    Health = 0.015f;
    if (gm && gm->Healthbar) gm->Healthbar->SetFillAmount(0.015f);
}

void FollowTrack::BottleSound() { hitsound = false; }

void FollowTrack::EndStop() {
    PressBrake();
    StopCar = true;
    if (IsAI && rb) rb->SetKinematic(true);
}

static void SilenceEngine(engine::VehicleController* controller) {
    if (!controller) return;
    controller->idleEngineVolume = 0.0f;
    controller->minEngineVolume = 0.0f;
    controller->maxEngineVolume = 0.0f;
}

void FollowTrack::EndStop1() {
    if (IsAI && carController) {
        carController->KillEngine();
        carController->throttleInput = 0.0f;
        carController->SetSpeed(0.0f);
        startSpeed = 0.0f;
    }
    SilenceEngine(carController.Get());
    PressBrake();
    if (GameManager* gm = Manager()) gm->MissionFail();
    StopCar = true;
}

void FollowTrack::EndDrag() {
    if (!rb) return;
    rb->SetDrag(0.01f);
    rb->SetAngularDrag(0.5f);
}

void FollowTrack::CompletePanel() {
    GameManager* gm = Manager();
    if (!gm) return;
    SetActive(gm->confetti, true);
    gm->MissionComplete();
}

void FollowTrack::Fail() {
    SilenceEngine(carController.Get());
    if (GameManager* gm = Manager()) gm->MissionFail();
}

void FollowTrack::Resetbtn() { engine::Engine::Current().LoadScene(0); }

// ---- the damage hooks inside the vehicle controller

namespace {

struct NamedHit {
    const char* name;
    float strength;
    engine::Ref<engine::AudioSource> GameManager::*sound;
};

// Collisions with these objects deform the car with a fixed strength and play a sound.
constexpr NamedHit kNamedHits[] = {
    {"Ball", 0.4f, &GameManager::crashsound},
    {"Car", 0.4f, &GameManager::hitsounds},
    {"plates", 0.225f, &GameManager::hitsounds},
    {"Platform", 0.4f, &GameManager::hitsounds},
    {"hammar", 0.45f, &GameManager::gatesound},
    {"hydraulic", 0.375f, &GameManager::gatesound},
    {"train", 3.0f, &GameManager::crashsound},  // only for a car that takes the train's weight
};

// The rival's follower, when the level has one.
FollowTrack* RivalFollower() {
    GameManager* gm = Manager();
    return gm && gm->AICar ? gm->AICar->GetComponent<FollowTrack>() : nullptr;
}

// Every damage pass drains the player's follower (when its car still carries the player's tag and
// it is not the rival) and the rival's AIHealth, whichever car the pass ran on.
void DamageDrain(bool playerTagged, float player, float rival) {
    FollowTrack* follower = FollowTrack::instance.Get();
    if (playerTagged && follower && !follower->IsAI) follower->Drain(player);
    if (FollowTrack* ai = RivalFollower()) {
        ai->AIHealth -= rival;
        ai->SetSmoke(ai->AIHealth);
    }
}

}  // namespace

void FollowTrack::InstallDamageHooks() {
    engine::VehicleController* controller = carController.Get();
    if (!controller) return;
    const engine::Ref<FollowTrack> self(this);
    controller->onCollisionDamage = [self](const engine::Collision& collision, float strength, bool damageOn) {
        const std::string& name = collision.name();
        if (!damageOn && name != "Ball") return 0.0f;
        FollowTrack* car = self.Get();
        if (car && name == "Gate" && !car->onceTime) {
            car->onceTime = true;
            if (auto* damage = car->GetComponent<engine::VehicleDamage>())
                damage->Deform(collision.point, collision.normal, 0.325f);
        }
        for (const NamedHit& hit : kNamedHits) {
            if (name != hit.name) continue;
            if (std::string_view(hit.name) == "train") {
                FollowTrack* player = FollowTrack::instance.Get();
                if (!player || !player->IsTrain) break;
            }
            strength = hit.strength;
            if (GameManager* gm = Manager()) Play(gm->*hit.sound);
            break;
        }
        return strength;
    };
    controller->onBodyDeformed = [](float) {
        GameManager* gm = Manager();
        DamageDrain(gm && gm->vehicleObj && gm->vehicleObj->CompareTag("Player"), 0.025f, 0.035f);
    };
    controller->onPartLoosened = [](engine::GameObject& part) { DamageDrain(part.CompareTag("Player"), 0.035f, 0.0375f); };
    controller->onPartDetached = [](engine::GameObject& part) { DamageDrain(part.CompareTag("Player"), 0.05f, 0.0525f); };
}

}  // namespace carsmash
