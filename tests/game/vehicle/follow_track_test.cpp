/*
 * Puts cars on a straight track and checks how they steer, brake, stop, sound and probe the
 * ground. The fixture builds a temporary content folder and an engine with physics and audio, and
 * `Open` then fills the scene and lets it settle. Most tests set speed, gear and pedals by hand
 * and call one method of the follower, so a single step can be judged by itself; others hold the
 * throttle over many frames. The player's car, the game manager and the touch input are reached
 * through shared instances, so a test must open the scene before it uses the accessors.
 */
#include <gtest/gtest.h>

#include "game/flow/game_manager.h"
#include "game/vehicle/follow_track.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_system.h"
#include "platform/render/render_components.h"
#include "platform/ui/widgets.h"
#include "platform/vehicle/touch_input.h"
#include "platform/vehicle/vehicle_controller.h"
#include "tests/game/support/game_test_support.h"

namespace {

using carsmash::FollowTrack;
using carsmash::GameManager;

// A game scene on flat ground with the player's car on a straight track, a few frames in.
struct Drive : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the content folder must exist
    // before the engine's options name it, and both systems must outlive the engine they are added
    // to.
    engine::PhysicsSystem physics;
    engine::AudioSystem audio{std::make_unique<engine::audio::NullAudioDevice>()};
    gametest::TempContent content{84, 1, gametest::CarTemplate().dump()};
    engine::Engine e{Options(content)};

    // Runs while the members are still being initialised, hence static. The rival's template is
    // written here so that it is in the folder before the engine is built.
    static engine::EngineOptions Options(const gametest::TempContent& c) {
        c.Write("Rival", gametest::CarTemplate(true));
        engine::EngineOptions o;
        o.contentDir = c.dir();
        return o;
    }
    Drive() {
        engine::log::SetQuiet(true);
        // Component types must be known to the registry before `Open` instantiates JSON that names
        // them.
        gametest::RegisterTestComponents(e.registry());
        e.AddSystem(&physics);
        e.AddSystem(&audio);
        engine::Materials::Define("test_glass");
    }
    // The scene: ground, optionally a rival, then the controller (which spawns the player's car).
    void Open(bool withRival = false) {
        e.content().InstantiateJson(gametest::Ground(), e.activeScene(), nullptr);
        // `rival` stays null unless it is asked for, so only tests that call `Open(true)` may use
        // it.
        if (withRival) rival = e.Instantiate({"Rival"})->GetComponent<FollowTrack>();
        e.content().InstantiateJson(gametest::GameSceneSnippet(84, 1), e.activeScene(), nullptr);
        e.StepFrames(6);  // started, and the cars have their bodies
    }
    GameManager& gm() { return *GameManager::instance; }
    FollowTrack& car() { return *FollowTrack::instance; }
    engine::VehicleController& ctl() { return *car().carController; }
    engine::BrakeButton& brake() { return *gm().brakeButton; }
    FollowTrack* rival = nullptr;
};

TEST_F(Drive, ThePlayersCarTakesTheLevelsMarkersAndAddsItsOwnProjector) {
    Open();
    FollowTrack& f = car();
    EXPECT_EQ(f.gameObject().name(), "Car0");
    EXPECT_EQ(f.ForwardFollower.Get(), gm().ForwardFollower.Get());
    EXPECT_EQ(f.ReverseFollower.Get(), gm().ReverseFollower.Get());
    EXPECT_EQ(f.ForwardProjector.Get(), gm().ForwardProjector.Get());
    EXPECT_EQ(f.ReverseProjector.Get(), gm().ReverseProjector.Get());
    EXPECT_EQ(f.splineComputer.Get(), gm().splineComputer.Get());
    // The car's own projector sits on the car and follows the car's transform. The level's forward
    // and reverse projectors follow `ai_projector` instead, so they depend on where that one has
    // landed.
    ASSERT_TRUE(f.carProjector);
    EXPECT_EQ(f.carProjector.Get(), f.sp.Get());
    EXPECT_EQ(&f.carProjector->gameObject(), &f.gameObject());
    EXPECT_FALSE(f.carProjector->autoProject);
    EXPECT_EQ(f.carProjector->updateMode, int(engine::SplineProjector::UpdateMode::FixedUpdate));
    EXPECT_EQ(f.carProjector->projectTarget.Get(), &f.transform());
    EXPECT_EQ(f.ai_projector->projectTarget.Get(), &f.transform());
    EXPECT_EQ(f.ForwardProjector->projectTarget.Get(), &f.ai_projector->transform());
    EXPECT_EQ(f.ReverseProjector->projectTarget.Get(), &f.ai_projector->transform());
    for (engine::SplineProjector* p : {f.carProjector.Get(), f.ai_projector.Get(), f.ForwardProjector.Get(), f.ReverseProjector.Get()})
        EXPECT_EQ(p->spline.Get(), gm().splineComputer.Get());
    EXPECT_TRUE(f.CanFollowSplinePath);
    EXPECT_EQ(f.Health, 1.0f);
}

