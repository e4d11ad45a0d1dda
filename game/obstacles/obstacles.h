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
#include <vector>

#include "platform/core/component.h"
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

// A barrier of loose pieces, thrown hard and high.
class Barrier : public engine::Component {
    ENGINE_COMPONENT(Barrier, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;
    float value = 0.0f;  // forward impulse of the last hit

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
};

// A crate of bottles: they fly small and stay a while.
class Bottles : public engine::Component {
    ENGINE_COMPONENT(Bottles, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
    void hitEffect1();  // a push without waking the bottles; bound from content only
};

// A brick wall with a label on it; its bricks are thrown in their own axes.
class BrickWall : public engine::Component {
    ENGINE_COMPONENT(BrickWall, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::GameObject> txt;  // label on the wall, hidden at the hit
    float value = 0.0f;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
};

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
    void HitEffect();       // the broken copy replaces the intact wall
    void hitEffect1();      // ice: piece 0 stays, the rest burst
    void hitEffectOld();   // the former wall burst; bound from content only
    void colliderOff();   // every piece's mesh collider becomes a trigger
};

// The broken copy of a wall: it flies apart as soon as it is switched on. A copy that has just
// been created is switched on before its pieces' bodies are in the world; its burst then waits
// for them until just before its first frame, which is still before the next physics step.
class WallCollision : public engine::Component {
    ENGINE_COMPONENT(WallCollision, engine::Component)
public:
    PieceList obj;
    float value = 0.0f;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void OnEnable() override;
    void Start() override;
    void HitEffect();

private:
    bool PiecesInWorld() const;
    bool waiting_ = false;
};

// A stack of wood.
class Wood : public engine::Component {
    ENGINE_COMPONENT(Wood, engine::Component)
public:
    PieceList obj;
    float value = 0.0f;
    engine::Ref<engine::AudioSource> audioSource;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
};

// A light wood fence.
class Wood1 : public engine::Component {
    ENGINE_COMPONENT(Wood1, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();
};

// An animated wood gate (tag "Wood2") and the rail barrier (tag "RailBarrier").
class Wood2 : public engine::Component {
    ENGINE_COMPONENT(Wood2, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::anim::Animator> animator;
    float value = 0.0f;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();   // the gate: thrown back toward the car
    void hitEffect1();  // the rail barrier: thrown ahead by the player's speed
};

// Wood piles of four kinds (tags "Wood3" to "Wood6").
class Wood3 : public engine::Component {
    ENGINE_COMPONENT(Wood3, engine::Component)
public:
    PieceList obj;
    engine::Ref<engine::AudioSource> audioSource;
    float value = 0.0f;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& t);
    void HitEffect();   // "Wood3"
    void hitEffect1();  // "Wood4": heavy, tiered
    void hitEffect2();  // "Wood5": shrinks as it flies
    void hitEffect3();  // "Wood6"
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
