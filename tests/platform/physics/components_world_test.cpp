// Rigid bodies, colliders, contacts and ray casts as the game's components see them, through the
// engine's frame and the physics system.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"

namespace engine {
namespace {

using nlohmann::json;

// Records every contact its object is told about.
class ContactProbe : public Component {
    ENGINE_COMPONENT(ContactProbe, Component)
public:
    struct Event {
        std::string kind;  // "enter", "exit", "collision"
        std::string other;
        std::string tag;
        glm::vec3 impulse{0.0f};
        glm::vec3 normal{0.0f};
        glm::vec3 point{0.0f};
        Rigidbody* rigidbody = nullptr;
        double time = 0.0;
    };
    std::vector<Event> events;
    std::function<void(const Event&)> onContact;

    void OnTriggerEnter(Collider& other) override { Note({"enter", other.name(), other.tag()}); }
    void OnTriggerExit(Collider& other) override { Note({"exit", other.name(), other.tag()}); }
    void OnCollisionEnter(const Collision& c) override {
        Note({"collision", c.name(), c.tag(), c.impulse, c.normal, c.point, c.rigidbody});
    }
    int Count(std::string_view kind) const {
        int n = 0;
        for (const auto& e : events) n += e.kind == kind ? 1 : 0;
        return n;
    }

private:
    void Note(Event e) {
        e.time = Time().fixedTime;
        events.push_back(e);
        if (onContact) onContact(events.back());
    }
};

// Destroys its own object in the first physics step it sees once armed.
class SelfDestroyer : public Component {
    ENGINE_COMPONENT(SelfDestroyer, Component)
public:
    bool armed = false;
    void FixedUpdate() override {
        if (armed) Engine::Current().Destroy(&gameObject());
    }
};

// Notes its object's pose as drawn (after the frame's updates) and as the frame's updates see it.
class PoseProbe : public Component {
    ENGINE_COMPONENT(PoseProbe, Component)
public:
    std::vector<glm::vec3> drawnPositions;
    std::vector<float> drawnHeadings;  // degrees about y
    int updatesOffTheBody = 0;         // frames whose Update saw the Transform away from the body

    void Update() override {
        if (auto* rb = gameObject().GetComponent<Rigidbody>();
            rb && glm::distance(transform().position(), rb->position()) > 1e-5f)
            ++updatesOffTheBody;
    }
    void LateUpdate() override {
        const glm::vec3 f = transform().forward();
        drawnPositions.push_back(transform().position());
        drawnHeadings.push_back(glm::degrees(std::atan2(f.x, f.z)));
    }
};

json Box(std::string name, glm::vec3 at, glm::vec3 size, json extra = json::array(), int layer = 0) {
    json components = json::array({{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}});
    for (auto& c : extra) components.push_back(c);
    return {{"name", name}, {"layer", layer}, {"transform", {{"position", {at.x, at.y, at.z}}}}, {"components", components}};
}

struct PhysicsComponents : ::testing::Test {
    PhysicsSystem physics;  // outlives the engine
    Engine engine{Options()};

    static EngineOptions Options() {
        EngineOptions o;
        o.contentDir = CARSMASH_CONTENT_DIR;
        return o;
    }
    PhysicsComponents() {
        engine.AddSystem(&physics);
        RegisterPhysicsComponents(engine.registry());
        engine.registry().Register<ContactProbe>();
        engine.registry().Register<SelfDestroyer>();
        engine.registry().Register<PoseProbe>();
    }
    GameObject& Make(const json& doc, Transform* parent = nullptr) {
        auto made = engine.content().InstantiateJson(doc, engine.activeScene(), parent);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return *made.at(0);
    }
    GameObject& Ground() { return Make(Box("Ground", {0, -0.5f, 0}, {100, 1, 100})); }
    // Steps whole frames until this much physics time has passed.
    void Simulate(double seconds) {
        const double end = engine.time().fixedTime + seconds - 1e-6;
        while (engine.time().fixedTime < end) engine.StepFrame();
    }
    bool RayDown(const glm::vec3& from, RaycastHit* hit = nullptr, std::uint32_t mask = Physics::AllLayers) {
        return Physics::Raycast(from, {0, -1, 0}, 50.0f, mask, hit);
    }
};

// ---------------------------------------------------------------------------------------------
// Bodies

TEST_F(PhysicsComponents, KinematicPieceFollowsItsParentThenFliesAsPhysicsSaysOnceSwitchedAndPushed) {
    Ground();
    GameObject& obstacle = Make({{"name", "Obstacle"}, {"transform", {{"position", {0, 2, 0}}}}});
    json piece = Box("Piece", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f},
                     json::array({{{"type", "Rigidbody"}, {"mass", 2.0}, {"isKinematic", true}}}));
    GameObject& p = Make(piece, &obstacle.transform());
    auto* rb = p.GetComponent<Rigidbody>();
    ASSERT_TRUE(rb->hasBody());

