/*
 * Checks the pair of triggers that switch track following off and on again for the player's car.
 * The first two tests hand colliders straight to the trigger callbacks and compare the state
 * before and after, so no physics contact is needed. The last drives the car through two real
 * trigger boxes and watches following and steering on the way. State is read through the shared
 * player instance, the active vehicle and the active camera, all of which the fixture's
 * constructor has in place before a test starts.
 */
#include <gtest/gtest.h>

#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "game/vehicle/spline_triggers.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"
#include "platform/physics/physics_components.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"
#include "platform/vehicle/vehicle_scene.h"
#include "tests/game/support/game_test_support.h"

namespace {

using carsmash::FollowTrack;
using carsmash::SplineTrigger1;
using carsmash::SplineTriggerExit1;

// The player's car (and a rival) on a straight track, with a pair of switch triggers.
struct SplineSwitch : ::testing::Test {
    // Declared before the engine so that both systems are destroyed after it; the content folder
    // likewise has to exist when the options are made.
    engine::PhysicsSystem physics;
    engine::AudioSystem audio{std::make_unique<engine::audio::NullAudioDevice>()};
    gametest::TempContent content{84, 1, gametest::CarTemplate().dump()};
    engine::Engine e{Options(content)};
    FollowTrack* rival = nullptr;

    static engine::EngineOptions Options(const gametest::TempContent& c) {
        c.Write("Rival", gametest::CarTemplate(true));
        engine::EngineOptions o;
        o.contentDir = c.dir();
        return o;
    }
    SplineSwitch() {
        engine::log::SetQuiet(true);
        gametest::RegisterTestComponents(e.registry());
        // The two trigger types are registered here on top of the ones the shared helper provides.
        e.registry().Register<SplineTrigger1>();
        e.registry().Register<SplineTriggerExit1>();
        e.AddSystem(&physics);
        e.AddSystem(&audio);
        engine::Materials::Define("test_glass");
        e.content().InstantiateJson(gametest::Ground(), e.activeScene(), nullptr);
        rival = e.Instantiate({"Rival"})->GetComponent<FollowTrack>();
        // Moved to one side so that the rival does not stand where the player's car is spawned.
        rival->transform().SetPosition({3.0f, 0.5f, 0.0f});
        e.content().InstantiateJson(gametest::GameSceneSnippet(84, 1), e.activeScene(), nullptr);
        e.StepFrames(6);
    }
    FollowTrack& car() { return *FollowTrack::instance; }
    engine::VehicleController& vehicle() { return *engine::VehicleScene::activePlayerVehicle; }
    static engine::Collider& ColliderOf(FollowTrack& f) { return *f.GetComponent<engine::Collider>(); }

