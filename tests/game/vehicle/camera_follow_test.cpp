/*
 * Checks that a camera eases towards its target plus a fixed offset, and that the damping function
 * underneath behaves at its limits. The camera tests step a bare engine holding two objects, so
 * its position changes only through the follower's own frame update. They read back the position,
 * the carried velocity and the frame-rate setting. The last test calls the damping function
 * directly, with no engine.
 */
#include <gtest/gtest.h>

#include "game/vehicle/camera_follow.h"
#include "platform/core/engine.h"

namespace {

using carsmash::CameraFollow;
using carsmash::SmoothDamp;

struct CameraRig {
    engine::Engine e{{}};
    engine::GameObject& car = e.CreateObject("Car");
    engine::GameObject& cam = e.CreateObject("Camera");
    CameraFollow& follow = cam.AddComponent<CameraFollow>();
    // The target must be set before the first frame is stepped; the goal is then the car's
    // position plus `offset`.
    CameraRig() { follow.target = &car.transform(); }
};

TEST(CameraFollow, ConvergesOnTheTargetPlusOffsetWithoutOvershootAndComesToRest) {
    CameraRig rig;
    rig.car.transform().SetPosition({5, 0, 20});
    rig.cam.transform().SetPosition({-30, 12, -40});
    const glm::vec3 goal = glm::vec3(5, 0, 20) + rig.follow.offset;
    float last = glm::length(goal - rig.cam.transform().position());
    for (int i = 0; i < 240; ++i) {
        rig.e.StepFrame();
        const glm::vec3 p = rig.cam.transform().position();
        const float d = glm::length(goal - p);
        // The distance may not grow from one frame to the next; the small margin absorbs float
        // rounding.
        EXPECT_LE(d, last + 1e-5f) << "frame " << i;
        // Each axis approaches from its own side and never crosses.
        EXPECT_GE(p.x, -30.0f - 1e-4f);
        EXPECT_LE(p.x, goal.x + 1e-4f);
        EXPECT_LE(p.y, 12.0f + 1e-4f);
        EXPECT_GE(p.y, goal.y - 1e-4f);
        last = d;
    }
    EXPECT_LT(last, 1e-3f);
    EXPECT_LT(glm::length(rig.follow.velocity), 1e-2f);
    EXPECT_EQ(rig.follow.targetPosition, goal);
}

TEST(CameraFollow, AJumpOfTenUnitsIsMostlyClosedWithinTwoSmoothingTimes) {
    CameraRig rig;
    rig.e.StepFrames(120);  // settled behind the car at the origin
    rig.car.transform().SetPosition({0, 0, 10});
    const glm::vec3 goal = glm::vec3(0, 0, 10) + rig.follow.offset;
    rig.e.StepSeconds(0.5);
    // The settled camera starts 10 units short of the new goal, so a gap below 1 means over nine
    // tenths is closed.
    const float gap = goal.z - rig.cam.transform().position().z;
    EXPECT_GT(gap, 0.0f);
    EXPECT_LT(gap, 1.0f);  // more than 90 % of the gap closed
    for (int i = 0; i < 120; ++i) {
        rig.e.StepFrame();
        EXPECT_LE(rig.cam.transform().position().z, goal.z + 1e-5f);
    }
}

TEST(CameraFollow, KeepsItsOrientationAndAsksForSixtyFramesPerSecond) {
    CameraRig rig;
    rig.cam.transform().SetEulerAngles({15, 0, 0});
    const glm::quat before = rig.cam.transform().rotation();
    // Starts from 30 so that the 60 read below must have been written during the frames.
    rig.e.time().targetFrameRate = 30;
    rig.car.transform().SetPosition({3, 1, 50});
    rig.e.StepFrames(30);
    EXPECT_EQ(rig.e.time().targetFrameRate, 60);
    const glm::quat after = rig.cam.transform().rotation();
    // A quaternion and its negation are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(before, after)), 1.0f, 1e-6f);
}

TEST(SmoothDamp, StandsStillWithoutTimeAndLandsExactlyOnAnOvershootingStep) {
    glm::vec3 v(0.0f);
    EXPECT_EQ(SmoothDamp({1, 2, 3}, {9, 9, 9}, v, 0.25f, 0.0f), glm::vec3(1, 2, 3));
    // A large carried velocity would carry the step past the target: it stops on it instead.
    v = {0, 0, 500};
    // At 500 units a second one sixtieth of a second covers about 8.3 units, far past a target 1
    // unit away.
    const glm::vec3 out = SmoothDamp({0, 0, 0}, {0, 0, 1}, v, 0.25f, 1.0f / 60.0f);
    EXPECT_EQ(out, glm::vec3(0, 0, 1));
    EXPECT_EQ(v, glm::vec3(0.0f));
}

}  // namespace