    obstacle.transform().SetPosition({3, 2, 1});
    Simulate(0.1);
    EXPECT_NEAR(glm::distance(rb->position(), glm::vec3(3.5f, 2, 1)), 0.0f, 1e-4f);  // carried, not falling

    rb->SetKinematic(false);
    rb->AddForce({0, 6, 8}, ForceMode::Impulse);
    p.transform().SetParent(nullptr);
    const glm::vec3 v0(0, 3, 4);
    EXPECT_NEAR(glm::distance(rb->velocity(), v0), 0.0f, 1e-5f);  // an impulse acts at once
    const glm::vec3 p0 = rb->position();
    const double t0 = engine.time().fixedTime;
    Simulate(0.3);
    const auto t = static_cast<float>(engine.time().fixedTime - t0);
    const glm::vec3 expected = p0 + v0 * t + 0.5f * glm::vec3(0, -9.81f, 0) * t * t;
    EXPECT_NEAR(glm::distance(rb->position(), expected), 0.0f, 0.03f);
    EXPECT_NEAR(glm::distance(p.transform().position(), rb->position()), 0.0f, 1e-5f);  // the Transform follows
    obstacle.transform().SetPosition({-5, 2, 1});
    Simulate(0.04);
    EXPECT_GT(rb->position().z, 2.0f);  // free now: the old parent no longer carries it
}

// An intact piece breaking off stays in the world as it turns dynamic: it must meet at once what
// it was kept from meeting while kinematic, the road under it and the intact piece beside it,
// also when it breaks the moment it is made (or moved), before it has settled in the world.
TEST_F(PhysicsComponents, APieceTurnedDynamicOnTheRoadRestsOnItAndMeetsTheIntactPieceBesideIt) {
    Ground();
    json kinematic = json::array({{{"type", "Rigidbody"}, {"mass", 5.0}, {"isKinematic", true}}});
    // Carried along the road a little first (an obstacle on a mover), as the broadphase then
    // keeps a box round it with room to move.
    GameObject& carrier = Make({{"name", "Carrier"}});
    GameObject& piece = Make(Box("Piece", {0, 0.25f, 0}, {0.5f, 0.5f, 0.5f}, kinematic), &carrier.transform());
    Make(Box("Wall", {0.5f, 0.5f, 0}, {0.5f, 1.0f, 2.0f}, kinematic), &carrier.transform());
    for (int frame = 1; frame <= 6; ++frame) {
        carrier.transform().SetPosition({0, 0, 0.01f * float(frame)});
        engine.StepFrame();
    }
    auto* rb = piece.GetComponent<Rigidbody>();
    rb->SetKinematic(false);
    rb->AddForce({0.5f, 0, 0}, ForceMode::VelocityChange);  // into the wall
    float lowest = 1.0f, furthest = -1.0f;
    for (int frame = 0; frame < 30; ++frame) {
        engine.StepFrame();
        lowest = std::min(lowest, rb->position().y);
        furthest = std::max(furthest, rb->position().x);
    }
    EXPECT_GT(lowest, 0.245f) << "sank into the road";
    EXPECT_LT(furthest, 0.005f) << "went into the wall";
}

// The step hands the world only the bodies whose Transforms told of a change: every way a body
// can be moved or relayered between steps must still reach the world by the next step, whether
// or not something read the pose in between, and a body moved and then destroyed before the
// step must not be looked at.
TEST_F(PhysicsComponents, EveryWayABodyIsMovedReachesTheWorldByTheNextStep) {
    const int obstacleLayer = LayerMask::NameToLayer("Obstacle");
    ASSERT_GE(obstacleLayer, 0);
    struct Scene {
        GameObject* root;    // Root > Holder > Piece (kinematic), and a static Post on its own
        GameObject* holder;
        GameObject* piece;
        GameObject* post;
    };
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        glm::vec3 piece, post;  // where a ray from above must find them afterwards
        std::uint32_t mask = Physics::AllLayers;
    };
    const glm::vec3 pieceAt(0, 1, 0), postAt(10, 1, 0);
    const std::vector<Case> cases = {
        {"the grandparent moves", [](Scene& s) { s.root->transform().SetPosition({0, 0, 5}); }, {0, 1, 5}, {10, 1, 0}},
        {"the parent moves after the pose was read",
         [](Scene& s) {
             (void)s.piece->transform().localToWorldMatrix();
             s.holder->transform().SetLocalEulerAngles({0, 90, 0});
             s.holder->transform().SetLocalPosition({0, 0, 7});
         },
         {0, 1, 7}, {10, 1, 0}},
        {"moved twice, read in between",
         [](Scene& s) {
             s.post->transform().SetPosition({20, 1, 0});
             (void)s.post->transform().position();
             s.root->transform().SetPosition({3, 0, 0});
             (void)s.piece->transform().position();
             s.post->transform().SetPosition({-20, 1, 0});
             s.root->transform().SetPosition({-3, 0, 0});
         },
         {-3, 1, 0}, {-20, 1, 0}},
        {"re-parented, keeping its world pose, under a parent that then moves",
         [](Scene& s) {
             s.post->transform().SetParent(&s.root->transform(), true);
             s.root->transform().SetPosition({0, 0, -4});
         },
         {0, 1, -4}, {10, 1, -4}},
        {"relayered", [&](Scene& s) { s.piece->SetLayer(obstacleLayer); }, {0, 1, 0}, {10, 1, 0},
         LayerMask::GetMask({"Obstacle"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s{};
        s.root = &Make({{"name", "Root"}});
        s.holder = &Make({{"name", "Holder"}}, &s.root->transform());
        s.piece = &Make(Box("Piece", pieceAt, {1, 1, 1}, json::array({{{"type", "Rigidbody"}, {"isKinematic", true}}})),
                        &s.holder->transform());
        s.post = &Make(Box("Post", postAt, {1, 1, 1}));
        Simulate(0.1);
        c.change(s);
        Simulate(0.04);
        for (const auto& [name, at] : {std::pair{"Piece", c.piece}, std::pair{"Post", c.post}}) {
            RaycastHit hit;
            const bool relayeredAway = c.mask != Physics::AllLayers && std::string(name) == "Post";
            ASSERT_EQ(Physics::Raycast(at + glm::vec3(0, 5, 0), {0, -1, 0}, 10.0f, c.mask, &hit), !relayeredAway) << name;
            if (!relayeredAway) {
                EXPECT_EQ(hit.collider->name(), name);
            }
        }
        // Moved and destroyed in one frame: gone from the world, and nothing left to look at.
        s.root->transform().SetPosition({50, 0, 50});
        s.post->transform().SetPosition({60, 1, 60});
        engine.Destroy(s.root);
        engine.Destroy(s.post);
        Simulate(0.04);
        EXPECT_FALSE(Physics::Raycast({50, 6, 50}, {0, -1, 0}, 10.0f, Physics::AllLayers, nullptr));
        EXPECT_FALSE(Physics::Raycast({60, 6, 60}, {0, -1, 0}, 10.0f, Physics::AllLayers, nullptr));
    }
}

// 60 frames a second over 50 steps: a frame in six has no step. A body going round a steady bend
// is drawn between its last two steps, so its drawn heading and position change by the same
// amount every frame (no step-less frame stands still, no frame after it jumps), while the frame's
// updates and the steps still see the stepped pose.
TEST_F(PhysicsComponents, ABodyOnASteadyBendIsDrawnMovingEvenlyEveryFrame) {
    json car = Box("Car", {0, 5, 0}, {1.8f, 1.0f, 4.0f},
                   json::array({{{"type", "Rigidbody"}, {"mass", 1000.0}, {"useGravity", false}, {"angularDrag", 0.0}},
                                {{"type", "PoseProbe"}}}));
    GameObject& go = Make(car);
    auto* rb = go.GetComponent<Rigidbody>();
    auto* probe = go.GetComponent<PoseProbe>();
    Simulate(0.1);
    rb->SetVelocity({0, 0, 20});
    rb->SetAngularVelocity({0, 0.5f, 0});
    Simulate(0.2);
    probe->drawnHeadings.clear();
    probe->drawnPositions.clear();
    probe->updatesOffTheBody = 0;
    for (int i = 0; i < 60; ++i) engine.StepFrame();

    const auto& h = probe->drawnHeadings;
    const auto& p = probe->drawnPositions;
    ASSERT_EQ(h.size(), 60u);
    const float turn = glm::degrees(0.5f) / 60.0f, travel = 20.0f / 60.0f;  // per frame
    for (std::size_t i = 1; i < h.size(); ++i) {
        EXPECT_NEAR(h[i] - h[i - 1], turn, 0.1f * turn) << "frame " << i;
        EXPECT_NEAR(glm::distance(p[i], p[i - 1]), travel, 0.1f * travel) << "frame " << i;
    }
    EXPECT_EQ(probe->updatesOffTheBody, 0);
    EXPECT_NEAR(glm::distance(go.transform().position(), rb->position()), 0.0f, 1e-5f);  // between frames: the body's
}

TEST_F(PhysicsComponents, RigidbodyAddedAtRunTimeFreesStaticCollidersAndRemovingItLeavesThemWhereTheyLie) {
    Ground();
    GameObject& barrier = Make(Box("Barrier", {0, 1.5f, 0}, {1, 1, 1}));
    auto* collider = barrier.GetComponent<BoxCollider>();
    collider->SetTrigger(true);
    Simulate(0.1);
    EXPECT_EQ(collider->attachedRigidbody(), nullptr);

    // Released the way a road barrier is: solid, a body added, pushed, then its body removed.
    collider->SetTrigger(false);
    auto& rb = barrier.AddComponent<Rigidbody>();
    rb.mass = 5.0f;
    rb.AddForce({0, 0, -15}, ForceMode::Impulse);
    EXPECT_EQ(collider->attachedRigidbody(), &rb);
    EXPECT_NEAR(rb.velocity().z, -3.0f, 1e-4f);
    Simulate(1.5);
    EXPECT_LT(barrier.transform().position().z, -1.0f);
    EXPECT_NEAR(barrier.transform().position().y, 0.5f, 0.1f);  // fell and rests on the ground

    engine.Destroy(&rb);
    engine.StepFrame();
    const glm::vec3 landed = barrier.transform().position();
    EXPECT_EQ(collider->attachedRigidbody(), nullptr);
    EXPECT_TRUE(collider->inWorld());
    Simulate(0.5);
    EXPECT_EQ(barrier.transform().position(), landed);  // static where it lay
    RaycastHit hit;
    ASSERT_TRUE(RayDown(landed + glm::vec3(0, 3, 0), &hit));
    EXPECT_EQ(hit.collider, collider);
}

// A barrier's piece whose body was made ahead (the collider expecting a Rigidbody) is released
// exactly as one given its body in that frame, and is still met once its Rigidbody goes.
TEST(PhysicsBodiesMadeAhead, APieceMadeAheadFallsExactlyAsOneGivenItsBodyWhenHitAndStaysInTheWorld) {
    struct Outcome {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 velocity{0.0f};
    };
    const auto run = [](bool madeAhead, Outcome& released, Outcome& after) {
        struct World : PhysicsComponents {
            void TestBody() override {}
        } f;
        f.Ground();
        GameObject& piece = f.Make(Box("Piece", {0.3f, 1.5f, 0.2f}, {1, 0.6f, 0.4f}));
        piece.transform().SetRotation(glm::angleAxis(0.4f, glm::normalize(glm::vec3(0.2f, 1, 0.1f))));
        auto* collider = piece.GetComponent<BoxCollider>();
        collider->SetTrigger(true);
        if (madeAhead) collider->ExpectRigidbody();
        f.Simulate(0.1);
        const std::size_t before = f.physics.world().bodyCount();
        EXPECT_EQ(before, madeAhead ? 3u : 2u) << "the dynamic body is made ahead, out of the world";

        collider->SetTrigger(false);
        auto& rb = piece.AddComponent<Rigidbody>();
        rb.AddForce({0, 2, -15}, ForceMode::Impulse);
        rb.AddTorque({1, 0, 0}, ForceMode::Impulse);
        EXPECT_EQ(f.physics.world().bodyCount(), before) << "no body made in the frame";
        f.Simulate(1.2);
        released = {piece.transform().position(), piece.transform().rotation(), rb.velocity()};

        f.engine.Destroy(&rb);
        f.engine.StepFrame();
        EXPECT_EQ(collider->attachedRigidbody(), nullptr);
        EXPECT_TRUE(collider->inWorld());
        f.Simulate(0.3);
        after = {piece.transform().position(), piece.transform().rotation(), glm::vec3(0.0f)};
        RaycastHit hit;
        EXPECT_TRUE(f.RayDown(after.position + glm::vec3(0, 3, 0), &hit) && hit.collider == collider) << "still met";
    };
    Outcome built, builtAfter, ahead, aheadAfter;
    run(false, built, builtAfter);
    run(true, ahead, aheadAfter);
    EXPECT_EQ(ahead.position, built.position);
    EXPECT_EQ(ahead.rotation, built.rotation);
    EXPECT_EQ(ahead.velocity, built.velocity);
    EXPECT_EQ(aheadAfter.position, builtAfter.position);
    EXPECT_NE(built.position, glm::vec3(0.3f, 1.5f, 0.2f)) << "it was knocked loose";
}

TEST_F(PhysicsComponents, DestroyingOneColliderOfACompoundKeepsTheOthers) {
    json car = {{"name", "Car"},
                {"transform", {{"position", {0, 1, 0}}}},
                {"components", {{{"type", "Rigidbody"}, {"isKinematic", true}}}},
                {"children", {Box("Left", {-1, 0, 0}, {1, 1, 1}), Box("Right", {1, 0, 0}, {1, 1, 1})}}};
    GameObject& go = Make(car);
    auto* rb = go.GetComponent<Rigidbody>();
    Simulate(0.04);
    EXPECT_EQ(physics.world().colliderCount(rb->bodyId()), 2);
    EXPECT_EQ(physics.bodyCount(), 1u);  // one compound body

    engine.Destroy(go.transform().Find("Left")->gameObject().GetComponent<BoxCollider>());
    engine.StepFrame();
    EXPECT_EQ(physics.world().colliderCount(rb->bodyId()), 1);
    Simulate(0.04);
    EXPECT_FALSE(RayDown({-1, 5, 0}));
    RaycastHit hit;
    ASSERT_TRUE(RayDown({1, 5, 0}, &hit));
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hit.transform, &go.transform());
    EXPECT_EQ(hit.collider->name(), "Right");
}

TEST_F(PhysicsComponents, SwitchingOffTakesTheBodyOutAndSwitchingOnPutsItBack) {
    struct Case {
        const char* name;
        json components;  // besides the box collider
        bool wholeObject;  // switch the object, else the collider component
    };
    const std::vector<Case> cases = {
        {"static object", json::array(), true},
        {"kinematic body", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}}}), true},
        {"collider component", json::array(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& go = Make(Box("Block", {0, 1, 0}, {2, 2, 2}, c.components));
        auto* col = go.GetComponent<BoxCollider>();
        Simulate(0.04);
        ASSERT_TRUE(RayDown({0, 10, 0}));
        if (c.wholeObject) go.SetActive(false);
        else col->SetEnabled(false);
        EXPECT_FALSE(col->inWorld());
        EXPECT_EQ(physics.world().bodyCount(), c.wholeObject ? 1u : 0u) << "an object switched off keeps its body";
        Simulate(0.04);
        EXPECT_FALSE(RayDown({0, 10, 0}));
        if (c.wholeObject) go.SetActive(true);
        else col->SetEnabled(true);
        Simulate(0.04);
        RaycastHit hit;
        ASSERT_TRUE(RayDown({0, 10, 0}, &hit));
        EXPECT_EQ(hit.collider, col);
        EXPECT_NEAR(hit.point.y, 2.0f, 1e-3f);
        engine.Destroy(&go);
        engine.StepFrame();
        EXPECT_EQ(physics.bodyCount(), 0u);
    }
}

