/*
 * Plays the start of a race with real physics and vehicles, and with audio that goes to a null
 * device. Open stores the level, then builds the ground and the game scene; after that the tests
 * step the engine's clock and watch the GameManager. MoveAI is the start control: it acts at once
 * on a normal level and runs a timed countdown on a boss level. The player's car is reached
 * through FollowTrack::instance, the rival through gm.AICar.
 */
#include <gtest/gtest.h>

#include "game/vehicle/boss_level.h"
#include "game/flow/game_manager.h"
#include "game/vehicle/camera_follow.h"
#include "game/vehicle/follow_track.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/null_audio_device.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/physics/physics_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "tests/game/support/game_test_support.h"

namespace {

using carsmash::BossLevel;
using carsmash::FollowTrack;
using carsmash::GameManager;
using nlohmann::json;

// Level entry 5 is a boss template with a rival car and its sound.
struct RaceStart : ::testing::Test {
    // The engine is given the addresses of both systems, so they are declared before it and
    // outlive it. The content also comes first, because Options writes into it before the engine
    // opens the folder.
    engine::PhysicsSystem physics;
    engine::AudioSystem audio{std::make_unique<engine::audio::NullAudioDevice>()};
    gametest::TempContent content{84, 1, gametest::CarTemplate().dump()};
    engine::Engine e{Options(content)};

