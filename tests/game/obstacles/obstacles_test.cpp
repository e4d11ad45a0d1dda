// What each obstacle does when it is hit, on the real obstacle templates.

#include <functional>

#include "game/obstacles/burst.h"
#include "game/obstacles/obstacles.h"
#include "tests/game/outcome/game_world.h"

namespace game_test {
namespace {

using carsmash::SpeedTiers;

struct Obstacles : GameWorld {
    // The obstacle turned a quarter to the right, so its axes are not the world's.
    engine::GameObject& Spawn(const std::string& name) {
        // With this turn the forward axis of the obstacle differs from the world's z axis. An
        // impulse applied along world axes would therefore miss the expected values in the tests
        // below.
        engine::GameObject* go = world->Instantiate({name}, glm::vec3(3, 0, 10), engine::EulerToQuat({0, 90, 0}),
                                                    &level->transform());
        EXPECT_NE(go, nullptr) << name;
        return *go;
    }
    // Its pieces: every object below it with a rigid body, in hierarchy order.
    static std::vector<engine::Ref<engine::GameObject>> Pieces(engine::GameObject& root) {
        // References are kept instead of raw pointers because the tests outlive the pieces: a
        // reference turns false once its object is destroyed. Collect them before the hit, since
        // some obstacles detach their pieces and a later walk from the root would no longer find
        // them.
        std::vector<engine::Ref<engine::GameObject>> out;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(engine::GameObject&)> walk = [&](engine::GameObject& g) {
            for (engine::Transform* c : g.transform().children()) {
                if (c->gameObject().GetComponent<engine::Rigidbody>()) out.emplace_back(&c->gameObject());
                walk(c->gameObject());
            }
        };
        walk(root);
        return out;
    }
    static engine::Rigidbody* Body(const engine::Ref<engine::GameObject>& go) {
        // Gives null both for a destroyed object and for a living one without a body. A test that
        // must tell these apart checks the reference first.
        return go ? go->GetComponent<engine::Rigidbody>() : nullptr;
    }
    // Calls the operation by the registered type and operation names. A failed ASSERT leaves this
    // helper only; the calling test carries on.
    static void Hit(engine::GameObject& go, const std::string& type, const std::string& op) {
        engine::Component* c = go.GetComponentByTypeName(type);
        ASSERT_NE(c, nullptr) << type;
        ASSERT_TRUE(c->CallOperation(op)) << type << "." << op;
    }
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST(SpeedTiers, StrictBoundsAt35And50) {
    // The three values belong to speeds above 50, between 35 and 50, and the rest. Both bounds are
    // strict, so exactly 50 fits neither upper band and drops to the lowest value: 49.9 gives 28,
    // 50 gives 16 and 50.1 gives 60.
    const SpeedTiers tiers{60, 28, 16};
    struct Case {
        float kmh, value;
    } cases[] = {{0, 16}, {35, 16}, {35.1f, 28}, {49.9f, 28}, {50, 16}, {50.1f, 60}, {120, 60}};
    for (const Case& c : cases) EXPECT_EQ(tiers.Pick(c.kmh), c.value) << c.kmh;
}

// The forward impulse comes from the player's car speed; impulses follow the barrier's own axes.
TEST_F(Obstacles, BarrierThrowsItsPiecesByThePlayersSpeedAlongItsOwnAxes) {
    struct Case {
        float kmh, value;
    } cases[] = {{50.0f, 16}, {50.1f, 60}, {35.1f, 28}, {35.0f, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        // A new barrier for each speed, because a hit releases the pieces and they would not start
        // from rest again.
        engine::GameObject& barrier = Spawn("Barrier");
        const auto pieces = Pieces(barrier);
        ASSERT_FALSE(pieces.empty());
        // Set before the hit, since the tier is picked while the hit is handled.
        SetPlayerSpeed(c.kmh);
        Hit(barrier, "Barrier", "Hiteffect");
        EXPECT_EQ(barrier.GetComponent<carsmash::Barrier>()->value, c.value);
        const glm::vec3 expected = barrier.transform().up() * 8.0f + barrier.transform().forward() * c.value;
        for (const auto& p : pieces) {
            ASSERT_FALSE(Body(p)->isKinematic);
            // A body at rest that takes an impulse ends with mass times velocity equal to it, so
            // the product can be compared without knowing the mass of a piece. At 50.1 km/h that
            // is 8 up and 60 forward.
            ExpectNear(Body(p)->velocity() * Body(p)->mass, expected, p->name().c_str());
            EXPECT_EQ(p->transform().parent(), &barrier.transform());  // no detaching
        }
        EXPECT_EQ(barrier.GetComponent<engine::AudioSource>()->playCount(), 1);
    }
}

TEST_F(Obstacles, BrickWallImpulsesActInEachBricksOwnAxes) {
    engine::GameObject& wall = Spawn("BrickWall");
    const auto bricks = Pieces(wall);
    ASSERT_GE(bricks.size(), 2u);
    // Without a brick turned differently from the wall, the axes of the wall and of the bricks
    // could not be told apart.
    bricks[1]->transform().SetLocalEulerAngles({0, 90, 0});  // one brick turned in the wall
    Frames(3);  // its held body follows it in the next physics step
    engine::GameObject* label = wall.transform().Find("Label") ? &wall.transform().Find("Label")->gameObject() : nullptr;
    ASSERT_NE(label, nullptr);
    // 40 km/h lies in the middle band, where this wall pushes with 30 forward and 15 up.
    SetPlayerSpeed(40.0f);
    Hit(wall, "BrickWall", "Hiteffect");
    EXPECT_FALSE(label->activeSelf());
    const glm::vec3 v = wall.transform().up() * 15.0f + wall.transform().forward() * 30.0f;
    for (const auto& b : bricks) {
        // The vector v, already turned with the wall, is taken as local to the brick and so is
        // turned once more. For a brick with no turn of its own in the wall, the quarter turn
        // counts twice and the 30 ends up along the negative world z axis.
        const glm::vec3 expected = b->transform().rotation() * v;
        ExpectNear(Body(b)->velocity() * Body(b)->mass, expected, b->name().c_str());
    }
    // The turned brick really went another way than the world-axes vector would send it.
    EXPECT_GT(glm::length(Body(bricks[1])->velocity() * Body(bricks[1])->mass - v), 1.0f);
}

// Each plain burst, with its removal delay, scale and detaching, on its template.
TEST_F(Obstacles, BurstsRemoveTheirPiecesAfterTheirDelays) {
    // Template and component names differ in places: Wood2 serves WoodGate and RailBarrier, and
    // Wood3 serves four templates, each through its own operation with its own delay.
    struct Case {
        const char* templ;
        const char* type;
        const char* op;
        float delay;
        float scale;  // 0: unchanged
        bool detach;
        bool animatorOff;
    } cases[] = {
        {"Barrier", "Barrier", "Hiteffect", 3, 0, false, false},
        {"Bottles", "Bottles", "Hiteffect", 10, 0.75f, false, false},
        {"BrickWall", "BrickWall", "Hiteffect", 3, 0, false, false},
        {"Wood", "Wood", "Hiteffect", 3, 0, true, false},
        {"Wood1", "Wood1", "Hiteffect", 2, 0, false, false},
        {"WoodGate", "Wood2", "Hiteffect", 2, 0, true, true},
        {"RailBarrier", "Wood2", "Hiteffect1", 3, 0, true, true},
        {"Wood3", "Wood3", "Hiteffect", 2, 0, false, false},
        {"Wood4", "Wood3", "Hiteffect1", 3, 0, false, false},
        {"Wood5", "Wood3", "Hiteffect2", 2, 0.9f, false, false},
        {"Wood6", "Wood3", "Hiteffect3", 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        engine::GameObject& root = Spawn(c.templ);
        const auto pieces = Pieces(root);
        ASSERT_FALSE(pieces.empty());
        // May be null for a template without an animator; it is used below only in the rows that
        // expect it switched off.
        auto* animator = root.GetComponent<engine::anim::Animator>();
        Hit(root, c.type, c.op);
        EXPECT_EQ(root.GetComponent<engine::AudioSource>()->playCount(), 1);
        if (c.animatorOff) {
            EXPECT_FALSE(animator->enabled());
        }
        for (const auto& p : pieces) {
            EXPECT_FALSE(Body(p)->isKinematic);
            // Detached pieces end up with no parent at all, while the others still have one. The
            // comparison covers both outcomes in a single check.
            EXPECT_EQ(p->transform().parent() == nullptr, c.detach) << p->name();
            if (c.scale != 0.0f) {
                EXPECT_EQ(p->transform().localScale(), glm::vec3(c.scale)) << p->name();
            }
        }
        // The removal is bracketed by 0.05 s on either side: for a delay of 3 s the pieces must
        // exist at 2.95 s and be gone at 3.05 s.
        Seconds(c.delay - 0.05f);
        for (const auto& p : pieces) EXPECT_TRUE(p) << "gone early";
        Seconds(0.1);
        for (const auto& p : pieces) EXPECT_FALSE(p) << "still there";
    }
}

TEST_F(Obstacles, IceLeavesItsStumpAndShrinksTheRest) {
    engine::GameObject& ice = Spawn("Ice");
    auto* wall = ice.GetComponent<carsmash::Wall>();
    ASSERT_GE(wall->obj.size(), 2u);
    // The first entry is the stump, which starts hidden and is shown by the hit. The blocks that
    // shrink, fly and vanish start at index 1, so the order of this list matters.
    const auto stump = wall->obj[0];
    EXPECT_FALSE(stump->activeSelf());
    Hit(ice, "Wall", "Hiteffect1");
    EXPECT_TRUE(stump->activeSelf());
    EXPECT_FALSE(wall->textcount->activeSelf());
    for (std::size_t i = 1; i < wall->obj.size(); ++i) {
        EXPECT_EQ(wall->obj[i]->transform().localScale(), glm::vec3(0.5f));
        // The velocity itself is compared here, without the mass: 2 up and 10 backwards along the
        // axes of the ice.
        ExpectNear(Body(wall->obj[i])->velocity(), ice.transform().up() * 2.0f - ice.transform().forward() * 10.0f, "block");
    }
    Seconds(2.05);
    EXPECT_TRUE(stump);
    for (std::size_t i = 1; i < wall->obj.size(); ++i) EXPECT_FALSE(wall->obj[i]);
}

TEST_F(Obstacles, AWallGivesWayToItsBrokenCopyWhichFliesApartAtOnce) {
    engine::GameObject& wall = Spawn("Wall");
    engine::GameObject& intact = wall.transform().Find("Intact")->gameObject();
    // Above 50 km/h, so the chunks must fly at the top value of 40.
    SetPlayerSpeed(60.0f);
    Hit(wall, "Wall", "Hiteffect");
    EXPECT_FALSE(intact.activeSelf());
    engine::Transform* copy = wall.transform().Find("WallBroken");
    ASSERT_NE(copy, nullptr);
    ExpectNear(copy->position(), intact.transform().position(), "copy placed on the wall");
    auto* broken = copy->gameObject().GetComponent<carsmash::WallCollision>();
    const auto chunks = broken->obj;
    ASSERT_FALSE(chunks.empty());
    Frames(1);  // the new copy's pieces join the world, then burst before they are stepped
    for (const auto& c : chunks) {
        ASSERT_FALSE(Body(c)->isKinematic);
        const glm::vec3 v = Body(c)->velocity();
        // The vertical part is left out of the comparison. The wall is turned about the vertical
        // axis only, so its forward push lies wholly in the horizontal plane.
        ExpectNear({v.x, 0, v.z}, wall.transform().forward() * 40.0f, "chunk");
    }
    EXPECT_EQ(broken->value, 40.0f);
    // With the frame already run this is about 2.92 s after the hit, and the next wait brings it
    // to about 3.07 s, so the removal at 3 s falls between the two checks.
    Seconds(2.9);
    for (const auto& c : chunks) EXPECT_TRUE(c);
    Seconds(0.15);
    for (const auto& c : chunks) EXPECT_FALSE(c);
}

// The broken copy is made with the wall, switched off, so the hit makes no objects: it only
// places the copy where the wall stands by then and switches it on.
TEST_F(Obstacles, AWallsBrokenCopyWaitsSwitchedOffAndIsPlacedWhereTheWallStandsWhenHit) {
    engine::GameObject& wall = Spawn("Wall");
    engine::Transform* copy = wall.transform().Find("WallBroken");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->gameObject().activeSelf());
    wall.transform().SetPosition(glm::vec3(-4, 1, 25));  // a wall that moves before it is reached
    SetPlayerSpeed(60.0f);
    // Counted after the wall and its hidden copy exist, so that an object created by the hit
    // itself would show up.
    const std::size_t objects = world->activeScene().objects().size();
    Hit(wall, "Wall", "Hiteffect");
    EXPECT_EQ(world->activeScene().objects().size(), objects);
    EXPECT_TRUE(copy->gameObject().activeInHierarchy());
    ExpectNear(copy->position(), wall.transform().Find("Intact")->position(), "copy placed on the wall");
    // A second hit of the same wall makes a copy as before.
    Hit(wall, "Wall", "Hiteffect");
    EXPECT_GT(world->activeScene().objects().size(), objects);
}

// A released road-barrier part is knocked back, and 7 s later stops being simulated where it
// lies; touching its trigger again leaves it alone.
TEST_F(Obstacles, RoadBarrierPartsAreReleasedOnceAndStayWhereTheyFall) {
    engine::GameObject& barrier = Spawn("RoadBarrier");
    auto* road = barrier.GetComponent<carsmash::RoadBarrier>();
    // Held as references because the released part leaves the barrier and is checked long after
    // that.
    engine::Ref<engine::GameObject> right = road->obj1, left = road->obj2;
    ASSERT_TRUE(right->GetComponent<engine::MeshCollider>()->isTrigger);
    Hit(barrier, "RoadBarrier", "Hiteffect1");
    EXPECT_FALSE(right->GetComponent<engine::MeshCollider>()->isTrigger);
    ASSERT_NE(Body(right), nullptr);
    ExpectNear(Body(right)->velocity() * Body(right)->mass, barrier.transform().forward() * -15.0f, "knocked back");
    EXPECT_EQ(right->transform().parent(), nullptr);
    // The part on the other side was not touched and still has no body: Hiteffect1 releases obj1
    // alone.
    EXPECT_EQ(Body(left), nullptr);
    Seconds(7.05);
    ASSERT_TRUE(right);
    // The body is taken away but the object stays, so the part remains lying on the road.
    EXPECT_EQ(Body(right), nullptr);
    Hit(barrier, "RoadBarrier", "Hiteffect1");
    EXPECT_EQ(Body(right), nullptr);

    // The hit on the whole barrier stops the animator and gives bodies to the parts in obj. The
    // left part is not released by it.
    Hit(barrier, "RoadBarrier", "Hiteffect");
    EXPECT_FALSE(barrier.GetComponent<engine::anim::Animator>()->enabled());
    for (const auto& p : road->obj) EXPECT_NE(Body(p), nullptr);
    EXPECT_EQ(Body(left), nullptr);
}

TEST_F(Obstacles, TheCannonFiresAndItsLoadedBallGoesHalfASecondLater) {
    engine::GameObject& cannon = Spawn("Cannon");
    auto* c = cannon.GetComponent<carsmash::Cannon>();
    EXPECT_FALSE(c->anim->enabled());
    EXPECT_FALSE(c->ballnew->activeSelf());
    Hit(cannon, "Cannon", "Hiteffect");
    EXPECT_TRUE(c->anim->enabled());
    EXPECT_TRUE(c->ballnew->activeSelf());
    EXPECT_FALSE(c->meshRenderer->enabled());
    // Checked at 0.45 s and 0.55 s, on both sides of the half second after which the loaded ball
    // is hidden.
    Seconds(0.45);
    EXPECT_TRUE(c->ball->activeSelf());
    Seconds(0.1);
    EXPECT_FALSE(c->ball->activeSelf());
}

TEST_F(Obstacles, AHammerIsSetSwinging) {
    engine::GameObject& go = Make("Hammer", level);
    auto& animator = go.AddComponent<engine::anim::Animator>();
    animator.SetEnabled(false);
    auto& hammer = go.AddComponent<carsmash::Hammer>();
    // Built by hand instead of from a template, so the animator has to be wired up before the hit.
    hammer.anim = &animator;
    hammer.HitEffect();
    EXPECT_TRUE(animator.enabled());
}

TEST_F(Obstacles, ABrickSplashPushesEveryChildAlongItsOwnForwardAxis) {
    engine::GameObject& splash = Spawn("WallBrickSplash");
    const auto bricks = Pieces(splash);
    ASSERT_FALSE(bricks.empty());
    Hit(splash, "wallbricksplash", "colliderOn");
    for (const auto& b : bricks) {
        EXPECT_FALSE(Body(b)->isKinematic);
        // One unit along the forward axis of the brick itself. Bricks that lie at different angles
        // therefore spread in different directions.
        ExpectNear(Body(b)->velocity() * Body(b)->mass, b->transform().rotation() * glm::vec3(0, 0, 1), "brick");
    }
}

TEST_F(Obstacles, TheSecondBottleEffectLeavesThemHeldAndOnlyTheirBodiesGo) {
    engine::GameObject& bottles = Spawn("Bottles");
    const auto pieces = Pieces(bottles);
    Hit(bottles, "Bottles", "Hiteffect1");
    for (const auto& p : pieces) EXPECT_TRUE(Body(p)->isKinematic);
    EXPECT_EQ(bottles.GetComponent<engine::AudioSource>()->playCount(), 0);
    Seconds(5.05);
    for (const auto& p : pieces) {
        // The reference is checked first, because Body also returns null for a destroyed piece and
        // the next check would then pass for the wrong reason.
        ASSERT_TRUE(p);
        EXPECT_EQ(Body(p), nullptr);
    }
}

TEST_F(Obstacles, ColliderOffTurnsEveryPieceIntoATrigger) {
    engine::GameObject& go = Make("OldWall", level);
    auto& wall = go.AddComponent<carsmash::Wall>();
    for (int i = 0; i < 3; ++i) {
        engine::GameObject& p = Make("Piece" + std::to_string(i), &go);
        p.AddComponent<engine::MeshCollider>().mesh = {"box"};
        wall.obj.emplace_back(&p);
    }
    wall.colliderOff();
    for (const auto& p : wall.obj) EXPECT_TRUE(p->GetComponent<engine::MeshCollider>()->isTrigger);
}

}  // namespace
}  // namespace game_test