// A wall's broken copy: made switched off while the level loads, placed and switched on when
// the wall is hit. Its body is made at load but stays out of the world until then; what was
// changed while it was off is what it comes back with.
TEST_F(PhysicsComponents, ABodyMadeWhileSwitchedOffMeetsNothingUntilSwitchedOnWhereItWasPlaced) {
    Ground();
    struct Case {
        const char* name;
        std::function<void(GameObject&)> whileOff;
        float top;  // of the piece at rest once on
    };
    const std::vector<Case> cases = {
        {"as made", [](GameObject&) {}, 2.0f},
        {"resized", [](GameObject& g) { g.GetComponent<BoxCollider>()->SetSize({2, 3, 2}); }, 2.5f},
        {"made dynamic, dropped", [](GameObject& g) {
             g.GetComponent<Rigidbody>()->SetKinematic(false);
             g.transform().SetPosition({0, 4, 0});
         }, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = Box("Piece", {20, 1, 0}, {2, 2, 2}, json::array({{{"type", "Rigidbody"}, {"isKinematic", true}}}));
        doc["active"] = false;
        GameObject& piece = Make(doc);
        GameObject& ball = Make({{"name", "Ball"},
                                 {"transform", {{"position", {20, 4, 0}}}},
                                 {"components", {{{"type", "SphereCollider"}, {"radius", 0.5}}, {{"type", "Rigidbody"}}}}});
        const std::size_t before = physics.world().bodyCount();
        physics.SceneLoaded(engine.activeScene());  // as the level's load ends
        auto* col = piece.GetComponent<BoxCollider>();
        EXPECT_EQ(physics.world().bodyCount(), before + 1) << "made ahead";
        EXPECT_FALSE(col->inWorld());
        EXPECT_FALSE(piece.GetComponent<Rigidbody>()->hasBody());
        Simulate(1.0);
        RaycastHit hit;
        ASSERT_TRUE(RayDown({20, 10, 0}, &hit));
        EXPECT_NE(hit.collider, col) << "a ray passes where it waits";
        EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f) << "the ball fell through it to the ground";

        piece.transform().SetPosition({0, 1, 0});
        c.whileOff(piece);
        piece.SetActive(true);
        EXPECT_TRUE(col->inWorld());
        Simulate(1.5);
        ASSERT_TRUE(RayDown({0, 10, 0}, &hit));
        EXPECT_EQ(hit.collider, col);
        EXPECT_NEAR(hit.point.y, c.top, 0.02f);
        engine.Destroy(&piece);
        engine.Destroy(&ball);
        engine.StepFrame();
        EXPECT_EQ(physics.world().bodyCount(), before - 1) << "the ground is left";
    }
}

