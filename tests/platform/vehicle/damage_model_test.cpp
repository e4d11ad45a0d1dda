/*
 * Exercises vehicle damage without an engine, first the denting of a bare vertex sheet and then a
 * whole car body in a physics world without gravity. Hits are given in the car's frame; a contact
 * is turned into such a hit, the hit into a strength, and the strength into dents, lost part
 * health, wheel damage and broken lights. Callbacks report what happened, and a collision hook can
 * replace the strength on the way. Repair is checked to undo all of it, including bodies made for
 * broken-off parts.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vehicle/damage_model.h"

namespace engine {
namespace {

// Fifty steps make one second, so the 100 steps of the hinge test cover two seconds.
constexpr float kStep = 0.02f;

// A flat sheet of vertices in the x-y plane, 0.1 m apart, facing -z.
std::vector<glm::vec3> Sheet(float half = 1.0f) {
    std::vector<glm::vec3> v;
    // Adding 0.1f repeatedly gathers rounding errors, and without the small slack the last row
    // could be lost. The default gives 21 by 21 vertices, and those near zero are not exactly
    // zero, hence the tolerances in the tests.
    for (float x = -half; x <= half + 1e-4f; x += 0.1f) {
        for (float y = -half; y <= half + 1e-4f; y += 0.1f) v.push_back({x, y, 0});
    }
    return v;
}

std::vector<glm::vec3> Cube(const glm::vec3& centre, float half) {
    std::vector<glm::vec3> v;
    for (float x : {-half, half}) {
        for (float y : {-half, half}) {
            for (float z : {-half, half}) v.push_back(centre + glm::vec3(x, y, z));
        }
    }
    return v;
}

// Searches the original positions but returns the current one, so a vertex can be followed after
// it has been pushed away. The point is in the mesh's own frame, not the car's, and an empty mesh
// gives null.
const glm::vec3* Nearest(const MeshDeformer& m, const glm::vec3& p) {
    const glm::vec3* best = nullptr;
    float d = 1e9f;
    for (std::size_t i = 0; i < m.original().size(); ++i) {
        const float di = glm::length(m.original()[i] - p);
        if (di < d) {
            d = di;
            best = &m.vertices()[i];
        }
    }
    return best;
}

TEST(MeshDeformer, DentsAroundTheHitWithFalloffUpToTheLimitAndRepairs) {
    MeshDeformer sheet(Sheet());
    DeformSettings s;
    s.radius = 0.5f;
    s.depth_per_strength = 0.1f;
    s.max_deformation = 0.25f;
    s.falloff = 2.0f;
    const std::uint32_t before = sheet.revision();

    EXPECT_GT(sheet.Deform({0, 0, 0}, {0, 0, 1}, 1.0f, s), 0);
    EXPECT_NE(sheet.revision(), before);
    EXPECT_NEAR(Nearest(sheet, {0, 0, 0})->z, 0.1f, 1e-5f);          // full depth at the point
    // At 0.2 m with a radius of 0.5 m the relative distance is 0.4, so the dent is 0.1 * 0.6^2 =
    // 0.036 m.
    EXPECT_NEAR(Nearest(sheet, {0.2f, 0, 0})->z, 0.1f * 0.36f, 1e-5f);  // (1 - 0.4)^2
    EXPECT_FLOAT_EQ(Nearest(sheet, {0.6f, 0, 0})->z, 0.0f);           // out of reach
    EXPECT_NEAR(Nearest(sheet, {0, 0, 0})->x, 0.0f, 1e-5f);           // pushed only along the hit

    // Together with the first hit this would add up to 1.1 m, so the limit applies to the total
    // displacement of a vertex and not to a single hit.
    for (int i = 0; i < 10; ++i) sheet.Deform({0, 0, 0}, {0, 0, 1}, 1.0f, s);
    EXPECT_NEAR(sheet.MaxDisplacement(), 0.25f, 1e-5f);  // no further than the limit

    EXPECT_EQ(sheet.Deform({0, 0, 0}, {0, 0, 1}, 0.0f, s), 0);  // no strength, no dent
    sheet.Repair();
    EXPECT_EQ(sheet.vertices(), sheet.original());
}

// A car body for damage: a 2 m box with a sheet on its front face (z = +2).
struct Rig {
    explicit Rig(glm::vec3 gravity = {0, 0, 0}) {
        // Without gravity a body keeps its velocity until something touches it, so the tests can
        // put any change down to a collision or to the damage code.
        world.SetGravity(gravity);
        BodyDef def;
        def.mass = 1200.0f;
        // The sizes are half extents. Raised by 0.5, the box spans y from 0 to 1 and z from -2 to
        // 2, with the car's origin at floor level.
        def.colliders.push_back({ShapeDef::Box({0.9f, 0.5f, 2.0f}), {0, 0.5f, 0}});
        car = world.CreateBody(def);
        damage = std::make_unique<DamageModel>(world, car);
        damage->AddMesh(Sheet(), {0, 0.5f, 2.0f});
    }

    // A bumper on the front face, its hinge on its left end.
    int AddBumper(bool breakable = true) {
        PartDef bumper;
        bumper.name = "bumper";
        bumper.vertices = Cube({0, 0, 0}, 0.15f);
        bumper.position = {0, 0.3f, 2.1f};
        bumper.hinge_point = {-0.8f, 0, 0};
        bumper.hinge_axis = {0, 1, 0};
        // Both points are health levels, compared with a health that starts at 1 and falls with
        // each hit. They must be ordered like this for the part to hang loose before it breaks
        // off.
        bumper.loose_point = 0.6f;
        bumper.detach_point = 0.25f;
        bumper.breakable = breakable;
        bumper.reach = 1.0f;
        bumper.user_id = 77;
        return damage->AddPart(bumper);
    }

    // Declared before the damage model, which was given a reference to it, so that the model is
    // destroyed while the world still exists.
    PhysicsWorld world;
    BodyId car;
    std::unique_ptr<DamageModel> damage;
};

TEST(DamageModel, StrengthComesFromTheImpulseWithinItsBounds) {
    Rig rig;
    struct Case {
        float impulse;
        float strength;
    };
    // The two middle cases lie on the line impulse / 20000: 1500 gives 0.075 and 10000 gives 0.5.
    // Below a minimum the result is 0 instead of the 0.05 that 1000 would give, and 90000 is
    // capped at 1 instead of 4.5.
    for (const Case c : {Case{1000, 0}, Case{1500, 0.075f}, Case{10000, 0.5f}, Case{90000, 1.0f}}) {
        SCOPED_TRACE(c.impulse);
        EXPECT_NEAR(rig.damage->StrengthFor(c.impulse), c.strength, 1e-5f);
    }
}

TEST(DamageModel, CollisionHookDecidesTheStrengthAlsoWithDamageOff) {
    Rig rig;
    std::vector<float> deformed;
    rig.damage->on_body_deformed = [&](float s) { deformed.push_back(s); };
    DamageHit hit;
    hit.point = {0, 0.5f, 2.0f};
    hit.direction = {0, 0, -1};
    hit.impulse = 10000.0f;

    // No hook: the model's own strength while enabled, nothing while off.
    EXPECT_FLOAT_EQ(rig.damage->HandleCollision(hit), 0.5f);
    rig.damage->settings.enabled = false;
    EXPECT_FLOAT_EQ(rig.damage->HandleCollision(hit), 0.0f);
    EXPECT_EQ(deformed, (std::vector<float>{0.5f}));

    // A hook in the game's manner: named objects override, one of them even with damage off.
    std::vector<std::pair<float, bool>> seen;
    rig.damage->on_collision = [&](const DamageHit& h, float own, bool enabled) {
        seen.emplace_back(own, enabled);
        // This test comes before the enabled check on purpose; in the other order the ball would
        // do nothing while damage is off. All returns must be float, since the lambda's type is
        // deduced from them.
        if (h.other_name == "Ball") return 0.4f;
        if (!enabled) return 0.0f;
        if (h.other_name == "train") return 3.0f;
        return own;
    };
    hit.other_name = "Ball";
    EXPECT_FLOAT_EQ(rig.damage->HandleCollision(hit), 0.4f);
    hit.other_name = "Wall";
    EXPECT_FLOAT_EQ(rig.damage->HandleCollision(hit), 0.0f);
    rig.damage->settings.enabled = true;
    hit.other_name = "train";
    // The cap of 1 holds for the model's own strength only; a value from the hook is used as it
    // is.
    EXPECT_FLOAT_EQ(rig.damage->HandleCollision(hit), 3.0f);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0].first, 0.5f);  // the hook sees the model's own strength
    EXPECT_FALSE(seen[0].second);
    // The wall hit returned 0 and left no entry, so a hit without strength does not report a
    // deformation.
    EXPECT_EQ(deformed, (std::vector<float>{0.5f, 0.4f, 3.0f}));
    // The heavy hit dents the front sheet, inwards and up to the limit.
    EXPECT_NEAR(rig.damage->mesh(0).MaxDisplacement(), rig.damage->settings.deform.max_deformation, 1e-5f);
    EXPECT_LT(Nearest(rig.damage->mesh(0), {0, 0, 0})->z, -0.2f);
}

TEST(DamageModel, PartsHangLooseThenBreakOffIntoBodiesOfTheirOwn) {
    Rig rig;
    const int bumper = rig.AddBumper();
    // Both bumpers have the same place and thresholds, so each hit costs them the same health and
    // only the breakable flag makes them differ.
    const int fixed = rig.AddBumper(false);
    std::vector<std::string> log;
    rig.damage->on_part_loose = [&](int i) { log.push_back("loose " + std::to_string(i)); };
    rig.damage->on_part_detached = [&](int i) { log.push_back("off " + std::to_string(i)); };
    rig.world.SetVelocity(rig.car, {0, 0, 10});
    const glm::vec3 at_bumper(0, 0.3f, 2.1f);

    // Strength 0.5 at the part's origin costs 0.25 of health.
    rig.damage->Deform(at_bumper, {0, 0, -1}, 0.5f);
    EXPECT_EQ(rig.damage->partState(bumper), PartState::Attached);
    EXPECT_NEAR(rig.damage->partHealth(bumper), 0.75f, 1e-5f);
    EXPECT_TRUE(log.empty());

    rig.damage->Deform(at_bumper, {0, 0, -1}, 0.5f);
    // Two hits have brought the health to 0.5, below the loose point of 0.6 but above the detach
    // point of 0.25.
    EXPECT_EQ(rig.damage->partState(bumper), PartState::Loose);
    EXPECT_EQ(log, (std::vector<std::string>{"loose 0", "loose 1"}));

    log.clear();
    rig.damage->Deform(at_bumper, {0, 0, -1}, 0.5f);
    // The third hit takes the health to the detach point, and reaching it is enough. A part that
    // already hangs is reported loose again on every hit, so a listener must expect repeats; parts
    // are handled in index order.
    EXPECT_EQ(log, (std::vector<std::string>{"loose 0", "off 0", "loose 1"}));
    EXPECT_EQ(rig.damage->partState(bumper), PartState::Detached);
    EXPECT_EQ(rig.damage->partState(fixed), PartState::Loose);  // not breakable: hangs on

    const BodyId piece = rig.damage->partBody(bumper);
    ASSERT_TRUE(rig.world.IsAlive(piece));
    EXPECT_EQ(rig.world.Motion(piece), MotionType::Dynamic);
    EXPECT_EQ(rig.world.UserId(piece), 77u);
    EXPECT_TRUE(rig.world.IgnoresCollision(piece, rig.car));
    EXPECT_NEAR(glm::length(rig.world.Position(piece) - rig.world.Position(rig.car) - at_bumper), 0.0f, 0.3f);
    EXPECT_GT(rig.world.Velocity(piece).z, 5.0f);  // leaves with the car's speed

    // Born inside the car's box, the piece does not shove the car.
    for (int i = 0; i < 10; ++i) rig.world.Step(kStep);
    // The piece starts overlapping the car's box, so without the ignored pair the solver would
    // push them apart and change this velocity.
    EXPECT_NEAR(rig.world.Velocity(rig.car).z, 10.0f, 1e-3f);
    EXPECT_NEAR(rig.world.Velocity(rig.car).x, 0.0f, 1e-3f);

    log.clear();
    rig.damage->Deform(at_bumper, {0, 0, -1}, 0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"loose 1"}));  // a broken-off part takes no more hits

    rig.damage->Repair();
    // Repair destroys the body of the broken-off piece, so a body id kept from before is dead
    // afterwards.
    EXPECT_FALSE(rig.world.IsAlive(piece));
    EXPECT_EQ(rig.damage->partState(bumper), PartState::Attached);
    EXPECT_FLOAT_EQ(rig.damage->partHealth(fixed), 1.0f);
    EXPECT_EQ(rig.damage->partMesh(bumper).vertices(), rig.damage->partMesh(bumper).original());
    EXPECT_EQ(rig.damage->mesh(0).vertices(), rig.damage->mesh(0).original());
}

TEST(DamageModel, ALoosePartSwingsWhenTheCarBrakesAndStaysWithinItsHinge) {
    Rig rig;
    const int bumper = rig.AddBumper(false);
    // Full strength at the part's origin costs 0.5 of health, which leaves 0.5 and passes the
    // loose point of 0.6 in one hit.
    rig.damage->Deform({0, 0.3f, 2.1f}, {0, 0, -1}, 1.0f);
    ASSERT_EQ(rig.damage->partState(bumper), PartState::Loose);
    rig.world.SetVelocity(rig.car, {0, 0, 20});
    float most = 0.0f;
    for (int i = 0; i < 100; ++i) {
        // The first 20 steps run at constant speed, and the remaining 80 give the part 1.6 s to
        // swing after the stop.
        if (i == 20) rig.world.SetVelocity(rig.car, {0, 0, 0});  // a hard stop
        rig.world.Step(kStep);
        rig.damage->Update(kStep);
        most = std::max(most, std::abs(rig.damage->partAngle(bumper)));
    }
    EXPECT_GT(most, glm::radians(5.0f));
    EXPECT_LE(most, glm::radians(45.0f) + 1e-4f);
    glm::vec3 p;
    glm::quat q;
    rig.damage->PartLocalPose(bumper, p, q);
    // On an arm of 0.8 m a swing of 45 degrees moves the origin by 2 * 0.8 * sin(22.5 degrees),
    // about 0.61 m, so a part within its limit stays below this bound.
    EXPECT_NEAR(glm::length(p - glm::vec3(0, 0.3f, 2.1f)), 0.0f, 0.8f);  // still hangs on its hinge
}

TEST(DamageModel, ContactsBecomeHitsInTheCarsFrameFromEitherSide) {
    Rig rig;
    // A quarter turn about y carries the car's +z to world +x. The contact at (12, 0.5, 0) is (2,
    // 0.5, 0) from the car, which in its own frame is (0, 0.5, 2).
    const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    rig.world.SetPose(rig.car, {10, 0, 0}, turned);
    rig.world.SetUserId(rig.car, 5);
    ContactEvent e;
    e.body_a = rig.car;
    e.user_a = 5;
    e.user_b = 9;
    e.point = {12, 0.5f, 0};  // 2 m ahead of the car: its forward is world +x
    e.normal = {-1, 0, 0};    // pushes the car back
    e.impulse = 5000.0f;
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        ContactEvent c = e;
        if (swapped) {
            std::swap(c.body_a, c.body_b);
            std::swap(c.user_a, c.user_b);
            // The normal is the direction in which body a is pushed, so it changes sign with the
            // swap. The hit must still point into the car, whichever side the car is on.
            c.normal = -c.normal;
        }
        const DamageHit hit = rig.damage->HitFrom(c);
        EXPECT_NEAR(glm::length(hit.point - glm::vec3(0, 0.5f, 2.0f)), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(hit.direction - glm::vec3(0, 0, -1)), 0.0f, 1e-4f);
        EXPECT_EQ(hit.other_user, 9u);
        EXPECT_FLOAT_EQ(hit.impulse, 5000.0f);
    }
}

TEST(DamageModel, HitsDamageNearbyWheelsAndBreakNearbyLights) {
    Rig rig;
    const int front_left = rig.damage->AddWheel({-0.8f, 0.3f, 1.3f});
    const int rear_right = rig.damage->AddWheel({0.8f, 0.3f, -1.3f});
    const int head = rig.damage->AddLight({-0.6f, 0.6f, 2.0f});
    const int tail = rig.damage->AddLight({0.6f, 0.6f, -2.0f});
    rig.damage->Deform({-0.7f, 0.4f, 1.8f}, {0, 0, -1}, 0.1f);  // too soft for glass
    EXPECT_FALSE(rig.damage->lightBroken(head));
    // The point is about 0.5 m from the front wheel and 0.3 m from the headlight, but more than 3
    // m from the rear wheel and the tail light, which must stay whole.
    rig.damage->Deform({-0.7f, 0.4f, 1.8f}, {0, 0, -1}, 0.8f);
    EXPECT_GT(rig.damage->wheelDamage(front_left), 0.0f);
    EXPECT_EQ(rig.damage->wheelDamage(rear_right), 0.0f);
    EXPECT_TRUE(rig.damage->lightBroken(head));
    EXPECT_FALSE(rig.damage->lightBroken(tail));
    rig.damage->Repair();
    EXPECT_EQ(rig.damage->wheelDamage(front_left), 0.0f);
    EXPECT_FALSE(rig.damage->lightBroken(head));
}

}  // namespace
}  // namespace engine