    // The state the triggers write, to compare before and after.
    struct State {
        bool following, grounded;
        float lookAhead, speed;
        bool lockX, lockY, lockZ;
        // Compares the floats exactly, which suits the cases where nothing may have been written.
        bool operator==(const State&) const = default;
    };
    State Read() {
        const engine::PlayerCamera& cam = engine::VehicleScene::activePlayerCamera;
        return {car().CanFollowSplinePath, FollowTrack::firstGrounded, car().resultDistance, vehicle().speed(),
                cam.lockX, cam.lockY, cam.lockZ};
    }
    void Prepare(bool following) {
        car().CanFollowSplinePath = following;
        // These start values differ from what the triggers write: look-ahead 0.05 against 0.01 or
        // 0.03, speed 95 against 60, and camera locks that are the reverse of the exit's.
        car().resultDistance = 0.05f;
        FollowTrack::firstGrounded = true;
        vehicle().SetSpeed(95.0f);
        engine::VehicleScene::activePlayerCamera = engine::PlayerCamera{false, true, false};
    }
};

TEST_F(SplineSwitch, OnlyThePlayersCarSwitchesFollowingAndTheTriggersSetWhatTheyCarry) {
    engine::GameObject& host = e.CreateObject("Triggers");
    auto& off = host.AddComponent<SplineTriggerExit1>();
    // Only X and Z are set; Y keeps its default, and the exit must then clear the Y lock that
    // `Prepare` turned on.
    off.LockCam_xAngle = true;
    off.LockCam_zAngle = true;
    auto& on = host.AddComponent<SplineTrigger1>();
    on.LockCam_yAngle = false;
    // `canFollow` and `newDistance` go to the resume trigger only, so they have no bearing on the
    // exit rows. The exit sets a look-ahead of 0.01 by itself and the speed to 60, while a resume
    // takes the look-ahead from the trigger and leaves the speed at 95.
    struct Case {
        const char* what;
        bool exit;          // which trigger
        bool player;        // whose collider enters
        bool canFollow;     // SplineTrigger1.CanFollowPath
        float newDistance;  // SplineTrigger1.resultDistanceNew
        bool changes;
        State after;        // when it changes
    } cases[] = {
        {"exit, player", true, true, true, 0.01f, true, {false, false, 0.01f, 60.0f, true, false, true}},
        {"exit, rival", true, false, true, 0.01f, false, {}},
        {"resume with the defaults", false, true, true, 0.01f, true, {true, true, 0.01f, 95.0f, false, false, false}},
        {"resume with a longer look-ahead", false, true, true, 0.03f, true, {true, true, 0.03f, 95.0f, false, false, false}},
        {"resume switched off", false, true, false, 0.01f, false, {}},
        {"resume, rival", false, false, true, 0.01f, false, {}},
    };
    for (const Case& c : cases) {
        Prepare(/*following=*/!c.exit);
        if (!c.exit) car().CanFollowSplinePath = false;
        on.CanFollowPath = c.canFollow;
        on.resultDistanceNew = c.newDistance;
        const State before = Read();
        engine::Collider& who = ColliderOf(c.player ? car() : *rival);
        if (c.exit)
            off.OnTriggerEnter(who);
        else
            on.OnTriggerEnter(who);
        const State after = Read();
        // A rival's collider, or a resume trigger with `CanFollowPath` off, must leave the whole
        // state alone, camera locks included.
        if (!c.changes) {
            EXPECT_TRUE(after == before) << c.what;
            continue;
        }
        EXPECT_EQ(after.following, c.after.following) << c.what;
        EXPECT_EQ(after.grounded, c.after.grounded) << c.what;
        EXPECT_FLOAT_EQ(after.lookAhead, c.after.lookAhead) << c.what;
        EXPECT_FLOAT_EQ(after.speed, c.after.speed) << c.what;
        EXPECT_EQ(after.lockX, c.after.lockX) << c.what;
        EXPECT_EQ(after.lockY, c.after.lockY) << c.what;
        EXPECT_EQ(after.lockZ, c.after.lockZ) << c.what;
    }
    // The rival's own follower is never touched.
    EXPECT_TRUE(rival->CanFollowSplinePath);
    // Still 0.01, although the player's car was given other distances.
    EXPECT_FLOAT_EQ(rival->resultDistance, 0.01f);
}

TEST_F(SplineSwitch, ASecondExitLeavesFollowingOffAndSetsTheSpeedValueAgain) {
    engine::GameObject& host = e.CreateObject("Exits");
    auto& first = host.AddComponent<SplineTriggerExit1>();
    auto& second = host.AddComponent<SplineTriggerExit1>();
    first.OnTriggerEnter(ColliderOf(car()));
    EXPECT_FALSE(car().CanFollowSplinePath);
    // Raised away from 60 so that the second exit's write can be told from the first one's.
    vehicle().SetSpeed(80.0f);
    second.OnTriggerEnter(ColliderOf(car()));
    EXPECT_FALSE(car().CanFollowSplinePath);
    EXPECT_FLOAT_EQ(vehicle().speed(), 60.0f);
}

// Driven through for real: the car held at full throttle meets an exit trigger and then a resume
// trigger standing across the track; in between the follower writes no steering.
TEST_F(SplineSwitch, ADrivenCarGoesFreeAtTheExitAndFollowsAgainAtTheResume) {
    // Builds a wall-like box 14 m wide, 6 m high and 1 m thick. Its centre is lifted by half its
    // height so that it stands on the ground, and as a trigger it reports the car without blocking
    // it.
    auto gate = [&](const char* name, float z) -> engine::GameObject& {
        engine::GameObject& g = e.CreateObject(name);
        g.transform().SetPosition({0.0f, 0.0f, z});
        auto& box = g.AddComponent<engine::BoxCollider>();
        box.SetSize({14.0f, 6.0f, 1.0f});
        box.SetCenter({0.0f, 3.0f, 0.0f});
        box.SetTrigger(true);
        return g;
    };
    gate("Off", 12.0f).AddComponent<SplineTriggerExit1>();
    // Differs from the 0.01 an exit sets, so the value read at the end must come from this
    // trigger.
    gate("On", 30.0f).AddComponent<SplineTrigger1>().resultDistanceNew = 0.02f;
    car().carController->StartEngine(true);
    engine::TouchInput::Shared().throttle = 1.0f;
    bool sawFree = false;
    // The frame limit ends the loop if the car gets stuck; the position limit lies beyond the
    // resume box.
    for (int frame = 0; frame < 600 && car().transform().position().z < 34.0f; ++frame) {
        const float z = car().transform().position().z;
        // The car reaches about 2 m either way from its position. Past 12 its front is at 14, well
        // into the exit box, which begins at 11.5; below 26 its front is short of 28, and the
        // resume box begins at 29.5.
        if (z > 12.0f && z < 26.0f) {  // the car (4 m long) clear of both
            EXPECT_FALSE(car().CanFollowSplinePath) << "at z " << z;
            // No steering is written while free: what is set stays.
            car().carController->steerInput = 0.25f;
            e.StepFrame();
            // Asked again because the step itself may change following, and the steering is only
            // bound to stay put while the car is free.
            if (!car().CanFollowSplinePath) {
                EXPECT_FLOAT_EQ(car().carController->steerInput, 0.25f);
            }
            // Put back so that the 0.25 is not left standing once the car leaves this stretch.
            car().carController->steerInput = 0.0f;
            sawFree = true;
            continue;
        }
        e.StepFrame();
    }
    ASSERT_GE(car().transform().position().z, 34.0f) << "the car did not get through";
    // Guards against a run in which the free stretch was skipped and its checks never ran.
    EXPECT_TRUE(sawFree);
    EXPECT_TRUE(car().CanFollowSplinePath);
    EXPECT_FLOAT_EQ(car().resultDistance, 0.02f);
}

}  // namespace