// Bodies made ahead belong to objects that may never wake: such an object's components are freed
// without being switched off first, and take their body with them.
TEST_F(PhysicsComponents, ABodyMadeAheadGoesWithItsObjectWhetherOrNotItWasEverSwitchedOn) {
    Ground();
    for (bool switchedOnOnce : {false, true}) {
        SCOPED_TRACE(switchedOnOnce ? "switched on and off again" : "never switched on");
        json piece = Box("Piece", {0, 1, 0}, {2, 2, 2}, json::array({{{"type", "Rigidbody"}, {"isKinematic", true}}}));
        json stone = Box("Stone", {5, 1, 0}, {1, 1, 1});
        piece["active"] = false;
        stone["active"] = false;
        GameObject& p = Make(piece);
        GameObject& s = Make(stone);
        physics.SceneLoaded(engine.activeScene());
        EXPECT_EQ(physics.world().bodyCount(), 3u);
        if (switchedOnOnce) {
            p.SetActive(true);
            Simulate(0.04);
            p.SetActive(false);
        }
        engine.Destroy(&p);
        engine.StepFrame();
        EXPECT_EQ(physics.world().bodyCount(), 2u) << "the ground and the stone are left";
        engine.Destroy(&s);
        engine.StepFrame();
        EXPECT_EQ(physics.world().bodyCount(), 1u);
        EXPECT_EQ(physics.bodyCount(), 1u);
    }
}

