#pragma once
// The breakable obstacles. Each obstacle on a track carries one of these components; when a car
// touches it, the car's contact rules call its hit effect, which throws the obstacle's prebuilt
// pieces apart (see burst.h), plays its sound and removes the pieces a few seconds later. The
// pieces, their bodies and colliders, the sounds and animations come with the obstacle's
// template; the components only decide which pieces fly, how hard, for how long they live and in
// which order things happen.
//
// Several effects scale with the speed of the player's car at the moment of the hit, whichever
// car caused it.

#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "game/obstacles/burst.h"
#include "platform/core/game_object.h"

namespace engine {
class AudioSource;
class MeshRenderer;
namespace anim {
class Animator;
}  // namespace anim
}  // namespace engine

namespace carsmash {

using PieceList = std::vector<engine::Ref<engine::GameObject>>;

// ---- The obstacles that are plain bursts: one class, a row for each kind.

// One hit effect: the operation content and the contact rules call it by, the burst it runs,
// and whether the forward impulse it used is kept in `value`.
struct HitRow {
    const char* operation = nullptr;
    const BurstRow* burst = nullptr;
    bool keepsImpulse = false;
};

// A kind of burst obstacle: its registered type name, the editor fields it carries beyond its
// pieces ("obj"), and its hit effects; effect I is the C++ call `Hit<I>()`.
struct ObstacleKind {
    static constexpr int kMaxEffects = 4;
    const char* typeName = nullptr;  // the registered type name
    bool sound = true;            // "audioSource", played when the burst row says
    bool label = false;           // "txt": a label hidden at every hit
    bool animator = false;        // "animator", switched off when the burst row says
    bool impulse = false;         // "value": the forward impulse of the last hit that keeps it
    bool burstsWhenSwitchedOn = false;  // runs its first effect as soon as it is switched on
    HitRow effects[kMaxEffects] = {};
};

// What every burst obstacle holds and does; the kind decides which fields it declares.
class BurstObstacle : public engine::Component {
    ENGINE_COMPONENT(BurstObstacle, engine::Component)
public:
    explicit BurstObstacle(const ObstacleKind& kind) : kind_(&kind) {}

    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::GameObject> txt;
    engine::Ref<engine::anim::Animator> animator;
    float value = 0.0f;  // forward impulse of the last hit that keeps it

    const ObstacleKind& kind() const { return *kind_; }
    void Fields(engine::FieldVisitor& v) override;
    // A kind that bursts when switched on and has just been created is switched on before its
    // pieces' bodies are in the world; its burst then waits for them until just before its
    // first frame, which is still before the next physics step.
    void OnEnable() override;
    void Start() override;

protected:
    void RunEffect(int index);

private:
    bool PiecesInWorld() const;
    const ObstacleKind* kind_;
    bool waiting_ = false;
};

// One registered component class per kind.
template <const ObstacleKind& Kind>
class BurstObstacleOf final : public BurstObstacle {
    ENGINE_COMPONENT_AS(BurstObstacleOf, BurstObstacle, Kind.typeName)
public:
    BurstObstacleOf() : BurstObstacle(Kind) {}

    template <int I>
    void Hit() {
        static_assert(I >= 0 && I < ObstacleKind::kMaxEffects && Kind.effects[I].operation, "the kind has no such effect");
        RunEffect(I);
    }
    void HitEffect() { Hit<0>(); }