    static engine::EngineOptions Options(const gametest::TempContent& c) {
        json rival = gametest::CarTemplate(true);
        rival["name"] = "Rival";
        rival["transform"] = {{"position", json::array({2.0, -2.55, -20.0})}};
        // Written before the engine exists, so this template is in place when level index 5 is
        // spawned. The paths for the rival and its sound start at the template's own name,
        // although the spawned level sits below Levels.
        c.Write("levels/L5", {{"name", "L5"},
                              {"components", json::array({{{"type", "SpawnProbe"}, {"entry", 5}},
                                                          {{"type", "BossLevel"}, {"AICar", "L5/Rival"}, {"trainsound", "L5/Sound"}}})},
                              {"children", json::array({rival, {{"name", "Sound"},
                                                                {"components", json::array({{{"type", "AudioSource"}, {"clip", "train"}, {"loop", true}}})}}})}});
        engine::EngineOptions o;
        o.contentDir = c.dir();
        return o;
    }
    RaceStart() {
        engine::log::SetQuiet(true);
        gametest::RegisterTestComponents(e.registry());
        e.AddSystem(&physics);
        e.AddSystem(&audio);
    }
    // The boss test puts the ground at -2.58, just 0.03 under the rival's start height of -2.55,
    // so that the car settles instead of dropping.
    GameManager& Open(int levelNo, float groundTop) {
        e.prefs().SetInt("LevelNo", levelNo);
        e.content().InstantiateJson(gametest::Ground(groundTop), e.activeScene(), nullptr);
        e.content().InstantiateJson(gametest::GameSceneSnippet(84, 1), e.activeScene(), nullptr);
        return *GameManager::instance;
    }
    engine::VehicleController& player() { return *FollowTrack::instance->carController; }
};

TEST_F(RaceStart, OnANormalLevelTheStartControlStartsTheEngineAtOnceAndOnlyOnce) {
    GameManager& gm = Open(0, 0.0f);
    // The player's car handed itself to the chase camera when it was made.
    ASSERT_TRUE(carsmash::ChaseCamera());
    EXPECT_EQ(carsmash::ChaseCamera()->target.Get(), &gm.vehicleObj->transform());
    e.StepFrames(6);
    // The sound may have been played before, so the test compares with this count and does not
    // expect a fixed number.
    const int sounds = gm.enginesound->playCount();
    gm.MoveAI();
    EXPECT_TRUE(player().engineRunning());
    EXPECT_TRUE(gm.controls->activeSelf());
    EXPECT_TRUE(gm.Once);
    EXPECT_EQ(gm.enginesound->playCount(), sounds + 1);
    gm.MoveAI();
    EXPECT_EQ(gm.enginesound->playCount(), sounds + 1);
    // Checked after every frame, so that even a countdown shown for a moment would be caught.
    for (int i = 0; i < 180; ++i) {
        e.StepFrame();
        ASSERT_FALSE(gm.Count->activeSelf()) << "no countdown on a normal level";
    }
    EXPECT_FALSE(gm.isBoss);
}

TEST_F(RaceStart, ABossLevelLaysOutTheRaceAndRunsTheCountdownOnTime) {
    GameManager& gm = Open(5, -2.58f);
    // While the level is spawned: boss intro up, shop button down.
    EXPECT_TRUE(gm.BossPanel->activeSelf());
    EXPECT_FALSE(gm.Shopbutton->activeSelf());
    e.StepFrame();  // the set-up, before the first frame's updates
    EXPECT_EQ(gm.splineComputer->transform().position(), BossLevel::kSplinePosition);
    EXPECT_TRUE(gm.isBoss);
    EXPECT_EQ(carsmash::ChaseCamera()->offset, BossLevel::kCameraOffset);
    EXPECT_EQ(carsmash::ChaseCamera()->target.Get(), &gm.vehicleObj->transform()) << "the player's car, not the rival";
    ASSERT_TRUE(gm.AICar);
    EXPECT_EQ(gm.AICar->name(), "Rival");
    EXPECT_EQ(gm.trainsound->gameObject().Path(), "Levels/L5/Sound");
    // The spline is compared exactly, but the car is a physics body that may already have moved a
    // little in the first frame, hence the tolerance.
    EXPECT_NEAR(glm::length(gm.vehicleObj->transform().position() - BossLevel::kCarPosition), 0.0f, 0.05f);
    FollowTrack* rival = gm.AICar->GetComponent<FollowTrack>();
    ASSERT_TRUE(rival);
    EXPECT_NE(rival, FollowTrack::instance.Get()) << "the player's car was spawned last";

    // The rival's sound falls silent 0.2 s after the set-up.
    gm.trainsound->Play();
    e.StepSeconds(0.15);
    EXPECT_TRUE(gm.trainsound->isPlaying());
    e.StepSeconds(0.1);
    EXPECT_FALSE(gm.trainsound->isPlaying());

    gm.StartBossRace();
    EXPECT_FALSE(gm.BossPanel->activeSelf());
    EXPECT_TRUE(gm.Shopbutton->activeSelf());

    // The countdown: shown at once, controls and engine at 1.6 s, hidden with the rival's sound
    // at 1.7 s, the rival released at 1.95 s.
    const double t0 = e.time().time;
    gm.MoveAI();
    // The marks sit closely before and after each event: 1.55 and 1.62 around 1.6, 1.67 and 1.72
    // around 1.7, 1.93 and 1.97 around 1.95. The stepping loop can overshoot by up to a frame, so
    // a mark that moves closer than that to the next event would fail.
    struct Mark {
        double at;
        bool count, controls, sound, startAI;
    } marks[] = {{0.02, true, false, false, false},  {1.55, true, false, false, false}, {1.62, true, true, false, false},
                 {1.67, true, true, false, false},   {1.72, false, true, true, false},  {1.93, false, true, true, false},
                 {1.97, false, true, true, true}};
    for (const Mark& m : marks) {
        while (e.time().time - t0 < m.at) e.StepFrame();
        EXPECT_EQ(gm.Count->activeSelf(), m.count) << m.at;
        EXPECT_EQ(gm.controls->activeSelf(), m.controls) << m.at;
        EXPECT_EQ(gm.trainsound->isPlaying(), m.sound) << m.at;
        EXPECT_EQ(gm.StartAI, m.startAI) << m.at;
        EXPECT_EQ(rival->carController->throttleInput, m.startAI ? 1.0f : 0.0f) << m.at;
        // Just after 1.6 s the engine may still be cranking, so either state counts here; that it
        // really runs is checked after the last mark.
        if (m.at > 1.6 && m.at < 1.65) {
            EXPECT_TRUE(player().engineStarting() || player().engineRunning()) << m.at;
        }
    }
    EXPECT_TRUE(player().engineRunning());
    gm.MoveAI();  // a second tap changes nothing
    e.StepSeconds(2.0);
    EXPECT_FALSE(gm.Count->activeSelf());

    // The chase camera settles 3.4 left, 3.65 above and 11 behind the car, in world axes.
    engine::Transform& cam = gm.chaseCamera->transform();
    const glm::vec3 want = gm.vehicleObj->transform().position() + BossLevel::kCameraOffset;
    EXPECT_NEAR(glm::length(cam.position() - want), 0.0f, 0.1f);
}

TEST_F(RaceStart, TheRivalStandsWithoutThrottleOrSteeringUntilReleased) {
    GameManager& gm = Open(5, -2.58f);
    e.StepFrames(3);
    FollowTrack* rival = gm.AICar->GetComponent<FollowTrack>();
    ASSERT_TRUE(rival);
    EXPECT_TRUE(rival->carController->externalController);
    // Starts from a known zero, so any steering found a second later was written by the rival's
    // own driving code.
    rival->carController->steerInput = 0.0f;
    e.StepSeconds(1.0);
    EXPECT_EQ(rival->carController->throttleInput, 0.0f);
    EXPECT_EQ(rival->carController->steerInput, 0.0f);
    // A limit and not zero, since a car resting on simulated physics can still move slightly.
    EXPECT_LT(rival->carController->speed(), 1.0f);
    // Releases the rival directly, without MoveAI and its countdown. The throttle follows in the
    // next frame's update, so a step is needed before the check.
    gm.AIMove1();
    e.StepFrame();
    EXPECT_EQ(rival->carController->throttleInput, 1.0f);
}

}  // namespace