TEST_F(PhysicsComponents, TriggerFlagSwitchedAtRunTimeTurnsAPassageIntoAFloor) {
    for (bool throughField : {false, true}) {
        SCOPED_TRACE(throughField ? "field written, then Refresh" : "SetTrigger");
        GameObject& shelf = Make(Box("Shelf", {0, 1, 0}, {4, 0.5f, 4}, json::array({{{"type", "ContactProbe"}}})));
        auto* col = shelf.GetComponent<BoxCollider>();
        col->SetTrigger(true);
        auto ball = [&](const char* name) -> GameObject& {
            return Make({{"name", name},
                         {"transform", {{"position", {0, 3, 0}}}},
                         {"components", {{{"type", "Rigidbody"}}, {{"type", "SphereCollider"}, {"radius", 0.25}}}}});
        };
        GameObject& first = ball("First");
        Simulate(1.2);
        EXPECT_LT(first.transform().position().y, 0.5f);  // fell through
        EXPECT_EQ(shelf.GetComponent<ContactProbe>()->Count("enter"), 1);
        if (throughField) {
            col->isTrigger = false;
            col->Refresh();
        } else {
            col->SetTrigger(false);
        }
        GameObject& second = ball("Second");
        Simulate(1.2);
        EXPECT_NEAR(second.transform().position().y, 1.25f + 0.25f, 0.05f);  // rests on top
        EXPECT_EQ(shelf.GetComponent<ContactProbe>()->Count("collision"), 1);
        for (GameObject* g : {&shelf, &first, &second}) engine.Destroy(g);
        engine.StepFrame();
    }
}

