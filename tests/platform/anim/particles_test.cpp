/*
 * Exercises the particle system through JSON-built effects: emission counted frame by frame, the
 * particle limit, stopping and switching off, seeded repeatability, drawing, and presets. Most
 * tests step a fixture's engine at 60 frames a second and count live particles. The drawing test
 * skips stepping and asks the animation system to fill a frame description directly, so its
 * particles are still newborn.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/anim/anim_system.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using engine::GameObject;
using engine::anim::ParticleSystem;
using nlohmann::json;

struct ParticleFixture : ::testing::Test {
    engine::Engine engine{{}};
    engine::anim::AnimSystem anim;
    ParticleFixture() { engine::anim::SetupAnim(engine, anim); }
    // Takes the settings by value, so the type can be added without touching the caller's JSON.
    // The other fields stay at the component's defaults, or at those of a named preset.
    ParticleSystem* Build(json system) {
        system["type"] = "ParticleSystem";
        auto roots = engine.content().InstantiateJson({{"name", "Effect"}, {"components", {system}}}, engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        return roots.empty() ? nullptr : roots.front()->GetComponent<ParticleSystem>();
    }
};

TEST_F(ParticleFixture, BurstsEmitTheirCountAndParticlesExpireAfterTheirLifetime) {
    ParticleSystem* ps = Build({{"loop", false}, {"duration", 1}, {"rateOverTime", 0},
                                {"bursts", {{{"time", 0}, {"count", 25}}, {{"time", 0.51}, {"count", 5}}}},
                                {"startLifetime", {0.79, 0.79}}});
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->isPlaying());  // plays on awake
    // Frame by frame at 60 a second: the second burst falls in frame 31; each burst lives 48 frames.
    struct Check {
        int frame, count;
    };
    // Times sit between frame boundaries so that rounding cannot tip a count. 0.51 s is 30.6
    // frames, so the second burst comes in frame 31; 0.79 s is 47.4 frames, so a particle is seen
    // in 48 of them. The first burst therefore fills frames 1 to 48 and the second 31 to 78. Equal
    // lower and upper lifetimes leave no spread.
    const Check checks[] = {{1, 25}, {30, 25}, {31, 30}, {48, 30}, {49, 5}, {78, 5}, {79, 0}};
    int frame = 0;
    for (const Check& c : checks) {
        // Checks hold absolute frame numbers, so only the difference is stepped.
        engine.StepFrames(c.frame - frame);
        frame = c.frame;
        EXPECT_EQ(ps->particleCount(), c.count) << "frame " << c.frame;
    }
    EXPECT_FALSE(ps->isPlaying());
    // Being alive is more than playing: a stopped system with particles left still counts as
    // alive, as the next test shows. Here both have ended.
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleFixture, RateFillsThePoolUpToItsLimitAndStopLetsParticlesFinish) {
    ParticleSystem* ps = Build({{"rateOverTime", 30}, {"startLifetime", {10, 10}}, {"maxParticles", 100}});
    engine.StepFrames(60);
    EXPECT_NEAR(ps->particleCount(), 30, 1);
    const auto capacity = ps->particles().capacity();
    // Lowered while running. Another second at 30 a second would bring about 60 particles, but
    // emission stops at 40; with lifetimes of 10 s none of them expires during the test.
    ps->settings.maxParticles = 40;
    engine.StepFrames(60);
    EXPECT_EQ(ps->particleCount(), 40);
    EXPECT_EQ(ps->particles().capacity(), capacity);  // the pool never grew

    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    engine.StepFrames(30);
    EXPECT_EQ(ps->particleCount(), 40);  // no new ones, the old ones live on
    EXPECT_TRUE(ps->IsAlive());
    // Unlike Stop, switching the object off drops the particles at once, with no frame in between.
    ps->gameObject().SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->gameObject().SetActive(true);  // plays on awake again
    engine.StepFrame();
    EXPECT_TRUE(ps->isPlaying());
}

// The particles' positions after a second of a spraying effect.
std::vector<glm::vec3> Spray(int seed) {
    // Each call has an engine of its own, so two runs share no state and only the seed can make
    // them differ.
    engine::Engine engine{{}};
    engine::anim::AnimSystem anim;
    engine::anim::SetupAnim(engine, anim);
    auto roots = engine.content().InstantiateJson(
        {{"name", "Spray"},
         {"components", {{{"type", "ParticleSystem"}, {"preset", "sparks"}, {"loop", true}, {"rateOverTime", 40}, {"seed", seed}}}}},
        engine.activeScene(), nullptr);
    engine.StepFrames(60);
    // Positions are copied out because the engine and its particles end with this function.
    std::vector<glm::vec3> out;
    for (const auto& p : roots[0]->GetComponent<ParticleSystem>()->particles()) out.push_back(p.position);
    return out;
}

TEST(Particles, TheSameSeedRepeatsToTheBitAndAnotherSeedDiffers) {
    const auto a = Spray(42), b = Spray(42), c = Spray(43);
    // Two empty sprays would also compare equal, so there has to be something to compare.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(ParticleFixture, DrawsBillboardsInTheWorldAndRectsOverTheUi) {
    ParticleSystem* world = Build({{"playOnAwake", false}, {"shape", "point"}, {"startSpeed", {0, 0}},
                                   {"startSize", {0.5, 0.5}}, {"startColor", {1, 0.5, 0, 1}}, {"startColor2", {1, 0.5, 0, 1}},
                                   {"additive", true}});
    world->Emit(3);
    ParticleSystem* ui = Build({{"playOnAwake", false}, {"shape", "point"}, {"startSpeed", {0, 0}},
                                {"startSize", {0.5, 0.5}}, {"uiLayer", true}});
    ui->transform().SetPosition({540, 960, 0});  // the middle of the canvas
    ui->Emit(1);
    engine::render::FrameDesc frame;
    // The canvas is 1080 x 1920 units, its middle being (540, 960), and the output is half that
    // size. Positions and sizes therefore shrink by 0.5: the rect's centre lands on (270, 480).
    // The rect stores a corner, hence the half size added below.
    anim.Contribute(frame, {540, 960});
    ASSERT_EQ(frame.billboards.size(), 3u);
    EXPECT_TRUE(frame.billboards[0].additive);
    EXPECT_EQ(frame.billboards[0].color, glm::vec4(1, 0.5, 0, 1));  // newborn: no fade yet
    ASSERT_EQ(frame.ui.rects().size(), 1u);
    const auto& r = frame.ui.rects()[0];
    EXPECT_FLOAT_EQ(r.size.x, 25.0f);  // 0.5 m x 100 canvas units a metre x 0.5 px a unit
    EXPECT_FLOAT_EQ(r.position.x + r.size.x * 0.5f, 270.0f);
    EXPECT_FLOAT_EQ(r.position.y + r.size.y * 0.5f, 480.0f);
}

TEST_F(ParticleFixture, PresetsSetEverythingAndLaterFieldsAdjustThem) {
    for (const std::string& name : ParticleSystem::PresetNames()) {
        ParticleSystem* ps = Build({{"preset", name}});
        EXPECT_EQ(ps->preset, name);
        EXPECT_GT(ps->settings.maxParticles, 0) << name;
    }
    for (const char* needed : {"smoke_light", "smoke_heavy", "confetti", "dust", "upgrade", "sparks", "fire"})
        EXPECT_NE(std::find(ParticleSystem::PresetNames().begin(), ParticleSystem::PresetNames().end(), needed),
                  ParticleSystem::PresetNames().end());
    // nlohmann::json sorts object keys, so the order written here is lost and "maxParticles" comes
    // before "preset". The explicit 10 has to win all the same.
    ParticleSystem* confetti = Build({{"preset", "confetti"}, {"maxParticles", 10}});
    EXPECT_FALSE(confetti->settings.loop);
    EXPECT_FALSE(confetti->settings.palette.empty());
    EXPECT_EQ(confetti->settings.maxParticles, 10);
    engine.StepFrame();
    // A single frame fills the pool to the lowered limit and no further.
    EXPECT_EQ(confetti->particleCount(), 10);

    engine::log::SetQuiet(true);
    // An unknown preset is reported under the component's field, not passed over.
    engine.content().InstantiateJson({{"name", "Bad"}, {"components", {{{"type", "ParticleSystem"}, {"preset", "snow"}}}}},
                                     engine.activeScene(), nullptr);
    engine::log::SetQuiet(false);
    ASSERT_FALSE(engine.content().errors().empty());
    EXPECT_EQ(engine.content().errors().front().field, "ParticleSystem.preset");
}

}  // namespace
