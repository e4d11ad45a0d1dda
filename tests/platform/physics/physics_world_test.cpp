/*
 * Checks PhysicsWorld through its public calls: each test fills BodyDef values, creates bodies,
 * advances the world in fixed steps, and compares poses, velocities, ray hits and contact reports
 * with figures worked out by hand. Reports wait in the world until they are polled, so Simulate
 * drains them after every step and returns them in order, while tests that call Step themselves
 * choose when to poll. Many tests switch gravity off so that only the effect under test moves a
 * body. The mesh store tests also hold a store outside the world, to see what is shared and what
 * is kept.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/triangle_mesh_store.h"

namespace engine {
namespace {

// Seconds per Step call, 50 steps to a second. Expected velocities for continuous forces are
// derived from it, so changing it shifts those figures too.
constexpr float kStep = 0.02f;

// The slab is centred at -0.5 with a half height of 0.5, which puts its top face at y = 0. A box
// resting on it therefore has its position at its own half size.
BodyDef Ground() {
    BodyDef def;
    def.motion = MotionType::Static;
    def.position = {0, -0.5f, 0};
    def.colliders.push_back({ShapeDef::Box({50, 0.5f, 50})});
    def.user_id = 1;
    return def;
}

// `half` is half the edge length, so the default box is 1 m wide. Motion is left at the BodyDef
// default, and callers that need a static or kinematic box set it afterwards.
BodyDef Box(const glm::vec3& at, float half = 0.5f, float mass = 1.0f) {
    BodyDef def;
    def.position = at;
    def.mass = mass;
    def.colliders.push_back({ShapeDef::Box(glm::vec3(half))});
    return def;
}

// Polling removes a report, so a second call without a step in between returns nothing new.
std::vector<ContactEvent> Drain(PhysicsWorld& world) {
    std::vector<ContactEvent> out;
    ContactEvent e;
    while (world.PollContact(e)) out.push_back(e);
    return out;
}

// Steps for `seconds` and gathers every report.
std::vector<ContactEvent> Simulate(PhysicsWorld& world, float seconds) {
    std::vector<ContactEvent> all;
    // The added 0.5 rounds to the nearest whole step. Without it, a quotient that lands just under
    // 150 for 3 seconds would be cut to 149.
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
        world.Step(kStep);
        for (const ContactEvent& e : Drain(world)) all.push_back(e);
    }
    return all;
}

int Count(const std::vector<ContactEvent>& events, ContactType type) {
    int n = 0;
    for (const ContactEvent& e : events) n += e.type == type ? 1 : 0;
    return n;
}

// Looks at both sides because a collision report may name the two bodies in either order.
bool Involves(const ContactEvent& e, BodyId id) { return e.body_a == id || e.body_b == id; }

TEST(PhysicsWorld, FallingBoxRestsOnGroundAndReportsOneCollision) {
    PhysicsWorld world;
    const BodyId ground = world.CreateBody(Ground());
    // The underside starts at 2.5 m, and a fall of that height ends at sqrt(2 * 9.81 * 2.5), about
    // 7 m/s.
    BodyDef def = Box({0, 3, 0});
    def.user_id = 7;
    const BodyId box = world.CreateBody(def);

    const std::vector<ContactEvent> events = Simulate(world, 3.0f);

    EXPECT_NEAR(world.Position(box).y, 0.5f, 0.03f);
    EXPECT_LT(glm::length(world.Velocity(box)), 0.05f);
    ASSERT_EQ(Count(events, ContactType::CollisionEnter), 1);
    // Settling on the ground must not break the contact, even for a moment, or an exit and a
    // second enter would be reported.
    EXPECT_EQ(Count(events, ContactType::CollisionExit), 0);
    // The assertion above has already ended the test if there was no report, so front() has an
    // element to return.
    const ContactEvent& hit = events.front();
    EXPECT_TRUE(Involves(hit, ground) && Involves(hit, box));
    EXPECT_TRUE((hit.user_a == 7 && hit.user_b == 1) || (hit.user_a == 1 && hit.user_b == 7));
    // Fell about 2.5 m: about 7 m/s, met with an impulse of the same order (mass 1).
    EXPECT_GT(hit.impulse, 3.0f);
    EXPECT_NEAR(glm::length(hit.relative_velocity), 7.0f, 0.8f);
    // The normal points from body_b towards body_a, so it is turned round when the box is on the b
    // side.
    const glm::vec3 up_towards_box = hit.body_a == box ? hit.normal : -hit.normal;
    EXPECT_GT(up_towards_box.y, 0.9f);
}

TEST(PhysicsWorld, KinematicPieceHoldsUntilSwitchedThenAnImpulseThrowsIt) {
    PhysicsWorld world;
    world.CreateBody(Ground());
    BodyDef def = Box({0, 2, 0}, 0.25f, 2.0f);
    def.motion = MotionType::Kinematic;
    const BodyId piece = world.CreateBody(def);

    world.AddForce(piece, {0, 0, 100}, ForceMode::Impulse);  // ignored while kinematic
    Simulate(world, 0.5f);
    // Compared exactly, since neither gravity nor the impulse may move a kinematic body at all.
    // The impulse must not be stored up either, or it would show in the velocity checked after the
    // switch.
    EXPECT_EQ(world.Position(piece), glm::vec3(0, 2, 0));

    world.SetKinematic(piece, false);
    world.AddForce(piece, {0, 0, 10}, ForceMode::Impulse);
    // An impulse of 10 on 2 kg gives 5 m/s, and it shows at once, before any step.
    EXPECT_NEAR(world.Velocity(piece).z, 5.0f, 1e-4f);
    Simulate(world, 0.2f);
    // 5 m/s for 0.2 s is 1 m. In the same time gravity takes the piece down by about 0.2 m, to
    // roughly 1.8.
    EXPECT_NEAR(world.Position(piece).z, 1.0f, 0.05f);
    EXPECT_LT(world.Position(piece).y, 1.9f);  // falling now
}

TEST(PhysicsWorld, MoveKinematicCarriesTheBodyAndPushesWhatItMeets) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef pusher_def = Box({0, 0, 0});
    pusher_def.motion = MotionType::Kinematic;
    const BodyId pusher = world.CreateBody(pusher_def);
    // The near face of this body is at 1.25 and the pusher's front face starts at 0.5, so they
    // meet after 0.75 m, in the 19th of the 25 moves.
    const BodyId ball = world.CreateBody(Box({0, 0, 1.5f}, 0.25f));
    for (int i = 1; i <= 25; ++i) {
        // The target is set before each step and reached during it. Moving 0.04 m in 0.02 s
        // amounts to 2 m/s, which is the speed the pusher has to pass on.
        world.MoveKinematic(pusher, {0, 0, 0.04f * i}, glm::quat(1, 0, 0, 0));
        world.Step(kStep);
    }
    EXPECT_NEAR(world.Position(pusher).z, 1.0f, 1e-4f);
    // The pusher ends at z = 1 with its face at 1.5, so a body of half size 0.25 has to be at 1.75
    // or beyond, less a small allowance for penetration.
    EXPECT_GT(world.Position(ball).z, 1.74f);  // pushed ahead of the pusher's face
    EXPECT_GT(world.Velocity(ball).z, 1.0f);
}

// One row of the force table: how (1, 2, 3) is applied and the world-space velocity it should
// leave.
struct ForceCase {
    const char* name;
    ForceMode mode;
    Space space;
    glm::vec3 expected_velocity;  // after one step, for (1, 2, 3) on a 2 kg body
};

TEST(PhysicsWorld, ForceModesChangeAFreeBodysVelocityAsDocumented) {
    const glm::vec3 f(1, 2, 3);
    // Force and impulse divide by the 2 kg mass, the other two modes do not. Force and
    // acceleration also scale with the step. For the z component of 3 this gives 0.03, 0.06, 1.5
    // and 3 m/s in the order of the first four rows.
    const ForceCase cases[] = {
        {"force", ForceMode::Force, Space::World, f / 2.0f * kStep},
        {"acceleration", ForceMode::Acceleration, Space::World, f * kStep},
        {"impulse", ForceMode::Impulse, Space::World, f / 2.0f},
        {"velocity change", ForceMode::VelocityChange, Space::World, f},
        // The body is turned 90 degrees about y: local +z is world +x, local +x is world -z.
        {"local velocity change", ForceMode::VelocityChange, Space::Local, glm::vec3(3, 2, -1)},
    };
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        world.SetGravity({0, 0, 0});
        BodyDef def = Box({0, 0, 0}, 0.5f, 2.0f);
        def.angular_drag = 0.0f;
        def.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
        const BodyId body = world.CreateBody(def);
        world.AddForce(body, f, c.mode, c.space);
        world.Step(kStep);
        const glm::vec3 v = world.Velocity(body);
        EXPECT_NEAR(v.x, c.expected_velocity.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected_velocity.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected_velocity.z, 1e-4f);
        // A continuous force lasts one step only.
        world.Step(kStep);
        // A force kept for a second step would add at least 0.01 m/s on each axis, far above the
        // tolerance.
        EXPECT_NEAR(glm::length(world.Velocity(body) - v), 0.0f, 1e-4f);
    }
}

TEST(PhysicsWorld, ForceAtAPointAlsoSpinsTheBodyAndTorqueModesSpinIt) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef def = Box({0, 0, 0});
    def.angular_drag = 0.0f;
    const BodyId body = world.CreateBody(def);
    // The whole velocity change goes to the centre of mass whatever the point. The spin comes from
    // the arm: (0.5, 0, 0) x (0, 0, 2) = (0, -1, 0), hence the negative y.
    world.AddForceAtPosition(body, {0, 0, 2}, {0.5f, 0, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(world.Velocity(body).z, 2.0f, 1e-4f);
    // Pushing +z at +x turns the body about -y.
    EXPECT_LT(world.AngularVelocity(body).y, -0.5f);

    // The same definition is used again 5 m away, so the two bodies cannot touch and disturb each
    // other's spin.
    def.position = {5, 0, 0};
    const BodyId spinner = world.CreateBody(def);
    world.AddTorque(spinner, {0, 3, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(world.AngularVelocity(spinner).y, 3.0f, 1e-4f);
    world.AddTorque(spinner, {0, 10, 0}, ForceMode::Acceleration);
    world.Step(kStep);
    // The velocity change gave 3 rad/s at once. The acceleration adds 10 * 0.02 = 0.2 during the
    // step.
    EXPECT_NEAR(world.AngularVelocity(spinner).y, 3.2f, 1e-3f);
}

TEST(PhysicsWorld, DragSlowsLikeLinearDampingEvenAboveOne) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef def = Box({0, 0, 0});
    // Bullet's own damping is limited to 1, a value at which it stops a body outright, so a drag
    // just above 1 shows whether that limit gets in the way.
    def.drag = 1.1f;
    const BodyId body = world.CreateBody(def);
    world.SetVelocity(body, {0, 0, 10});
    Simulate(world, 0.5f);
    // About exp(-1.1 * 0.5) of the speed is left: slowed, not stopped.
    EXPECT_NEAR(world.Velocity(body).z, 10.0f * std::exp(-0.55f), 0.05f);
    world.SetDrag(body, 0.0f);
    const float before = world.Velocity(body).z;
    Simulate(world, 0.2f);
    // With no drag and no gravity nothing may change the speed, so this allows only float
    // rounding.
    EXPECT_FLOAT_EQ(world.Velocity(body).z, before);
}

TEST(PhysicsWorld, PoseRoundTripsWithAnOffsetCentreOfMass) {
    PhysicsWorld world;
    BodyDef def = Box({1, 2, 3});
    // The offset is in body space, so the pose and the centre of mass are different points: (1, 2,
    // 3) against (1, 1.6, 3.2).
    def.center_of_mass = {0, -0.4f, 0.2f};
    const BodyId body = world.CreateBody(def);
    EXPECT_NEAR(glm::length(world.Position(body) - glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(world.CenterOfMass(body) - glm::vec3(1, 1.6f, 3.2f)), 0.0f, 1e-5f);
    const glm::quat turn = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0));
    // SetPose places the body's origin, not its centre of mass. The half turn about y flips the z
    // offset from 0.2 to -0.2, which puts the centre of mass at 4.8 instead of 5.2.
    world.SetPose(body, {5, 5, 5}, turn);
    EXPECT_NEAR(glm::length(world.Position(body) - glm::vec3(5, 5, 5)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(world.CenterOfMass(body) - glm::vec3(5, 4.6f, 4.8f)), 0.0f, 1e-5f);
    // A quaternion and its negative describe the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_NEAR(std::abs(glm::dot(world.Rotation(body), turn)), 1.0f, 1e-5f);
}

TEST(PhysicsWorld, TriggerReportsEnterOnceAndExitOnceWithoutStoppingTheBody) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef gate;
    gate.motion = MotionType::Static;
    gate.position = {0, 0, 5};
    // The values after the shape are the collider's position, its rotation and the trigger flag.
    // With a half depth of 0.5 the gate spans z = 4.5 to 5.5.
    gate.colliders.push_back({ShapeDef::Box({2, 2, 0.5f}), {}, glm::quat(1, 0, 0, 0), true});
    const BodyId trigger = world.CreateBody(gate);
    const BodyId ball = world.CreateBody(Box({0, 0, 0}, 0.3f));
    // At 4 m/s the box, 0.3 deep from its centre, meets the gate at z = 4.2 and leaves it at 5.8.
    // Both happen well within the 3 seconds, which would carry it to z = 12 if nothing slows it.
    world.SetVelocity(ball, {0, 0, 4});

    const std::vector<ContactEvent> events = Simulate(world, 3.0f);

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, ContactType::TriggerEnter);
    EXPECT_EQ(events[1].type, ContactType::TriggerExit);
    for (const ContactEvent& e : events) {
        EXPECT_EQ(e.body_a, trigger);  // the trigger side comes first
        EXPECT_EQ(e.body_b, ball);
        EXPECT_EQ(e.collider_a, 0u);
    }
    EXPECT_NEAR(world.Velocity(ball).z, 4.0f, 1e-4f);
    EXPECT_GT(world.Position(ball).z, 11.0f);
}

TEST(PhysicsWorld, ATriggerColliderRidesWithItsBodyAndReportsWhatItMeets) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef car;
    car.position = {0, 0, 0};
    car.user_id = 3;
    car.colliders.push_back({ShapeDef::Box({0.9f, 0.5f, 2})});
    // The sensor spans 2.0 to 2.6 ahead of the car's origin, in front of the solid box that ends
    // at 2.0. It meets the post at 7.9 when the car is at 5.3, and the solid box follows 0.6 m
    // later.
    car.colliders.push_back({ShapeDef::Box({1, 0.6f, 0.3f}), {0, 0, 2.3f}, glm::quat(1, 0, 0, 0), true});  // nose sensor
    const BodyId body = world.CreateBody(car);
    BodyDef post;
    post.motion = MotionType::Static;
    post.position = {0, 0, 8};
    post.user_id = 4;
    post.colliders.push_back({ShapeDef::Box({0.1f, 1, 0.1f}), {}, glm::quat(1, 0, 0, 0), true});
    world.CreateBody(post);
    world.SetVelocity(body, {0, 0, 5});

    const std::vector<ContactEvent> events = Simulate(world, 2.0f);
    // Two triggers meeting report on both sides. The car's box reaching the post later is the
    // same pair for the post's trigger, so it adds nothing.
    std::vector<std::pair<std::uint64_t, ColliderId>> triggers;
    for (const ContactEvent& e : events) {
        if (e.type == ContactType::TriggerEnter) triggers.emplace_back(e.user_a, e.collider_a);
    }
    ASSERT_EQ(triggers.size(), 2u);
    // Each trigger is side a of its own report: first the car with its sensor, collider 1, then
    // the post with collider 0. A report for the car's solid box would make a third entry.
    EXPECT_EQ(triggers[0], std::make_pair(std::uint64_t{3}, ColliderId{1}));
    EXPECT_EQ(triggers[1], std::make_pair(std::uint64_t{4}, ColliderId{0}));
    EXPECT_NEAR(world.Velocity(body).z, 5.0f, 1e-4f);
}

TEST(PhysicsWorld, ACompoundBodyReportsOneCollisionPerPairPerStep) {
    PhysicsWorld world;
    const BodyId ground = world.CreateBody(Ground());
    BodyDef def;
    def.position = {0, 1, 0};
    def.colliders.push_back({ShapeDef::Box({0.5f, 0.5f, 0.5f}), {-1, 0, 0}});
    def.colliders.push_back({ShapeDef::Box({0.5f, 0.5f, 0.5f}), {1, 0, 0}});
    // The sphere's lowest point is 0.8 below the body's origin, against 0.5 for the boxes. From a
    // height of 1 m it touches after falling 0.2 m, before either box can.
    def.colliders.push_back({ShapeDef::Sphere(0.5f), {0, -0.3f, 1}});  // lowest: touches first
    const BodyId bench = world.CreateBody(def);

    int enters = 0;
    for (int i = 0; i < 100; ++i) {
        world.Step(kStep);
        int this_step = 0;
        for (const ContactEvent& e : Drain(world)) {
            if (e.type != ContactType::CollisionEnter) continue;
            ++this_step;
            EXPECT_TRUE(Involves(e, ground) && Involves(e, bench));
            // Picks the collider index on the bench's side, since the bench may be either body of
            // the report.
            const ColliderId mine = e.body_a == bench ? e.collider_a : e.collider_b;
            EXPECT_EQ(mine, 2u);
        }
        EXPECT_LE(this_step, 1);
        enters += this_step;
    }
    // As the bench tips over, its boxes reach the ground too, but they belong to the same pair of
    // bodies and must not count as a new collision.
    EXPECT_EQ(enters, 1);
    EXPECT_GT(world.Position(bench).y, 0.4f);
}

// One throw at the wall. Without the sweep no report is expected, because the body has to pass
// through unnoticed.
struct FastCase {
    const char* name;
    ShapeDef shape;
    float start_z;  // varies where the body stands at each sub-step against the wall
    bool continuous;
    bool expect_report;
};

// A body at 150 km/h (41.7 m/s) thrown at a 0.2 m wall and a 0.2 m trigger. Moving 0.42 m per
// sub-step, a 0.1 m body can be on either side of the wall with no step overlapping it.
TEST(PhysicsWorld, FastBodiesMeetThinWallsAndTriggers) {
    // A 0.1 m body overlaps the 0.2 m wall only while its centre is between 9.85 and 10.15. In
    // sub-steps of 0.4167 m, a start at 0 puts it at 10.0, inside that range. A start at 0.21 puts
    // it at 9.79 and then 10.21, so no sub-step sees an overlap and only a sweep can find the
    // wall.
    const FastCase cases[] = {
        {"sphere", ShapeDef::Sphere(0.05f), 0.0f, true, true},
        {"sphere, skipping phase", ShapeDef::Sphere(0.05f), 0.21f, true, true},
        {"box", ShapeDef::Box(glm::vec3(0.05f)), 0.0f, true, true},
        {"box, skipping phase", ShapeDef::Box(glm::vec3(0.05f)), 0.21f, true, true},
        // The same throws without the sweep go through: the phase really skips the wall.
        {"sphere without sweeping", ShapeDef::Sphere(0.05f), 0.21f, false, false},
        {"box without sweeping", ShapeDef::Box(glm::vec3(0.05f)), 0.21f, false, false},
    };
    for (const FastCase& c : cases) {
        for (bool trigger : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (trigger ? ", trigger" : ", wall"));
            PhysicsWorld world;
            world.SetGravity({0, 0, 0});
            BodyDef wall;
            wall.motion = MotionType::Static;
            wall.position = {0, 0, 10};
            wall.colliders.push_back({ShapeDef::Box({3, 3, 0.1f}), {}, glm::quat(1, 0, 0, 0), trigger});
            const BodyId wall_id = world.CreateBody(wall);
            BodyDef def;
            def.position = {0, 0, c.start_z};
            def.continuous = c.continuous;
            def.colliders.push_back({c.shape});
            const BodyId bullet = world.CreateBody(def);
            // Dividing by 3.6 turns km/h into m/s, giving 41.7.
            world.SetVelocity(bullet, {0, 0, 150.0f / 3.6f});

            const std::vector<ContactEvent> events = Simulate(world, 0.6f);

            const ContactType enter = trigger ? ContactType::TriggerEnter : ContactType::CollisionEnter;
            int reports = 0;
            for (const ContactEvent& e : events) {
                if (e.type != enter) continue;
                ++reports;
                EXPECT_TRUE(Involves(e, wall_id) && Involves(e, bullet));
                if (!trigger) {
                    EXPECT_GT(e.impulse, 20.0f);  // stopping 41.7 m/s on 1 kg
                }
            }
            EXPECT_EQ(reports, c.expect_report ? 1 : 0);
            // Unhindered, the body covers about 25 m in 0.6 s. It must get past both a trigger,
            // even when swept, and a wall it was expected to skip. Otherwise it must stay in front
            // of the wall's near face at 9.9.
            if (trigger || !c.expect_report) {
                EXPECT_GT(world.Position(bullet).z, 11.0f);
            } else {
                EXPECT_LT(world.Position(bullet).z, 9.9f);
            }
        }
    }
}

TEST(PhysicsWorld, RayCastHonoursLayerMaskTriggersAndTheIgnoredBody) {
    PhysicsWorld world;
    // Each wall is 0.2 m thick, so a ray along +z meets it 0.1 before the `z` passed in.
    auto wall = [&](float z, int layer, bool trigger, std::uint64_t user) {
        BodyDef def;
        def.motion = MotionType::Static;
        def.position = {0, 0, z};
        def.layer = layer;
        def.user_id = user;
        def.colliders.push_back({ShapeDef::Box({1, 1, 0.1f}), {}, glm::quat(1, 0, 0, 0), trigger});
        return world.CreateBody(def);
    };
    const BodyId near_trigger = wall(2, 0, true, 10);
    const BodyId on_3 = wall(4, 3, false, 13);
    wall(6, 5, false, 15);
    BodyDef pair;
    pair.motion = MotionType::Static;
    pair.position = {0, 0, 8};
    pair.layer = 5;
    pair.user_id = 20;
    // This collider spans y = 4 to 6, above the rays at y = 0. The ray should hit the other one
    // and report index 1, not the first collider of the body.
    pair.colliders.push_back({ShapeDef::Box({1, 1, 0.1f}), {0, 5, 0}});
    pair.colliders.push_back({ShapeDef::Box({1, 1, 0.1f}), {0, 0, 0}});
    wall(0.5f, 0, false, 99);  // behind the origin: never hit
    world.CreateBody(pair);

    struct Case {
        const char* name;
        RayQuery query;
        std::uint64_t user;
        float distance;
        ColliderId collider;
    };
    // Expected distance is the wall's z minus 0.1 minus the origin's z: 4 - 0.1 - 1 = 2.9 for the
    // wall on layer 3. The third ray has a direction of length 2 and still expects 4.9, so
    // distances are in world units whatever the direction's length.
    const Case cases[] = {
        {"all layers", {{0, 0, 1}, {0, 0, 1}, 100}, 13, 2.9f, 0},
        {"with triggers", {{0, 0, 1}, {0, 0, 1}, 100, kAllLayers, true}, 10, 0.9f, 0},
        {"without layer 3", {{0, 0, 1}, {0, 0, 2}, 100, ~(1u << 3)}, 15, 4.9f, 0},
        {"ignoring one body", {{0, 0, 1}, {0, 0, 1}, 100, kAllLayers, false, on_3}, 15, 4.9f, 0},
        {"second collider", {{0, 0, 7}, {0, 0, 1}, 100}, 20, 0.9f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RayHit> hit = world.RayCast(c.query);
        // Reading an empty optional is undefined, so a miss ends the test here, and the trace
        // names the case.
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->user_id, c.user);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_EQ(hit->collider, c.collider);
        EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
        EXPECT_NEAR(hit->point.z, c.query.origin.z + c.distance, 1e-3f);
    }
    // The nearest solid wall is 2.9 away, beyond the 2.5 limit. The trigger at 0.9 does not count,
    // since the query does not ask for triggers.
    EXPECT_FALSE(world.RayCast({{0, 0, 1}, {0, 0, 1}, 2.5f}).has_value());          // too short
    EXPECT_FALSE(world.RayCast({{0, 0, 1}, {0, 0, 1}, 100, 1u << 7}).has_value());  // nothing on 7
    EXPECT_TRUE(world.IsAlive(near_trigger));
}

TEST(PhysicsWorld, LayersThatDoNotCollidePassThroughEachOther) {
    for (bool collide : {true, false}) {
        SCOPED_TRACE(collide ? "colliding" : "ignoring");
        PhysicsWorld world;
        world.SetLayerCollision(2, 6, collide);
        // Read with the layers swapped, because the setting has to hold in both directions.
        EXPECT_EQ(world.LayerCollision(6, 2), collide);
        BodyDef floor = Ground();
        floor.layer = 6;
        world.CreateBody(floor);
        BodyDef def = Box({0, 2, 0});
        def.layer = 2;
        const BodyId box = world.CreateBody(def);
        const std::vector<ContactEvent> events = Simulate(world, 1.0f);
        EXPECT_EQ(Count(events, ContactType::CollisionEnter), collide ? 1 : 0);
        // Colliding, the box rests at 0.5. Ignoring, it falls for a full second, about 4.9 m, and
        // ends near -2.9, below the whole slab.
        EXPECT_EQ(world.Position(box).y > 0.0f, collide);
        // The matrix also applies to pairs already formed.
        world.SetLayerCollision(2, 6, !collide);
        Simulate(world, 1.0f);
        // In the first round the box was resting on the floor and must drop once the pair is
        // switched off. In the second it is already underneath, and switching collisions on must
        // not bring it back.
        EXPECT_LT(world.Position(box).y, 0.0f);
    }
}

TEST(PhysicsWorld, DestroyedBodyIsNotReportedAndItsHandleGoesStale) {
    PhysicsWorld world;
    world.CreateBody(Ground());
    const BodyId a = world.CreateBody(Box({-2, 0.5f, 0}));
    const BodyId b = world.CreateBody(Box({2, 0.5f, 0}));
    world.Step(kStep);  // both touch the ground in this step
    // Destroyed after the step but before polling, so its report is already waiting and has to be
    // withdrawn. Only the report of `b` may remain.
    world.DestroyBody(a);
    const std::vector<ContactEvent> events = Drain(world);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(Involves(events[0], b));

    EXPECT_FALSE(world.IsAlive(a));
    world.SetVelocity(a, {1, 1, 1});  // harmless
    // A stale handle reads as zero velocity, so the write above reached no body.
    EXPECT_EQ(world.Velocity(a), glm::vec3(0.0f));
    const BodyId c = world.CreateBody(Box({0, 3, 0}));
    EXPECT_EQ(c.index, a.index);  // the slot is reused under a new generation
    // Both handles now carry the same index, so only the generation keeps the old one from
    // reaching the new body.
    EXPECT_FALSE(world.IsAlive(a));
    EXPECT_TRUE(world.IsAlive(c));
    // The ground, `b` and `c`; the destroyed body no longer counts.
    EXPECT_EQ(world.bodyCount(), 3u);
}

TEST(PhysicsWorld, RemovingATriggerColliderDropsItsPendingReports) {
    PhysicsWorld world;
    world.SetGravity({0, 0, 0});
    BodyDef finish;
    finish.motion = MotionType::Static;
    finish.colliders.push_back({ShapeDef::Box({0.5f, 0.5f, 0.5f})});
    // The trigger is centred at y = 2, well above the solid box, so the two boxes created below
    // overlap only the trigger and queue one report each.
    finish.colliders.push_back({ShapeDef::Box({5, 1, 0.2f}), {0, 2, 0}, glm::quat(1, 0, 0, 0), true});
    const BodyId line = world.CreateBody(finish);
    world.CreateBody(Box({-2, 2, 0}, 0.4f));
    world.CreateBody(Box({2, 2, 0}, 0.4f));
    world.Step(kStep);

    ContactEvent first;
    ASSERT_TRUE(world.PollContact(first));
    EXPECT_EQ(first.type, ContactType::TriggerEnter);
    EXPECT_EQ(first.collider_a, 1u);
    // Removed between two polls, while the second box's report is still queued. That report would
    // name a collider that no longer exists, so it must go as well.
    world.RemoveCollider(line, 1);
    ContactEvent second;
    EXPECT_FALSE(world.PollContact(second));
    EXPECT_FALSE(world.HasCollider(line, 1));
    EXPECT_TRUE(world.HasCollider(line, 0));
    EXPECT_EQ(world.colliderCount(line), 1);
}

TEST(PhysicsWorld, RemovingOneColliderOfACompoundKeepsTheOthers) {
    PhysicsWorld world;
    BodyDef def;
    def.motion = MotionType::Static;
    def.colliders.push_back({ShapeDef::Box(glm::vec3(0.5f)), {-2, 0, 0}});
    def.colliders.push_back({ShapeDef::Box(glm::vec3(0.5f)), {0, 0, 0}});
    def.colliders.push_back({ShapeDef::Box(glm::vec3(0.5f)), {2, 0, 0}});
    const BodyId body = world.CreateBody(def);
    // Takes out the middle collider, the case where shifted indices would show.
    world.RemoveCollider(body, 1);
    auto probe = [&](float x) { return world.RayCast({{x, 5, 0}, {0, -1, 0}, 10}); };
    EXPECT_FALSE(probe(0).has_value());
    ASSERT_TRUE(probe(-2).has_value());
    EXPECT_EQ(probe(-2)->collider, 0u);
    ASSERT_TRUE(probe(2).has_value());
    // The last collider keeps index 2 and does not move down into the gap, so indices held by
    // callers stay valid after a removal.
    EXPECT_EQ(probe(2)->collider, 2u);
}

TEST(PhysicsWorld, SwitchingAColliderToATriggerLetsBodiesThroughAndReportsThem) {
    PhysicsWorld world;
    BodyDef shelf;
    shelf.motion = MotionType::Static;
    shelf.position = {0, 1, 0};
    shelf.colliders.push_back({ShapeDef::Box({2, 0.1f, 2})});
    const BodyId board = world.CreateBody(shelf);
    world.CreateBody(Ground());
    const BodyId box = world.CreateBody(Box({0, 2, 0}, 0.3f));
    Simulate(world, 1.0f);
    // The shelf's top is at 1.1, and the box adds its half size of 0.3.
    EXPECT_NEAR(world.Position(box).y, 1.4f, 0.05f);  // resting on the shelf

    world.SetTrigger(board, 0, true);
    EXPECT_TRUE(world.IsTrigger(board, 0));
    // Simulate has already drained the landing on the shelf, so these counts start at the switch.
    // The resting box has to begin falling although nothing touched it.
    const std::vector<ContactEvent> events = Simulate(world, 1.5f);
    EXPECT_NEAR(world.Position(box).y, 0.3f, 0.05f);  // fell through to the ground
    EXPECT_EQ(Count(events, ContactType::TriggerExit), 1);
    EXPECT_EQ(Count(events, ContactType::CollisionEnter), 1);  // the ground
}

TEST(PhysicsWorld, ScaleShrinksTheColliders) {
    PhysicsWorld world;
    world.CreateBody(Ground());
    const BodyId box = world.CreateBody(Box({0, 0.5f, 0}));
    // The half size of 0.5 becomes 0.25. The box then hangs 0.25 above the ground and has to fall
    // to rest at its new half size.
    world.SetScale(box, glm::vec3(0.5f));
    Simulate(world, 1.0f);
    EXPECT_NEAR(world.Position(box).y, 0.25f, 0.03f);
}

TEST(PhysicsWorld, StaticMeshCarriesBodiesAndAnswersRays) {
    PhysicsWorld world;
    BodyDef road;
    road.motion = MotionType::Static;
    // Four corners and two triangles in the plane y = 0, wound so that their normals point up,
    // which the ray at the end checks.
    road.colliders.push_back({ShapeDef::Mesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 2, 1, 0, 3, 2})});
    world.CreateBody(road);
    BodyDef hull_def;
    hull_def.position = {0, 2, 0};
    // The hull's base lies at y = 0 in body space, so a piece resting on the road has its position
    // at 0, not at half its height.
    hull_def.colliders.push_back({ShapeDef::Hull({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}, {0, 0.8f, 0}})});
    const BodyId piece = world.CreateBody(hull_def);
    // A barrier piece with a mesh collider, standing in the air until it is knocked loose.
    BodyDef barrier;
    barrier.motion = MotionType::Static;
    barrier.position = {4, 1, 0};
    barrier.mass = 5.0f;
    barrier.colliders.push_back({ShapeDef::Mesh({{-0.5f, 0, -0.2f}, {0.5f, 0, -0.2f}, {0.5f, 0, 0.2f}, {-0.5f, 0, 0.2f},
                                                 {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
                                                {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1, 3, 2, 5, 3, 5, 4})});
    const BodyId plank = world.CreateBody(barrier);
    Simulate(world, 0.5f);
    EXPECT_NEAR(world.Position(plank).y, 1.0f, 1e-5f);
    // The barrier changes from static to moving with its mesh collider in place, and from then on
    // it must fall and collide with the road, itself a mesh.
    world.SetMotion(plank, MotionType::Dynamic);
    Simulate(world, 2.0f);
    EXPECT_NEAR(world.Position(piece).y, 0.0f, 0.05f);
    EXPECT_NEAR(world.Position(plank).y, 0.0f, 0.05f);  // lands on the road, not through it
    // Aimed at x = 3, z = 3, clear of the hull near the origin and of the barrier around x = 4, so
    // the ray can only meet the road.
    const std::optional<RayHit> hit = world.RayCast({{3, 5, 3}, {0, -1, 0}, 10});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
}

// A flat square of road 1 m up, two triangles.
BodyDef Deck(const glm::vec3& at, float size = 10.0f) {
    BodyDef def;
    def.motion = MotionType::Static;
    def.position = at;
    // `size` is half the side, so the default deck is 20 m across.
    def.colliders.push_back({ShapeDef::Mesh({{-size, 1, -size}, {size, 1, -size}, {size, 1, size}, {-size, 1, size}},
                                            {0, 2, 1, 0, 3, 2})});
    return def;
}

TEST(PhysicsWorld, MeshesWithTheSameTrianglesShareOneTreeThatOutlivesTheWorld) {
    // The test holds its own reference, so the store outlives each world that uses it.
    auto store = std::make_shared<TriangleMeshStore>();
    {
        PhysicsWorld world;
        world.UseTriangleMeshStore(store);
        const BodyId first = world.CreateBody(Deck({0, 0, 0}));
        const BodyId scaled = world.CreateBody(Deck({40, 0, 0}));
        world.SetScale(scaled, glm::vec3(2.0f));  // its deck 2 m up, 40 m across
        world.CreateBody(Deck({0, 0, 40}, 5.0f));  // other triangles
        // Three bodies but two trees: the first two decks have the same triangles, and the scale
        // belongs to the body, not to the shared tree.
        EXPECT_EQ(store->treeCount(), 2u);
        world.DestroyBody(first);  // the tree stays with the body still using it

        // Unscaled, this deck would end at x = 50. The box at 55 is carried only if the scale
        // reaches the collision shape, and it then rests at 2 + 0.5.
        const BodyId on_scaled = world.CreateBody(Box({55, 4, 0}));  // past the unscaled deck's edge
        Simulate(world, 1.5f);
        EXPECT_NEAR(world.Position(on_scaled).y, 2.5f, 0.05f);
        const std::optional<RayHit> hit = world.RayCast({{0, 5, 0}, {0, -1, 0}, 10});
        EXPECT_FALSE(hit.has_value() && hit->point.y > 0.5f) << "the destroyed deck still answers rays";
    }
    // The next world (the level loaded again) gets the same tree, and it still carries bodies.
    PhysicsWorld world;
    world.UseTriangleMeshStore(store);
    world.CreateBody(Deck({0, 0, 0}));
    // Still two: this deck found its tree in the store, although the world that had used it is
    // gone.
    EXPECT_EQ(store->treeCount(), 2u);
    const BodyId box = world.CreateBody(Box({3, 3, 3}));
    Simulate(world, 1.5f);
    EXPECT_NEAR(world.Position(box).y, 1.5f, 0.05f);
    const std::optional<RayHit> hit = world.RayCast({{-4, 5, 2}, {0, -1, 0}, 10});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
}

TEST(PhysicsWorld, TheTriangleMeshStoreKeepsOnlyAFewUnusedTrees) {
    auto store = std::make_shared<TriangleMeshStore>();
    PhysicsWorld world;
    world.UseTriangleMeshStore(store);
    const BodyId kept = world.CreateBody(Deck({0, -50, 0}, 100.0f));
    // Sizes run from 1 to 20, so every pass needs a tree of its own, which falls out of use as
    // soon as the body is destroyed.
    for (int i = 0; i < 20; ++i) world.DestroyBody(world.CreateBody(Deck({0, 0, 0}, 1.0f + static_cast<float>(i))));
    // One tree in use, the unused ones the store may keep, and one more as slack. Without a limit
    // there would be 21.
    EXPECT_LE(store->treeCount(), 1 + TriangleMeshStore::kKeptUnused + 1);
    const BodyId box = world.CreateBody(Box({0, -45, 0}));  // the tree in use was never dropped
    Simulate(world, 1.5f);
    // The deck's surface is 1 m above its body at -50, and the box adds 0.5.
    EXPECT_NEAR(world.Position(box).y, -48.5f, 0.05f);
    EXPECT_TRUE(world.IsAlive(kept));
}

}  // namespace
}  // namespace engine