// ---------------------------------------------------------------------------------------------
// Contacts

TEST_F(PhysicsComponents, TriggerEnterFiresOncePerEntryAndAgainAfterAnExit) {
    GameObject& gate = Make(Box("Gate", {0, 1, 0}, {4, 2, 0.5f}, json::array({{{"type", "ContactProbe"}}})));
    gate.GetComponent<BoxCollider>()->SetTrigger(true);
    // A kinematic mover with two solid colliders and a sensing trigger of its own: one body.
    json mover = {{"name", "Mover"},
                  {"tag", "Player"},
                  {"transform", {{"position", {0, 1, -3}}}},
                  {"components",
                   {{{"type", "Rigidbody"}, {"isKinematic", true}},
                    {{"type", "ContactProbe"}},
                    {{"type", "BoxCollider"}, {"size", {1, 1, 1}}},
                    {{"type", "BoxCollider"}, {"size", {2, 2, 2}}, {"isTrigger", true}}}},
                  {"children", {Box("Nose", {0, 0, 0.8f}, {0.5f, 0.5f, 0.5f})}}};
    GameObject& m = Make(mover);
    auto* probe = m.GetComponent<ContactProbe>();
    auto* gateProbe = gate.GetComponent<ContactProbe>();

    auto moveTo = [&](float z) {
        m.transform().SetPosition({0, 1, z});
        Simulate(0.1);
    };
    moveTo(-0.2f);  // in
    moveTo(0.1f);   // still in
    moveTo(0.3f);
    EXPECT_EQ(probe->Count("enter"), 1);
    EXPECT_EQ(probe->Count("exit"), 0);
    EXPECT_EQ(probe->events.front().other, "Gate");
    moveTo(4.0f);  // out
    EXPECT_EQ(probe->Count("exit"), 1);
    moveTo(0.0f);  // back in
    EXPECT_EQ(probe->Count("enter"), 2);
    ASSERT_FALSE(gateProbe->events.empty());
    for (const auto& e : gateProbe->events) EXPECT_EQ(e.tag, e.other == "Nose" ? "Untagged" : "Player");
    // Every report the gate had came in the same steps as the mover's.
    for (const auto& e : gateProbe->events) {
        bool same = false;
        for (const auto& mine : probe->events) same = same || (mine.time == e.time && mine.kind == e.kind);
        EXPECT_TRUE(same) << e.kind << " " << e.other << " at " << e.time;
    }
}

