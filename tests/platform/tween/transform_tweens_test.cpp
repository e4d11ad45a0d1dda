/*
 * Plays transform tweens on a real Engine with TweenSystem registered as one of its systems, first
 * a Move that finishes and then a Scale whose object is destroyed before it can play.
 */
#include <gtest/gtest.h>

#include "platform/tween/transform_tweens.h"

namespace {

TEST(TransformTweens, MoveRunsOnTheEngineFrameAndADestroyedTargetEndsQuietly) {
    engine::Engine e({});
    engine::TweenSystem tweens;
    e.AddSystem(&tweens);
    auto& coin = e.CreateObject("Coin");
    bool done = false;
    engine::tween::Move(coin.transform(), {10, 0, 0}, 1.0f).SetEase(engine::Ease::Linear).OnComplete([&] { done = true; });
    e.StepSeconds(0.5);
    // At 10 units per second the tolerance of 0.2 allows for 0.02 s of frame rounding.
    EXPECT_NEAR(coin.transform().position().x, 5.0f, 0.2f);
    e.StepSeconds(0.55);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(coin.transform().position().x, 10.0f);

    auto& other = e.CreateObject("Other");
    bool called = false;
    engine::tween::Scale(other.transform(), 2.0f, 1.0f).OnComplete([&] { called = true; });
    e.Destroy(&other);
    e.StepSeconds(1.5);
    EXPECT_FALSE(called);
    EXPECT_EQ(tweens.runner().ActiveCount(), 0);
    // tweens is declared after e and so is destroyed first; the engine must let go of it before
    // that.
    e.RemoveSystem(&tweens);
}

}  // namespace