TEST_F(Drive, TheIconShowsOnlyOnABossLevel) {
    Open();
    e.StepSeconds(0.3);
    EXPECT_FALSE(car().playericon->activeSelf());
    gm().isBoss = true;
    // Called directly, so the change shows without stepping another frame.
    car().Icon();
    EXPECT_TRUE(car().playericon->activeSelf());
}

// One navigation step from a prepared state, by speed and pedals.
struct NavCase {
    const char* what;
    float speed;
    bool throttle;
    bool ai;
    bool steered;        // the controller's steering was written
    bool brakePressed;   // after the step
    bool stopCar;        // after the step (it starts set)
    float handbrake;
};

TEST_F(Drive, NavigationSteersAboveOneKmhWhileHeldAndBrakesWhenLetGo) {
    Open(true);
    // The limit is strict: 1.0 leaves the steering alone and 1.5 writes it. The rival rows show
    // that a rival also reads the player's throttle: letting go leaves its `StopCar` set, holding
    // clears it, and in neither case does it press the player's brake or pull the handbrake.
    const NavCase cases[] = {
        {"standing still", 0.0f, true, false, false, false, true, 0.0f},
        {"crawling at 1", 1.0f, true, false, false, false, true, 0.0f},
        {"moving, held", 1.5f, true, false, true, false, false, 0.0f},
        {"moving, let go", 5.0f, false, false, true, true, true, 1.0f},
        {"rival moving, let go", 5.0f, false, true, true, false, true, 0.0f},
        {"rival moving, player holds", 5.0f, true, true, true, false, false, 0.0f},
    };
    for (const NavCase& c : cases) {
        FollowTrack& f = c.ai ? *rival : car();
        engine::VehicleController& v = *f.carController;
        v.SetDirection(1);
        v.SetSpeed(c.speed);
        // A marker value: the look-ahead set below lies to the left, so steering written from it
        // cannot come out as 0.3.
        v.steerInput = 0.3f;
        // Starts set, so the rows that expect false prove the step cleared it. Likewise
        // `startSpeed` starts at 0 and must still be 0 in the two slowest rows.
        f.StopCar = true;
        f.startSpeed = 0.0f;
        f.carProjector->autoProject = true;
        f.target_dir = f.transform().TransformDirection({-0.6f, 0.0f, 5.0f});
        brake().Press();
        if (c.ai) brake().Release();  // a rival's step releases it in forward gear anyway
        auto& touch = engine::TouchInput::Shared();
        // The touch input is shared between cases. Without this the handbrake of 1 left by the
        // player's let-go row would carry over into the rival row, which expects 0.
        touch.Clear();
        touch.throttle = c.throttle ? 1.0f : 0.0f;
        f.Navigation1();
        EXPECT_EQ(v.steerInput != 0.3f, c.steered) << c.what;
        EXPECT_EQ(brake().pressed, c.brakePressed) << c.what;
        EXPECT_EQ(brake().input, c.brakePressed ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(f.StopCar, c.stopCar) << c.what;
        EXPECT_EQ(touch.handbrake, c.handbrake) << c.what;
        // Projection was switched on before the step, so finding it off shows that standing still
        // turns it off.
        if (c.speed == 0.0f) {
            EXPECT_FALSE(f.carProjector->autoProject) << c.what;
        }
        if (c.speed <= 1.0f) {
            EXPECT_EQ(f.startSpeed, 0.0f) << c.what;
        }
        EXPECT_FALSE(f.FollowPath) << c.what;
    }
}

TEST_F(Drive, ReversingPastTheStartOfTheTrackStopsTheCarDead) {
    Open();
    FollowTrack& f = car();
    // Twenty metres behind the start the nearest point is the start itself, so the projected
    // percent is 0.
    f.transform().SetPosition({0.0f, 0.0f, -20.0f});
    // Projects at once, since no frame is stepped between moving the car and reading the percent.
    f.ai_projector->RebuildImmediate();
    ASSERT_LE(f.ai_projector->percent(), 0.0);
    ctl().SetDirection(-1);
    ctl().SetSpeed(6.0f);
    f.StopCar = false;
    engine::TouchInput::Shared().brake = 1.0f;
    f.Navigation1();
    EXPECT_TRUE(f.StopCar);
    // Exactly zero after a single call: the speed is set outright, not braked down over time.
    EXPECT_EQ(ctl().speed(), 0.0f);
    EXPECT_TRUE(brake().pressed);
    EXPECT_EQ(brake().input, 1.0f);
    // The pedal's own brake value is taken back to 0 while the brake button holds the car at full
    // input.
    EXPECT_EQ(engine::TouchInput::Shared().brake, 0.0f);
    EXPECT_FALSE(f.carProjector->autoProject);
}

TEST_F(Drive, TheLookAheadsLateralOffsetInMetresIsTheSteeringSaturatingAtOne) {
    Open();
    FollowTrack& f = car();
    // The raw value is the sideways offset limited to -1..1, whatever the distance ahead: 0.4 m at
    // 6 m gives 0.4, and -3 m gives -1. The controller's steering then moves from its old value
    // towards the raw one by the factor, limited to 0..1: from 0 towards 0.8 by 0.5 gives 0.4.
    struct Case {
        glm::vec3 local;  // where the look-ahead point is, in the car's axes
        float factor;
        float startSteer;
        float raw, steer;  // mynavigatorInput and the controller's steering after
    } cases[] = {
        {{0.4f, 0.0f, 6.0f}, 1.0f, 0.0f, 0.4f, 0.4f},
        {{-3.0f, 0.0f, 6.0f}, 1.0f, 0.0f, -1.0f, -1.0f},
        {{0.8f, 0.0f, 6.0f}, 0.5f, 0.0f, 0.8f, 0.4f},   // blended halfway
        {{0.8f, 0.0f, 6.0f}, 7.0f, -0.5f, 0.8f, 0.8f},  // factors above 1 replace outright
        {{0.8f, 0.0f, 6.0f}, 0.0f, -0.5f, 0.8f, -0.5f}, // a factor of 0 leaves it
    };
    // With the car turned 30 degrees, reading the offset in world axes would give about 3.3 for
    // the first case and saturate at 1 instead of giving 0.4.
    f.transform().SetEulerAngles({0.0f, 30.0f, 0.0f});  // the car's own axes, not the world's
    for (const Case& c : cases) {
        ctl().steerInput = c.startSteer;
        f.target_dir = f.transform().TransformDirection(c.local);
        f.automove(c.factor);
        EXPECT_NEAR(f.mynavigatorInput, c.raw, 1e-5f);
        EXPECT_NEAR(f.steerInput, c.raw, 1e-5f);
        EXPECT_NEAR(ctl().steerInput, c.steer, 1e-5f);
        // The stored factor has a wider limit than the blend: 7 is kept as 2 although it blends
        // like 1.
        EXPECT_EQ(f.newSpeed, std::clamp(c.factor, 0.0f, 2.0f));
    }
}

TEST_F(Drive, AtSpeedTheCappedFactorAlternatesWithTheProduct) {
    Open(true);
    for (FollowTrack* f : {&car(), rival}) {
        engine::TouchInput::Shared().throttle = 1.0f;
        f->carController->SetDirection(1);
        // Above both caps, so the first step has something to cut.
        f->startSpeed = 30.0f;
        f->carController->SetSpeed(200.0f);
        f->Navigation1();
        // The first step writes the cap, which is lower for a rival. The second, at the same
        // speed, writes speed times sensitivity, 200 * 0.05 = 10 with the template's default. The
        // result therefore depends on the `startSpeed` the previous step left.
        EXPECT_EQ(f->startSpeed, f->IsAI ? 13.0f : 25.0f);
        f->carController->SetSpeed(200.0f);
        f->Navigation1();
        EXPECT_FLOAT_EQ(f->startSpeed, 200.0f * f->steerSensitivity);
    }
}

TEST_F(Drive, InNeutralTheLookAheadStaysAndSteeringUsesTheStaleDirection) {
    Open();
    FollowTrack& f = car();
    engine::TouchInput::Shared().throttle = 1.0f;
    ctl().SetDirection(0);
    ctl().SetSpeed(20.0f);
    // Set by hand, as neutral must not recompute it; its 0.25 m sideways is the steering expected
    // below.
    f.target_dir = f.transform().TransformDirection({0.25f, 0.0f, 8.0f});
    const glm::vec3 marker = gm().ForwardFollower->position();
    f.Update();
    EXPECT_EQ(gm().ForwardFollower->position(), marker);
    EXPECT_NEAR(f.mynavigatorInput, 0.25f, 1e-5f);
    // In neutral the result is the bare projected percent, with no look-ahead distance added.
    EXPECT_EQ(f.newResult, f.ai_projector->percent());
    // In forward gear the marker moves to the look-ahead point and the direction follows it.
    ctl().SetDirection(1);
    ctl().SetSpeed(20.0f);
    f.Update();
    EXPECT_NEAR(f.newResult, f.ai_projector->percent() + f.resultDistance, 1e-9);
    const glm::vec3 ahead = gm().splineComputer->EvaluatePosition(f.newResult);
    EXPECT_NEAR(glm::length(gm().ForwardFollower->position() - ahead), 0.0f, 1e-3f);
    // `target_dir` is the whole world-space vector from the car to the look-ahead point, not
    // scaled to unit length.
    EXPECT_NEAR(glm::length(f.target_dir - (ahead - f.transform().position())), 0.0f, 1e-3f);
}

TEST_F(Drive, TheEngineFallsSilentAtASpeedOfPointTwoOrLessWhileRunning) {
    Open();
    FollowTrack& f = car();
    ctl().StartEngine(true);
    ASSERT_TRUE(ctl().engineRunning());
    // The limit of 0.2 itself counts as silent and 0.21 does not. Silent and audible rows take
    // turns, so each row has to change what the last one left.
    struct Case {
        float speed, idle, min, max;
    } cases[] = {{0.2f, 0, 0, 0}, {0.21f, 0.009f, 0.015f, 0.065f}, {0.0f, 0, 0, 0}, {80.0f, 0.009f, 0.015f, 0.065f}};
    for (const Case& c : cases) {
        ctl().SetSpeed(c.speed);
        f.Update();
        EXPECT_EQ(ctl().idleEngineVolume, c.idle) << c.speed;
        EXPECT_EQ(ctl().minEngineVolume, c.min) << c.speed;
        EXPECT_EQ(ctl().maxEngineVolume, c.max) << c.speed;
    }
    ctl().KillEngine();
    // Marker volumes: with the engine off, even a standing car must leave them as they are.
    ctl().idleEngineVolume = ctl().minEngineVolume = ctl().maxEngineVolume = 0.5f;
    ctl().SetSpeed(0.0f);
    f.Update();
    EXPECT_EQ(ctl().idleEngineVolume, 0.5f);
    EXPECT_EQ(ctl().maxEngineVolume, 0.5f);
}

TEST_F(Drive, WhileThePlayersCarIsStoppedEveryCarIsDampedAfterItsOwnForces) {
    Open(true);
    for (FollowTrack* f : {&car(), rival}) {
        engine::Rigidbody& body = *f->carController->rigidbody();
        body.SetVelocity({0.0f, 0.0f, 10.0f});
        // The flag is set on the player's car even while the rival's callback is run, since the
        // rival's damping follows the player's flag and not its own.
        car().StopCar = false;
        f->carController->onAfterForces(0.02f);
        EXPECT_NEAR(body.velocity().z, 10.0f, 1e-4f) << f->IsAI;
        car().StopCar = true;
        f->carController->onAfterForces(0.02f);
        // The velocity loses twice the step length as a fraction: 10 * (1 - 2 * 0.02) = 9.6. A
        // step of 1 s would give a fraction of 2, which is limited to 1 and so stops the body
        // without reversing it.
        EXPECT_NEAR(body.velocity().z, 9.6f, 1e-4f) << f->IsAI;
        f->carController->onAfterForces(1.0f);  // the factor is clamped: a long step stops it
        EXPECT_NEAR(glm::length(body.velocity()), 0.0f, 1e-5f) << f->IsAI;
    }
}

TEST_F(Drive, ThePlayersCarComesToRestAfterLettingGo) {
    Open();
    gm().MoveAI();
    auto& touch = engine::TouchInput::Shared();
    for (int i = 0; i < 180; ++i) {
        touch.throttle = 1.0f;
        e.StepFrame();
    }
    // Makes sure the car was really moving, or coming to rest would prove nothing.
    ASSERT_GT(ctl().speed(), 30.0f);
    touch.throttle = 0.0f;
    e.StepSeconds(6.0);
    EXPECT_TRUE(car().StopCar);
    EXPECT_LT(ctl().speed(), 0.5f);
    EXPECT_NEAR(car().transform().position().x, 0.0f, 1.0f) << "stayed on its straight line";
}

// Found in play: a car let go of on a ramp came to rest between its follow-off and follow-on
// triggers, and holding the throttle never moved it again.
TEST_F(Drive, ACarStoppedWhileFollowingIsOffDrivesOnWhenHeldAgain) {
    Open();
    gm().MoveAI();
    auto& touch = engine::TouchInput::Shared();
    for (int i = 0; i < 120; ++i) {
        touch.throttle = 1.0f;
        e.StepFrame();
    }
    touch.throttle = 0.0f;
    e.StepSeconds(0.5);
    car().CanFollowSplinePath = false;  // a ramp's follow-off trigger, while it slows
    e.StepSeconds(6.0);
    // Stopped, with following off, is the state under test, so the test ends here if the car did
    // not get into it.
    ASSERT_TRUE(car().StopCar);
    ASSERT_LT(ctl().speed(), 0.5f);
    for (int i = 0; i < 120; ++i) {
        touch.Clear();  // as the pedals publish it, each frame afresh
        touch.throttle = 1.0f;
        e.StepFrame();
    }
    // Holding the throttle must clear the stop and release the brake even though following is
    // still off.
    EXPECT_FALSE(car().StopCar);
    EXPECT_FALSE(brake().pressed);
    EXPECT_GT(ctl().speed(), 10.0f);
}

TEST_F(Drive, BothStartsPlayTheLevelsEngineSoundAndTheDelayedOneCatchesAfterFiveHundredths) {
    Open();
    engine::AudioSource& sound = *gm().enginesound;
    // Counts are compared with this one because opening the scene may already have played the
    // sound.
    const int before = sound.playCount();
    ctl().StartEngine(false);
    EXPECT_EQ(sound.playCount(), before + 1);
    // The sound starts at once, but the engine runs only after the delay; the 0.1 s stepped next
    // is twice the 0.05 s of the title.
    EXPECT_FALSE(ctl().engineRunning());
    e.StepSeconds(0.1);
    EXPECT_TRUE(ctl().engineRunning());
    ctl().KillEngine();
    ctl().StartEngine(true);
    EXPECT_EQ(sound.playCount(), before + 2);
    EXPECT_TRUE(ctl().engineRunning());
}

TEST_F(Drive, TheCrackGoesOnTheGlassAndComesOffWhenTheFollowerIsSwitchedOff) {
    Open();
    // Materials are looked up by name and exist apart from the car, so a crack left on one would
    // outlast the car's switching off.
    engine::Material& glass = *engine::Materials::Get("test_glass");
    car().AddCrack();
    EXPECT_TRUE(glass.IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(glass.GetTexture("_MainTex"), "crack");
    car().Health = 0.3f;
    car().gameObject().SetActive(false);
    EXPECT_FALSE(glass.IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(glass.GetTexture("_MainTex"), "");
    // The bar is lowered by hand to match the health, so both resets to 1 can be seen when the car
    // is switched on again.
    gm().Healthbar->SetFillAmount(0.3f);
    car().gameObject().SetActive(true);
    EXPECT_EQ(car().Health, 1.0f);
    EXPECT_EQ(gm().Healthbar->fillAmount(), 1.0f);
    EXPECT_FALSE(car().brokenglass);
}

}  // namespace

namespace {

TEST_F(Drive, TheGroundProbeFindsTheRoadAndCountsTimeInTheAir) {
    Open();
    FollowTrack& f = car();
    e.StepSeconds(0.5);  // settled on the ground
    f.AlignCar();
    EXPECT_TRUE(FollowTrack::firstGrounded);
    EXPECT_TRUE(FollowTrack::OnGround);
    EXPECT_EQ(f.AirTime, 0.0f);
    // Lifted high above the road: no ground below, nothing overhead.
    f.transform().SetPosition({0.0f, 60.0f, 20.0f});
    e.StepFrames(3);
    f.AlignCar();
    // The two flags differ in delay: `firstGrounded` drops with the first probe that finds no
    // road, while `OnGround` holds until the time in the air passes half a second.
    EXPECT_FALSE(FollowTrack::firstGrounded);
    EXPECT_TRUE(FollowTrack::OnGround) << "not yet half a second in the air";
    // The probe is called after each frame so that `AirTime` keeps growing past that half second.
    for (int i = 0; i < 40; ++i) {
        e.StepFrame();
        f.AlignCar();
    }
    EXPECT_GT(f.AirTime, 0.5f);
    EXPECT_FALSE(FollowTrack::OnGround);
}

}  // namespace
