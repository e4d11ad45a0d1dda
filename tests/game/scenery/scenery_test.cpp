/*
 * Runs small pieces of street scenery in an engine built in code and checks where they stand after
 * a counted number of frames. A test places its objects, adds the component under test, steps the
 * engine and compares transforms, links or active flags with values worked out from speed and
 * time. Sixty steps stand for one second, which is what turns the speeds per second into the
 * distances expected here. Cases looped inside one test share the engine, so the loops that build
 * objects destroy them again before the next round.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/flow/game_manager.h"
#include "game/scenery/movers.h"
#include "game/scenery/pedestrians.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/tween/transform_tweens.h"

namespace {

using carsmash::AutoWork;
using carsmash::Customer;
using carsmash::WayPoints;

struct World : ::testing::Test {
    engine::Engine e{{}};
    engine::TweenSystem tweens;
    World() {
        engine::log::SetQuiet(true);
        e.AddSystem(&tweens);
    }
    ~World() override { e.time().timeScale = 1.0f; }
    // The new waypoint has no links. Callers make all the points of a route first and fill Links
    // afterwards, because a link is the address of a point that must already exist.
    WayPoints& Point(const char* name, const glm::vec3& at) {
        engine::GameObject& go = e.CreateObject(name);
        go.transform().SetPosition(at);
        return go.AddComponent<WayPoints>();
    }
};

TEST_F(World, RotateSpinsAboutTheVerticalAtAHundredDegreesASecond) {
    engine::GameObject& go = e.CreateObject("Spinner");
    go.transform().SetEulerAngles({0.0f, 30.0f, 0.0f});
    auto& spin = go.AddComponent<carsmash::Rotate>();
    e.StepFrame();
    // The first frame is checked on the component's own angle, the later ones on the transform.
    // Starting from the object's yaw of 30 matters: a spin that began at zero would read 1.67 here
    // instead of 31.67.
    EXPECT_NEAR(spin.angle.y, 30.0f + 100.0f / 60.0f, 1e-3f);  // about 1.67 degrees a frame at 60
    for (int frame = 2; frame <= 60; ++frame) {
        const float before = go.transform().eulerAngles().y;
        e.StepFrame();
        float turned = go.transform().eulerAngles().y - before;
        // A yaw read back from the transform may wrap between two frames, which makes the
        // difference about 360 too small. Adding a full turn gives the real step again.
        if (turned < 0.0f) turned += 360.0f;
        EXPECT_NEAR(turned, 100.0f / 60.0f, 2e-3f) << "frame " << frame;
    }
    const glm::vec3 now = go.transform().eulerAngles();
    EXPECT_NEAR(now.y, 130.0f, 0.05f);  // one second later
    EXPECT_NEAR(now.x, 0.0f, 1e-3f);
    EXPECT_NEAR(now.z, 0.0f, 1e-3f);
}

TEST_F(World, AutoWorkRunsInRealTimeOnlyWhenToldToIgnoreTheTimeScale) {
    struct Case {
        const char* what;
        bool ignoreTimescale;
        float timeScale;
        AutoWork::Space space;
        glm::vec3 moved;   // after one second, world axes
        float turnedYaw;   // degrees
    } cases[] = {
        {"scaled, running", false, 1.0f, AutoWork::Space::Local, {0, 0, -2}, 45},
        {"scaled, paused", false, 0.0f, AutoWork::Space::Local, {0, 0, 0}, 0},
        {"real time, paused", true, 0.0f, AutoWork::Space::Local, {0, 0, -2}, 45},
        {"real time, running", true, 1.0f, AutoWork::Space::Local, {0, 0, -2}, 45},
        {"world axes", false, 1.0f, AutoWork::Space::World, {2, 0, 0}, 45},
    };
    for (const Case& c : cases) {
        engine::GameObject& go = e.CreateObject(c.what);
        // Facing +x: its own x axis points along world -z.
        go.transform().SetEulerAngles({0.0f, 90.0f, 0.0f});
        auto& mover = go.AddComponent<AutoWork>();
        mover.ignoreTimescale = c.ignoreTimescale;
        mover.moveUnitsPerSecond.space = c.space;
        mover.rotateDegreesPerSecond.space = c.space;
        e.time().timeScale = 1.0f;
        // One frame passes with both speeds still zero and time running, so the component has
        // started before any measuring and the paused cases differ from the others only in the 60
        // frames that follow.
        e.StepFrame();  // started
        // Moving first, then turning, so the move keeps the axes the object started with.
        mover.moveUnitsPerSecond.value = {2.0f, 0.0f, 0.0f};
        const glm::vec3 start = go.transform().position();
        const float startYaw = go.transform().eulerAngles().y;
        // Set only after the start position and yaw are noted. With the scale at 0, a mover on
        // scaled time gets no time at all and stays put, while one on real time still covers 2
        // units in 60 frames.
        e.time().timeScale = c.timeScale;
        e.StepFrames(60);
        EXPECT_NEAR(glm::length(go.transform().position() - start - c.moved), 0.0f, 1e-3f) << c.what;
        // Turning, with moving off.
        mover.moveUnitsPerSecond.value = glm::vec3(0.0f);
        // Turning gets its own second because a local move made during a turn would follow a
        // curve. The start yaw is 90, so 45 degrees a second ends at 135, well clear of any wrap
        // in the reading.
        mover.rotateDegreesPerSecond.value = {0.0f, 45.0f, 0.0f};
        e.StepFrames(60);
        EXPECT_NEAR(go.transform().eulerAngles().y - startYaw, c.turnedYaw, 1e-2f) << c.what;
        e.Destroy(&go);
        e.time().timeScale = 1.0f;
        e.StepFrame();
    }
}

TEST_F(World, GetNextPointPicksAmongTheLinksAndGivesNothingWithoutAny) {
    WayPoints& a = Point("A", {0, 0, 0});
    WayPoints& b = Point("B", {5, 0, 0});
    WayPoints& c = Point("C", {0, 0, 5});
    WayPoints& d = Point("D", {5, 0, 5});
    EXPECT_EQ(a.GetNextPoint(), nullptr);  // no links
    a.Links = {&b};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.GetNextPoint(), &b);
    a.Links = {&b, &c, &d};
    std::set<WayPoints*> seen;
    // If the three links are equally likely, 60 draws miss one of them less than once in a billion
    // runs, so the count of three below does not fail by chance.
    for (int i = 0; i < 60; ++i) {
        WayPoints* p = a.GetNextPoint();
        ASSERT_TRUE(p == &b || p == &c || p == &d);
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(World, AWaypointsDrawsRepeatFromRunToRun) {
    // Every call builds its own engine with the same objects in the same order, so equal results
    // mean the draws depend on nothing left over from an earlier engine. Names are collected, not
    // pointers, because the points are gone when the lambda returns.
    auto draws = [] {
        engine::Engine run{{}};
        std::vector<std::string> out;
        std::vector<WayPoints*> points;
        for (const char* n : {"Hub", "N", "E", "S", "W"}) points.push_back(&run.CreateObject(n).AddComponent<WayPoints>());
        points[0]->Links = {points[1], points[2], points[3], points[4]};
        for (int i = 0; i < 24; ++i) out.push_back(points[0]->GetNextPoint()->name());
        return out;
    };
    EXPECT_EQ(draws(), draws());
}

// A pedestrian at the origin heading for a waypoint straight ahead, at 3 units per second (0.05
// a frame).
TEST_F(World, ACustomerTakesTheNextWaypointInTheFrameItComesWithinReach) {
    // One step of 0.05 leaves 0.10, 0.19 and 0.21 to go. The first two take the next point and the
    // last does not, so the cases hold the reach to a value between 0.19 and 0.21.
    struct Case {
        float distance;
        bool takesNext;
    } cases[] = {{0.15f, true}, {0.24f, true}, {0.26f, false}};
    for (const Case& c : cases) {
        WayPoints& here = Point("Here", {0, 0, c.distance});
        WayPoints& next = Point("Next", {4, 0, c.distance});
        here.Links = {&next};
        engine::GameObject& go = e.CreateObject("Walker");
        auto& walker = go.AddComponent<Customer>();
        walker.CurrentWaypoint = &here;
        e.StepFrame();
        EXPECT_EQ(walker.CurrentWaypoint.Get(), c.takesNext ? &next : &here) << c.distance;
        // The index counts waypoints taken, so it goes up in the same frame in which the target
        // changes.
        EXPECT_EQ(walker.wayPointIndex, c.takesNext ? 1 : 0) << c.distance;
        EXPECT_NEAR(go.transform().position().z, std::min(c.distance, 0.05f), 1e-5f) << c.distance;
        for (engine::GameObject* o : {&here.gameObject(), &next.gameObject(), &go}) e.Destroy(o);
        e.StepFrame();
    }
}

TEST_F(World, ACustomerWalksItsRouteTurningToEachPointAndStopsWhereTheLinksEnd) {
    WayPoints& a = Point("A", {0, 0, 3});
    WayPoints& b = Point("B", {3, 0, 3});
    WayPoints& end = Point("End", {3, 0, 0});
    a.Links = {&b};
    b.Links = {&end};
    engine::GameObject& go = e.CreateObject("Walker");
    go.transform().SetEulerAngles({0.0f, 180.0f, 0.0f});  // facing away
    auto& walker = go.AddComponent<Customer>();
    walker.speed = 2.0f;
    walker.CurrentWaypoint = &a;
    e.StepSeconds(0.6);  // turned in 0.5 s, walking
    EXPECT_NEAR(glm::dot(go.transform().forward(), glm::vec3(0, 0, 1)), 1.0f, 1e-3f);
    // A lies 3 units away. At 2 units a second, and taken about 0.2 early, it is reached after
    // roughly 1.4 s, well inside the 2.1 s stepped so far.
    e.StepSeconds(1.5);  // at A, heading for B
    EXPECT_EQ(walker.CurrentWaypoint.Get(), &b);
    e.StepSeconds(0.6);  // facing the way it walks to B
    // The walker leaves for B a little short of A, so its path is not exactly along +x. The facing
    // is therefore compared with the direction from where it stands now, and +x is only checked
    // loosely.
    const glm::vec3 toB = glm::normalize(b.transform().position() - go.transform().position());
    EXPECT_NEAR(glm::dot(go.transform().forward(), toB), 1.0f, 1e-4f);
    EXPECT_GT(toB.x, 0.99f);
    e.StepSeconds(4.0);
    EXPECT_EQ(walker.CurrentWaypoint.Get(), nullptr);
    // End counts as taken too, although it has no link to follow: A, B and End make 3, and the
    // target becomes null.
    EXPECT_EQ(walker.wayPointIndex, 3);
    const glm::vec3 stood = go.transform().position();
    EXPECT_LT(glm::length(stood - glm::vec3(3, 0, 0)), 0.2f);
    e.StepSeconds(1.0);
    EXPECT_EQ(go.transform().position(), stood);
}

TEST_F(World, TheStuntPropSwapsOnlyForTheSecondCar) {
    engine::GameObject& flow = e.CreateObject("GameManager");
    auto& gm = flow.AddComponent<carsmash::GameManager>();
    for (int car : {0, 1, 2}) {
        gm.currentVehicle = car;
        engine::GameObject& prop = e.CreateObject("Prop");
        engine::GameObject& plain = e.CreateObject("Plain", &prop.transform());
        engine::GameObject& stunt = e.CreateObject("Stunt", &prop.transform());
        stunt.SetActive(false);
        // The prop is off while its component is added and the list filled, so the code that runs
        // on enabling finds both objects and the car already chosen. Cars count from 0, which
        // makes the second car number 1.
        prop.SetActive(false);
        prop.AddComponent<carsmash::stuntobj>().obj = {&plain, &stunt};
        prop.SetActive(true);  // enabled
        EXPECT_EQ(plain.activeSelf(), car != 1) << "car " << car;
        EXPECT_EQ(stunt.activeSelf(), car == 1) << "car " << car;
        e.Destroy(&prop);
        e.StepFrame();
    }
}

// A joint class and one derived from it, as a ragdoll would hold the caught object.
class Joint : public engine::Component {
    ENGINE_COMPONENT(Joint, engine::Component)
};
// The car carries only this derived class while the check at the end asks for the base, so the
// joint has to be recognised through its base class.
class ShoulderJoint : public Joint {
    ENGINE_COMPONENT(ShoulderJoint, Joint)
};

TEST_F(World, AnEnemyCatchesThePlayersCarOnceAndLetsEverythingElsePass) {
    engine::GameObject& catcher = e.CreateObject("Catcher");
    auto& grab = catcher.AddComponent<carsmash::enemy>();
    engine::GameObject& piece = e.CreateObject("Piece");
    engine::GameObject& car = e.CreateObject("Car");
    car.SetTag("Player");
    car.AddComponent<ShoulderJoint>();
    engine::Collision hit;
    hit.gameObject = &piece;
    // The handler is called directly with a hand-made collision, so no physics system is needed.
    // The untagged piece comes first, because a catch switches the component off.
    grab.OnCollisionEnter(hit);
    EXPECT_TRUE(grab.enabled());
    EXPECT_EQ(piece.transform().parent(), nullptr);
    hit.gameObject = &car;
    grab.OnCollisionEnter(hit);
    EXPECT_FALSE(grab.enabled());
    EXPECT_EQ(grab.col.Get(), &car);
    EXPECT_EQ(car.transform().parent(), &catcher.transform());
    // The joint is looked for only after a frame has passed, which gives a removal queued during
    // the collision time to take effect.
    e.StepFrame();
    EXPECT_EQ(car.GetComponent<Joint>(), nullptr);
}

}  // namespace
