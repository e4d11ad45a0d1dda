/*
 * Drives an arcade car along a flat road in a PhysicsWorld and checks both what the model reports
 * and how the body moves. Track builds the road, the body and a car with its engine running anew
 * for each test. A test sets pedals or steering, advances time with Drive, then compares the car's
 * readings with the body's state. Each step of Drive updates the model before the world, so the
 * forces of a step act within it.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vehicle/vehicle_model.h"

namespace engine {
namespace {

constexpr float kStep = 0.02f;

// A flat road and an arcade car standing on it, engine running, driven from code.
struct Track {
    Track() {
        BodyDef ground;
        ground.motion = MotionType::Static;
        // The slab is centred 0.5 below zero with a half height of 0.5, so the road surface is y =
        // 0 and a body's y reads as its height above the road.
        ground.position = {0, -0.5f, 0};
        ground.friction = 0.9f;
        ground.colliders.push_back({ShapeDef::Box({300, 0.5f, 600})});
        world.CreateBody(ground);

        BodyDef def;
        def.mass = 1200.0f;
        def.position = {0, 0.05f, -500};
        def.center_of_mass = {0, 0.45f, 0};
        def.continuous = true;
        def.colliders.push_back({ShapeDef::Box({0.9f, 0.45f, 2.0f}), {0, 0.75f, 0}});
        body = world.CreateBody(def);
        car = std::make_unique<VehicleModel>(world, body, VehicleDef::Arcade());
        car->SetExternalControl(true);
        car->StartEngine();
        Drive(0.5f);  // settle on the springs
    }

    void Drive(float seconds) {
        // The half added before the cast rounds to the nearest whole step, so float error in the
        // division can't drop one: 0.9 / 0.02 is about 45, becomes 45.5 and gives 45 steps.
        // Drive(kStep) becomes 1.5 and gives one.
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) {
            car->FixedUpdate(kStep);
            world.Step(kStep);
        }
    }

    glm::vec3 Forward() const { return world.Rotation(body) * glm::vec3(0, 0, 1); }

    // The car is built on this world, so the world is declared first: members are destroyed in
    // reverse order, and the car goes before it.
    PhysicsWorld world;
    BodyId body;
    std::unique_ptr<VehicleModel> car;
};

TEST(VehicleModel, StandsOnItsWheelsAtRest) {
    Track t;
    t.Drive(1.0f);
    EXPECT_EQ(t.car->wheelsOnGround(), 4);
    EXPECT_LT(t.car->speedKmh(), 0.05f);  // at rest it reads at rest (the game waits for <= 0.1)
    const float floor = t.world.Position(t.body).y;
    EXPECT_GT(floor, 0.0f);  // the body hangs on the springs, its frame near road level
    EXPECT_LT(floor, 0.1f);
    for (int i = 0; i < t.car->wheelCount(); ++i) {
        const WheelState w = t.car->wheel(i);
        EXPECT_NEAR(w.position.y, 0.34f, 0.02f);  // wheel centres one radius above the road
        EXPECT_GT(w.compression, 0.0f);
    }
}

TEST(VehicleModel, ArcadeTuningReachesSixtyInAboutThreeSecondsAndTopsOutNearOneTwenty) {
    Track t;
    t.car->SetThrottle(1.0f);
    t.Drive(3.0f);
    EXPECT_GT(t.car->speedKmh(), 52.0f);
    EXPECT_LT(t.car->speedKmh(), 68.0f);
    t.Drive(9.0f);
    EXPECT_EQ(t.car->gear(), 2);  // the gearbox shifted up on the way
    EXPECT_GT(t.car->speedKmh(), 110.0f);
    EXPECT_LT(t.car->speedKmh(), 122.0f);
    EXPECT_EQ(t.car->direction(), 1);
    EXPECT_EQ(t.car->wheelsOnGround(), 4);
    // Straight ahead all the way.
    EXPECT_NEAR(t.world.Position(t.body).x, 0.0f, 0.5f);
    EXPECT_GT(t.Forward().z, 0.999f);
}

TEST(VehicleModel, BrakesToAStopThenReversesWhileTheBrakeIsHeld) {
    Track t;
    t.car->SetThrottle(1.0f);
    t.Drive(3.0f);
    t.car->SetThrottle(0.0f);
    t.car->SetBrake(1.0f);
    const float braking_from = t.world.Position(t.body).z;
    float stopped_after = -1.0f;
    // Drives one step at a time, for at most 200 steps or 4 s. The -1 means not stopped yet;
    // falling under 1 km/h at i = 74 would record 75 * 0.02 = 1.5 s and end the loop.
    for (int i = 0; i < 200 && stopped_after < 0.0f; ++i) {
        t.Drive(kStep);
        if (t.car->speedKmh() < 1.0f) stopped_after = static_cast<float>(i + 1) * kStep;
    }
    ASSERT_GT(stopped_after, 0.0f);
    EXPECT_LT(stopped_after, 3.0f);
    EXPECT_LT(t.world.Position(t.body).z - braking_from, 25.0f);

    t.Drive(2.0f);  // still holding the brake
    EXPECT_EQ(t.car->direction(), -1);
    EXPECT_LT(t.car->forwardSpeedKmh(), -5.0f);
    EXPECT_GT(t.car->forwardSpeedKmh(), -31.0f);  // the reverse limit

    // Throttle in reverse brakes, and at a standstill selects forward again.
    t.car->SetBrake(0.0f);
    t.car->SetThrottle(1.0f);
    t.Drive(3.0f);
    EXPECT_EQ(t.car->direction(), 1);
    EXPECT_GT(t.car->forwardSpeedKmh(), 5.0f);
}

TEST(VehicleModel, SteeringTurnsTheCarTowardsTheInput) {
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        Track t;
        t.car->SetThrottle(0.6f);
        t.Drive(2.0f);
        t.car->SetSteer(steer);
        t.Drive(1.5f);
        // Positive steering turns right, towards +x.
        EXPECT_GT(t.Forward().x * steer, 0.3f);
        EXPECT_GT(t.world.Position(t.body).x * steer, 1.0f);
        EXPECT_GT(t.world.AngularVelocity(t.body).y * steer, 0.2f);
        EXPECT_EQ(t.car->wheelsOnGround(), 4);
        EXPECT_GT(t.car->wheel(0).steer * steer, 0.0f);
    }
}

TEST(VehicleModel, TouchPedalsDriveUnlessUnderExternalControl) {
    Track t;
    TouchInput touch;
    touch.throttle = 1.0f;
    t.car->SetTouchInput(&touch);
    t.car->SetThrottle(0.0f);
    t.Drive(1.0f);
    EXPECT_LT(t.car->speedKmh(), 1.0f);
    t.car->SetExternalControl(false);
    t.Drive(1.0f);
    EXPECT_GT(t.car->speedKmh(), 10.0f);
    EXPECT_FLOAT_EQ(t.car->throttle(), 1.0f);
}

TEST(VehicleModel, SettingTheSpeedSetsTheBodysForwardVelocity) {
    Track t;
    t.car->SetSpeedKmh(60.0f);
    // No step has run yet, so the setter alone must change the reading; 60 km/h is about 16.67
    // m/s.
    EXPECT_FLOAT_EQ(t.car->speedKmh(), 60.0f);
    EXPECT_NEAR(t.world.Velocity(t.body).z * 3.6f, 60.0f, 0.01f);
    t.Drive(kStep);
    EXPECT_NEAR(t.car->speedKmh(), 60.0f, 1.5f);  // read back from the body
    t.car->SetSpeedKmh(0.0f);
    t.Drive(kStep);
    EXPECT_LT(t.car->speedKmh(), 1.0f);
}

TEST(VehicleModel, TheHookRunsAfterTheModelsForcesEachStepAndCanDampTheCar) {
    Track t;
    t.car->SetThrottle(1.0f);
    t.Drive(3.0f);
    t.car->SetThrottle(0.0f);
    int calls = 0;
    float seen_dt = 0.0f;
    // With dt = 0.02 each call scales the velocity by 1 - 0.04 = 0.96. The 100 steps of the 2 s
    // drive leave about 1.7 % of it, so 60 km/h falls to roughly 1. The min keeps the factor from
    // going negative on long steps.
    t.car->after_forces = [&](float dt) {
        ++calls;
        seen_dt = dt;
        // Stopping the car the way the game does: blend the velocity toward zero.
        const float k = 1.0f - std::min(1.0f, 2.0f * dt);
        t.world.SetVelocity(t.body, t.world.Velocity(t.body) * k);
    };
    t.Drive(2.0f);
    EXPECT_EQ(calls, 100);
    EXPECT_FLOAT_EQ(seen_dt, kStep);
    EXPECT_LT(t.car->speedKmh(), 2.0f);
}

TEST(VehicleModel, EngineStartsAtOnceOrAfterCranking) {
    Track t;
    std::vector<bool> starts;
    t.car->on_engine_start = [&](bool delayed) { starts.push_back(delayed); };
    t.car->StopEngine();
    t.car->SetThrottle(1.0f);
    t.Drive(1.0f);
    EXPECT_LT(t.car->speedKmh(), 1.0f);  // a dead engine does not drive
    EXPECT_EQ(t.car->engineSoundVolume(), 0.0f);
    EXPECT_EQ(t.car->idleSoundVolume(), 0.0f);

    t.car->StartEngineDelayed();
    EXPECT_EQ(t.car->engineState(), EngineState::Cranking);
    t.Drive(0.9f);
    EXPECT_EQ(t.car->engineState(), EngineState::Cranking);
    EXPECT_LT(t.car->speedKmh(), 1.0f);
    // Together with the 0.9 s above, cranking has to outlast 45 steps and be over by step 55.
    t.Drive(0.2f);
    EXPECT_TRUE(t.car->engineRunning());
    t.car->StartEngineDelayed();  // already running: nothing
    t.car->StopEngine();
    t.car->StartEngine();
    EXPECT_TRUE(t.car->engineRunning());
    // Three start calls were made but only two count: true for the cranked start, false for the
    // immediate one. The start in Track came before the hook was set.
    EXPECT_EQ(starts, (std::vector<bool>{true, false}));
}

TEST(VehicleModel, EngineSoundFollowsLoadAndRevs) {
    Track t;
    t.car->idle_volume = 0.2f;
    t.car->min_volume = 0.3f;
    t.car->max_volume = 0.9f;
    t.Drive(0.5f);
    EXPECT_NEAR(t.car->idleSoundVolume(), 0.2f, 1e-3f);
    EXPECT_NEAR(t.car->engineSoundVolume(), 0.3f, 1e-3f);
    EXPECT_NEAR(t.car->engineSoundPitch(), t.car->def().min_pitch, 1e-3f);
    // Full throttle crosses the two sounds over: idle fades from 0.2 to almost nothing while the
    // engine rises from 0.3 to 0.9.
    t.car->SetThrottle(1.0f);
    t.Drive(2.0f);
    EXPECT_LT(t.car->idleSoundVolume(), 0.02f);
    EXPECT_NEAR(t.car->engineSoundVolume(), 0.9f, 0.02f);
    EXPECT_GT(t.car->engineSoundPitch(), t.car->def().min_pitch + 0.3f);
    EXPECT_GT(t.car->rpm(), 3000.0f);
}

TEST(VehicleModel, GoesIdleWhenItsBodyIsDestroyed) {
    Track t;
    t.car->SetThrottle(1.0f);
    t.Drive(0.5f);
    t.world.DestroyBody(t.body);
    EXPECT_FALSE(t.car->IsValid());
    t.Drive(0.5f);  // neither the model nor the world touches the body any more
    EXPECT_EQ(t.car->wheelsOnGround(), 0);
    // The model is torn down with its body already gone, and the world must still step afterwards.
    t.car.reset();
    t.world.Step(kStep);
}

}  // namespace
}  // namespace engine
