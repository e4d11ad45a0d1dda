// The careful driver's look-ahead: a train on its crossing is foreseen where its clip will have
// it, and a let-go that lets it pass first is found; what no clip moves is not machinery.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/hazard_watch.h"
#include "platform/anim/anim_system.h"
#include "platform/core/engine.h"
#include "platform/physics/physics_components.h"

namespace {

using nlohmann::json;

// A crossing 50 m up the road (+z): a 12 m train runs across it from x = 30 to -30 over
// [start, start + 3] s of a 20 s loop, beside a still barrier post and a trigger.
json Crossing(float start) {
    auto key = [](float t, float x) { return json{{"t", t}, {"v", {x, 1.6, 0}}}; };
    return {{"name", "Crossing"},
            {"transform", {{"position", {0, 0, 50}}}},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {8, 3, 1}}, {"center", {0, 1.5, -3}}, {"isTrigger", true}},
              {{"type", "Animator"},
               {"clips",
                {{{"name", "cross"},
                  {"length", 20},
                  {"tracks",
                   {{{"path", "train"}, {"property", "localPosition"}, {"interpolation", "linear"},
                     {"keys", {key(0, 30), key(start, 30), key(start + 3, -30), key(20, -30)}}}}}}}}}}},
            {"children",
             {{{"name", "train"},
               {"transform", {{"position", {30, 1.6, 0}}, {"scale", {12, 3, 3}}}},
               {"components",
                {{{"type", "BoxCollider"}, {"size", {1, 1, 1}}}, {{"type", "Rigidbody"}, {"isKinematic", true}}}}},
              {{"name", "Post"},
               {"transform", {{"position", {5, 1, 0}}}},
               {"components",
                {{{"type", "BoxCollider"}, {"size", {0.4, 2, 0.4}}}, {{"type", "Rigidbody"}, {"isKinematic", true}}}}}}}};
}

struct Watch : ::testing::Test {
    engine::Engine engine{{}};
    engine::anim::AnimSystem anim;
    Watch() {
        engine::anim::SetupAnim(engine, anim);
        engine::RegisterPhysicsComponents(engine.registry());
    }
    carsmash::HazardWatch Scan(float start) {
        engine.content().InstantiateJson(Crossing(start), engine.activeScene(), nullptr);
        EXPECT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
        engine.StepFrame();
        carsmash::HazardWatch watch;
        watch.Scan(engine);
        return watch;
    }
    // The car at the origin heading up the road at 20 m/s (72 km/h).
    static carsmash::CarMotion Car(float z = 0.0f) {
        carsmash::CarMotion car;
        car.centre = {0, 0.8f, z};
        car.speed = 20.0f;
        return car;
    }
};

TEST_F(Watch, TheTrainIsMetWhenItCrossesAsTheCarArrivesAndALetGoLetsItPass) {
    // Held on, the car is over the rails about 2.2-2.5 s from now: a train setting off at 0.9 s
    // is on the road from 2.0 to 2.8 s.
    const carsmash::HazardWatch watch = Scan(0.9f);
    EXPECT_EQ(watch.count(), 1);  // the post stands still, the trigger is no body
    const carsmash::Meeting held = watch.Foresee(Car());
    ASSERT_TRUE(held.meets);
    EXPECT_GT(held.seconds, 1.5f);
    EXPECT_LT(held.seconds, 3.0f);
    EXPECT_GT(held.metres, 30.0f);
    EXPECT_LT(held.metres, 50.0f);
    // Braking for a while first, the car comes after the train has gone.
    bool found = false;
    for (float release = 0.1f; release <= 2.5f && !found; release += 0.1f)
        found = !watch.Foresee(Car(), release).meets;
    EXPECT_TRUE(found);
}

TEST_F(Watch, ATrainThatCrossesLaterOrACrossingBehindTheCarIsNotMet) {
    const carsmash::HazardWatch watch = Scan(8.0f);
    EXPECT_FALSE(watch.Foresee(Car()).meets);  // the car is over the rails long before 8 s
    // Braking to a stop 10 m short of the rails, it is still standing there when the train comes.
    EXPECT_FALSE(watch.Foresee(Car(25.0f), 2.5f, 12.0f).meets);
    EXPECT_FALSE(watch.Foresee(Car(80.0f), 0.0f, 12.0f).meets);  // past it: never met
}

// The report names what threw the car by the template the level placed it from.
TEST_F(Watch, AMeetingNamesTheKindOfMachineryItsObstacleWasPlacedFrom) {
    json piece = Crossing(0.9f);
    piece["name"] = "SignalHammer_4";
    engine.content().InstantiateJson({{"name", "Obstacles"}, {"children", {piece}}}, engine.activeScene(), nullptr);
    ASSERT_TRUE(engine.content().errors().empty()) << engine.content().errors().front().ToString();
    engine.StepFrame();
    carsmash::HazardWatch watch;
    watch.Scan(engine);
    const carsmash::Meeting held = watch.Foresee(Car());
    ASSERT_TRUE(held.meets);
    EXPECT_STREQ(held.kind, "hammer");
}

TEST(HazardWatch, TheHeldRunUpFollowsTheFirstCar) {
    float v = 0.0f;
    const float s = carsmash::HazardWatch::DistanceHeld(0.0f, 31.0f, 3.0f, &v);
    EXPECT_NEAR(v, 15.0f, 1.0f);  // a little under 60 km/h after 3 s
    EXPECT_NEAR(s, 22.5f, 2.0f);
    carsmash::HazardWatch::DistanceHeld(30.0f, 31.0f, 10.0f, &v);
    EXPECT_FLOAT_EQ(v, 31.0f);  // capped at the top speed
}

}  // namespace