    static void Methods(engine::MethodTable& t) {
        [&]<int... I>(std::integer_sequence<int, I...>) {
            (AddEffect<I>(t), ...);
        }(std::make_integer_sequence<int, ObstacleKind::kMaxEffects>{});
    }

private:
    template <int I>
    static void AddEffect(engine::MethodTable& t) {
        if constexpr (Kind.effects[I].operation != nullptr) t.Add(Kind.effects[I].operation, &BurstObstacleOf::Hit<I>);
    }
};

namespace kinds {
// A barrier of loose pieces, thrown hard and high.
inline constexpr ObstacleKind kBarrier{.typeName = "Barrier", .impulse = true,
                                       .effects = {{"Hiteffect", &bursts::kBarrier, true}}};
// A crate of bottles: they fly small and stay a while. The second effect, a push without
// waking the bottles, is bound from content only.
inline constexpr ObstacleKind kBottles{.typeName = "Bottles",
                                       .effects = {{"Hiteffect", &bursts::kBottles}, {"Hiteffect1", &bursts::kBottles1}}};
// A brick wall with a label on it; its bricks are thrown in their own axes.
inline constexpr ObstacleKind kBrickWall{.typeName = "BrickWall", .label = true, .impulse = true,
                                         .effects = {{"Hiteffect", &bursts::kBrickWall, true}}};
// The broken copy of a wall (what Wall's hit puts in the wall's place): it flies apart as soon
// as it is switched on.
inline constexpr ObstacleKind kWallCollision{.typeName = "WallCollision", .sound = false, .impulse = true,
                                             .burstsWhenSwitchedOn = true,
                                             .effects = {{"Hiteffect", &bursts::kWallCollision, true}}};
// A stack of wood.
inline constexpr ObstacleKind kWood{.typeName = "Wood", .impulse = true, .effects = {{"Hiteffect", &bursts::kWood, true}}};
// A light wood fence.
inline constexpr ObstacleKind kWood1{.typeName = "Wood1", .effects = {{"Hiteffect", &bursts::kWood1}}};
// An animated wood gate (tag "Wood2": thrown back toward the car) and the rail barrier (tag
// "RailBarrier": thrown ahead by the player's speed).
inline constexpr ObstacleKind kWood2{.typeName = "Wood2", .animator = true, .impulse = true,
                                     .effects = {{"Hiteffect", &bursts::kWood2}, {"Hiteffect1", &bursts::kRailBarrier, true}}};
// Wood piles of four kinds: tags "Wood3", "Wood4" (heavy, tiered), "Wood5" (shrinks as it
// flies) and "Wood6".
inline constexpr ObstacleKind kWood3{.typeName = "Wood3", .impulse = true,
                                     .effects = {{"Hiteffect", &bursts::kWood3},
                                                 {"Hiteffect1", &bursts::kWood4, true},
                                                 {"Hiteffect2", &bursts::kWood5},
                                                 {"Hiteffect3", &bursts::kWood6}}};
}  // namespace kinds

using Barrier = BurstObstacleOf<kinds::kBarrier>;
using Bottles = BurstObstacleOf<kinds::kBottles>;
using BrickWall = BurstObstacleOf<kinds::kBrickWall>;
using WallCollision = BurstObstacleOf<kinds::kWallCollision>;
using Wood = BurstObstacleOf<kinds::kWood>;
using Wood1 = BurstObstacleOf<kinds::kWood1>;
using Wood2 = BurstObstacleOf<kinds::kWood2>;
using Wood3 = BurstObstacleOf<kinds::kWood3>;

// ---- The obstacles with behaviour of their own.

// A cannon: the hit fires its ball.
class Cannon : public engine::Component {
    ENGINE_COMPONENT(Cannon, engine::Component)
public:
    engine::Ref<engine::GameObject> ball;     // the loaded ball
    engine::Ref<engine::GameObject> ballnew;  // the fired ball
    engine::Ref<engine::MeshRenderer> meshRenderer;
    engine::Ref<engine::anim::Animator> anim;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
    void Ballwait();  // "Ballwait": the loaded ball is gone half a second after the shot
};

// A swinging hammer: the hit sets it going.
class Hammer : public engine::Component {
    ENGINE_COMPONENT_AS(Hammer, engine::Component, "Hammar")
public:
    engine::Ref<engine::anim::Animator> anim;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
};

// A road barrier in three parts, each under its own trigger (centre, right, left). A released
// part is knocked backwards and, 7 s later, stops being simulated where it lies.
class RoadBarrier : public engine::Component {
    ENGINE_COMPONENT(RoadBarrier, engine::Component)
public:
    PieceList obj;                         // pieces of the centre barrier
    engine::Ref<engine::GameObject> obj1;  // right piece
    engine::Ref<engine::GameObject> obj2;  // left piece
    engine::Ref<engine::anim::Animator> animator;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void Awake() override;
    void HitEffect();   // centre
    void hitEffect1();  // right
    void hitEffect2();  // left

    static constexpr float kKnockBack = -15.0f;  // x the barrier's forward vector
    static constexpr float kBodyLife = 7.0f;     // seconds a released piece is simulated

private:
    void Release(engine::GameObject* piece);
};

// A wall (tag "Wall": replaced by its broken copy) or an ice block (tag "Ice": burst in place).
class Wall : public engine::Component {
    ENGINE_COMPONENT(Wall, engine::Component)
public:
    PieceList obj;
    engine::TemplateRef wallperfeb;            // the broken wall
    engine::Ref<engine::GameObject> walls;     // the intact wall
    bool Istext = false;
    bool IsMoveable = false;
    engine::Ref<engine::GameObject> textcount; // label on the wall
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::GameObject> LevelParent;  // the broken copy is created under it

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void Awake() override;
    void OnDestroy() override;
    void HitEffect();       // the broken copy replaces the intact wall
    void hitEffect1();      // ice: piece 0 stays, the rest burst
    void hitEffectOld();   // the former wall burst; bound from content only
    void colliderOff();   // every piece's mesh collider becomes a trigger

private:
    // The broken copy, made switched off while the level loads so the hit only places it and
    // switches it on; gone once used.
    engine::Ref<engine::GameObject> broken_;
};

// A brick splash whose bricks a scene or animation event sets off.
class wallbricksplash : public engine::Component {
    ENGINE_COMPONENT(wallbricksplash, engine::Component)
public:
    engine::Ref<engine::GameObject> text;
    engine::Ref<engine::GameObject> character;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void colliderOn();  // every child wakes and is pushed along its own forward axis
};

}  // namespace carsmash