TEST_F(PhysicsComponents, CollisionEnterTellsEachSideTheOthersNameTagAndImpulse) {
    GameObject& wall = Make(Box("Barrier", {0, 0.5f, 0}, {4, 1, 4}, json::array({{{"type", "ContactProbe"}}})));
    wall.SetTag("Wall");
    GameObject& ball = Make({{"name", "Ball"},
                             {"tag", "Player"},
                             {"transform", {{"position", {0, 2.5f, 0}}}},
                             {"components",
                              {{{"type", "Rigidbody"}, {"mass", 2.0}},
                               {{"type", "SphereCollider"}, {"radius", 0.25}},
                               {{"type", "ContactProbe"}}}}});
    Simulate(1.0);
    const auto& mine = ball.GetComponent<ContactProbe>()->events;
    const auto& theirs = wall.GetComponent<ContactProbe>()->events;
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(mine[0].other, "Barrier");
    EXPECT_EQ(mine[0].tag, "Wall");
    EXPECT_EQ(mine[0].rigidbody, nullptr);
    EXPECT_EQ(theirs[0].other, "Ball");
    EXPECT_EQ(theirs[0].tag, "Player");
    EXPECT_EQ(theirs[0].rigidbody, ball.GetComponent<Rigidbody>());
    // Falling 1.25 m: it lands at about 4.95 m/s, so the wall stops about 9.9 N s of momentum.
    const float stopped = 2.0f * std::sqrt(2.0f * 9.81f * 1.25f);
    EXPECT_NEAR(glm::length(mine[0].impulse), stopped, 0.15f * stopped);
    EXPECT_GT(mine[0].impulse.y, 0.0f);  // pushes the ball up
    EXPECT_NEAR(glm::distance(mine[0].impulse, -theirs[0].impulse), 0.0f, 1e-4f);
    EXPECT_NEAR(mine[0].normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(mine[0].point.y, 1.0f, 0.05f);
}

TEST_F(PhysicsComponents, ACarAt150KmhRegistersAThinWallOrTrigger) {
    for (bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "trigger" : "wall");
        GameObject& wall = Make(Box("Wall", {0, 1, 30}, {10, 3, 0.2f}, json::array({{{"type", "ContactProbe"}}})));
        wall.GetComponent<BoxCollider>()->SetTrigger(trigger);
        GameObject& car = Make({{"name", "Car"},
                                {"transform", {{"position", {0, 1, 0}}}},
                                {"components",
                                 {{{"type", "Rigidbody"}, {"mass", 1200.0}, {"useGravity", false}, {"continuous", true}},
                                  {{"type", "BoxCollider"}, {"size", {1.8, 1.2, 4.0}}},
                                  {{"type", "ContactProbe"}}}}});
        auto* rb = car.GetComponent<Rigidbody>();
        rb->SetVelocity({0, 0, 150.0f / 3.6f});
        Simulate(1.2);
        auto* probe = car.GetComponent<ContactProbe>();
        const char* kind = trigger ? "enter" : "collision";
        ASSERT_EQ(probe->Count(kind), 1);
        EXPECT_EQ(probe->events[0].kind, kind);
        EXPECT_EQ(probe->events[0].other, "Wall");
        EXPECT_EQ(probe->Count(trigger ? "collision" : "enter"), 0);
        EXPECT_EQ(wall.GetComponent<ContactProbe>()->Count(kind), 1);
        if (trigger) {
            EXPECT_GT(car.transform().position().z, 32.0f);  // went through
        } else {
            EXPECT_LT(car.transform().position().z, 30.0f);  // stopped at the wall
            EXPECT_GT(glm::length(probe->events[0].impulse), 0.5f * 1200.0f * 150.0f / 3.6f);
        }
        engine.Destroy(&wall);
        engine.Destroy(&car);
        engine.StepFrame();
    }
}

TEST_F(PhysicsComponents, RaycastHonoursTheLayerMask) {
    const int obstacle = LayerMask::NameToLayer("Obstacle");
    const int road = LayerMask::NameToLayer("Road");
    ASSERT_GE(obstacle, 0);
    ASSERT_GE(road, 0);
    Make(Box("Road", {0, -0.5f, 0}, {20, 1, 20}, json::array(), road));
    Make(Box("Crate", {0, 2, 0}, {1, 1, 1}, json::array(), obstacle));
    Make(Box("Hidden", {0, 4, 0}, {1, 1, 1}, json::array(), LayerMask::NameToLayer("Ignore Raycast")));
    GameObject& sensor = Make(Box("Sensor", {0, 6, 0}, {1, 1, 1}));
    sensor.GetComponent<BoxCollider>()->SetTrigger(true);

    struct Case {
        std::uint32_t mask;
        const char* hits;  // null: nothing
    };
    const std::vector<Case> cases = {
        {Physics::DefaultRaycastLayers, "Crate"},  // passes the layer ray casts leave out, and the trigger
        {Physics::AllLayers, "Hidden"},
        {LayerMask::GetMask({"Road"}), "Road"},
        {LayerMask::GetMask({"Road", "Obstacle"}), "Crate"},
        {LayerMask::GetMask({"Water"}), nullptr},
        {LayerMask::GetMask({"NoSuchLayer"}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits ? c.hits : "nothing");
        RaycastHit hit;
        const bool any = Physics::Raycast({0, 10, 0}, {0, -1, 0}, 50.0f, c.mask, &hit);
        ASSERT_EQ(any, c.hits != nullptr);
        if (any) {
            EXPECT_EQ(hit.collider->name(), c.hits);
        }
    }
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 9.0f, LayerMask::GetMask({"Road"}), &hit));  // too short
    Physics::queriesHitTriggers = true;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, &hit));
    Physics::queriesHitTriggers = false;
    EXPECT_EQ(hit.collider->name(), "Sensor");
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
}

TEST_F(PhysicsComponents, ContactsNeverReachAnObjectThatIsDestroyedOrSwitchedOff) {
    enum class How { DestroyedByTheOther, ParentDestroyedByTheOther, SwitchedOffByTheOther, DestroyedBeforeTheStep };
    struct Case {
        const char* name;
        How how;
    };
    const std::vector<Case> cases = {
        {"destroyed in the other's handler", How::DestroyedByTheOther},
        {"parent destroyed in the other's handler", How::ParentDestroyedByTheOther},
        {"switched off in the other's handler", How::SwitchedOffByTheOther},
        {"destroyed in FixedUpdate before the step", How::DestroyedBeforeTheStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ball is made first, so its side of each contact is told first.
        GameObject& ball = Make({{"name", "Ball"},
                                 {"transform", {{"position", {0, 1.26f, 0}}}},
                                 {"components",
                                  {{{"type", "Rigidbody"}},
                                   {{"type", "SphereCollider"}, {"radius", 0.25}},
                                   {{"type", "ContactProbe"}}}}});
        ball.GetComponent<Rigidbody>()->SetVelocity({0, -3, 0});
        GameObject& holder = Make({{"name", "Holder"}});
        Ref<GameObject> holderRef(&holder);
        GameObject& box = Make(Box("Box", {0, 0.5f, 0}, {2, 1, 2},
                                   json::array({{{"type", "ContactProbe"}}, {{"type", "SelfDestroyer"}}})),
                               &holder.transform());
        int boxHeard = 0;  // the box may be gone when we look
        box.GetComponent<ContactProbe>()->onContact = [&](const ContactProbe::Event&) { ++boxHeard; };
        auto* ballProbe = ball.GetComponent<ContactProbe>();
        ballProbe->onContact = [&](const ContactProbe::Event&) {
            if (c.how == How::DestroyedByTheOther) engine.Destroy(&box);
            if (c.how == How::ParentDestroyedByTheOther) engine.Destroy(&holder);
            if (c.how == How::SwitchedOffByTheOther) box.SetActive(false);
        };
        box.GetComponent<SelfDestroyer>()->armed = c.how == How::DestroyedBeforeTheStep;
        engine.StepFrames(3);
        EXPECT_EQ(boxHeard, 0);
        if (c.how != How::DestroyedBeforeTheStep) {
            EXPECT_EQ(ballProbe->events.size(), 1u);
        }
        for (GameObject* g : {Ref<GameObject>(&ball).Get(), holderRef.Get()}) engine.Destroy(g);
        engine.StepFrame();
        EXPECT_EQ(physics.bodyCount(), 0u);
    }
}

}  // namespace
}  // namespace engine
