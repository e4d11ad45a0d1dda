/*
 * Checks single tweens by advancing a TweenRunner with chosen frame lengths. MoveX animates the
 * fixture's x through a getter and a setter, and Probe adds callbacks that log into events, so a
 * test can compare the value reached as well as the exact order of callbacks. From there the tests
 * go through timing, delays, loops, killing and completing, guards, target keys, and handles that
 * outlive their tween or runner, and end with vectors and rotations. Frame lengths and durations
 * are mostly simple fractions, which lets the expected values be worked out by hand.
 */
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Tween;
using engine::UpdateMode;

class TweenTest : public ::testing::Test {
protected:
    engine::TweenRunner runner;
    float x = 0.0f;
    // Counts setter calls, so a test can tell an untouched target from one that was written with
    // its old value.
    int writes = 0;
    std::vector<std::string> events;

    // Sets no ease: unless the test adds one, the runner's default applies.
    Tween MoveX(float end, float duration) {
        return runner.To([this] { return x; }, [this](float v) { x = v; ++writes; }, end, duration);
    }
    // A tween that writes down its callbacks, prefixed with its name.
    Tween Probe(const std::string& name, float end, float duration) {
        return MoveX(end, duration)
            .OnStart([this, name] { events.push_back(name + ".start"); })
            .OnStepComplete([this, name] { events.push_back(name + ".step"); })
            .OnComplete([this, name] { events.push_back(name + ".complete"); })
            .OnKill([this, name] { events.push_back(name + ".kill"); });
    }
    // Scaled and unscaled time advance alike here; a test that needs them apart calls Update
    // itself.
    void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) runner.Update(dt, dt);
    }
};

// Frame lengths that land on the end, fall short of it by rounding, or overshoot it.
struct EndCase {
    float dt;
    int frames;  // the frame on which a 1 s tween must complete
};

TEST_F(TweenTest, ReachesTheEndValueExactlyOnTheFrameItsTimeRunsOut) {
    // Three frames of 0.3 reach only 0.9, so the fourth completes. 0.1, 1/60 and 1/30 have no
    // exact float form: their sums may land a hair beside 1 and must still finish on frame 10, 60
    // and 30, neither one early nor one late.
    const EndCase cases[] = {{0.1f, 10}, {1.0f / 60.0f, 60}, {1.0f / 30.0f, 30}, {0.25f, 4}, {0.3f, 4},
                             {0.7f, 2}, {5.0f, 1}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE("dt=" + std::to_string(c.dt));
        x = 0.1f;
        int completions = 0;
        Tween t = MoveX(0.3f, 1.0f).SetEase(Ease::InOutSine).OnComplete([&] { ++completions; });
        // For the 5 s case this is zero frames, so the checks below then see a tween that has not
        // stepped yet.
        Step(c.dt, c.frames - 1);
        EXPECT_NE(x, 0.3f);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(t.IsPlaying());
        Step(c.dt);
        EXPECT_EQ(x, 0.3f);  // the end value itself, not start + change
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(t.IsActive());
        Step(c.dt, 3);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TweenTest, ValueFollowsTheEaseOnTheWay) {
    MoveX(10.0f, 2.0f).SetEase(Ease::InQuad);
    Step(0.5f);
    // 0.5 s of 2 s is t = 0.25, and InQuad squares it to 0.0625.
    EXPECT_FLOAT_EQ(x, 10.0f * 0.0625f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(x, 2.5f);
    MoveX(0.0f, 1.0f).SetEase([](float t) { return t * 0.5f; });  // a custom curve may end short of 1
    Step(1.0f);  // the first tween ended this frame too, then the second took its first step
    // The second tween reads 10, the value the first has just left, as its start. Its curve ends
    // at 0.5, so x ends at 10 + 0.5 * (0 - 10) = 5; the end value is not forced on a curve that
    // stops short.
    EXPECT_FLOAT_EQ(x, 5.0f);
}

TEST_F(TweenTest, DefaultEaseIsTheRunnersAndCanBeChanged) {
    MoveX(1.0f, 1.0f);
    Step(0.5f);
    // 1 - 0.5^2 = 0.75, where a linear tween would give 0.5.
    EXPECT_FLOAT_EQ(x, 0.75f);  // OutQuad
    runner.Clear();
    runner.Defaults().ease = Ease::Linear;
    x = 0.0f;
    MoveX(1.0f, 1.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST_F(TweenTest, DelayLeavesTheTargetAloneAndTheStartValueIsReadWhenItEnds) {
    Tween t = Probe("t", 10.0f, 1.0f).SetDelay(0.5f).SetEase(Ease::Linear);
    Step(0.3f);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(t.IsStarted());
    // Waiting out the delay counts as playing, although the tween has not started.
    EXPECT_TRUE(t.IsPlaying());
    x = 6.0f;  // something else moves the value during the delay
    Step(0.2f);  // the delay ends exactly here: the tween starts at its first instant
    EXPECT_EQ(events, std::vector<std::string>{"t.start"});
    EXPECT_FLOAT_EQ(x, 6.0f);
    Step(0.5f);
    // From the 6 read when the delay ended, halfway to 10: 6 + 0.5 * 4 = 8.
    EXPECT_FLOAT_EQ(x, 8.0f);
    // Elapsed leaves out the delay: 1 s has been stepped, half of it waiting.
    EXPECT_FLOAT_EQ(t.Elapsed(), 0.5f);
    EXPECT_FLOAT_EQ(t.Delay(), 0.5f);
}

TEST_F(TweenTest, DelayOvershootCountsTowardsTheTween) {
    MoveX(10.0f, 1.0f).SetDelay(0.25f).SetEase(Ease::Linear);
    // The frame covers the 0.25 s delay and hands the other 0.5 s to the tween. If that rest were
    // dropped, x would still be 0.
    Step(0.75f);
    EXPECT_FLOAT_EQ(x, 5.0f);
}

TEST_F(TweenTest, RelativeEndIsAnOffsetFromTheStartAtStart) {
    x = 2.0f;
    MoveX(3.0f, 1.0f).SetRelative().SetDelay(0.5f).SetEase(Ease::Linear);
    x = 4.0f;  // read at start, not at creation
    Step(1.0f);
    // The start read after the delay is 4, so the end is 4 + 3 = 7 and halfway is 5.5. Read at
    // creation, the start would be 2 and halfway 3.5.
    EXPECT_FLOAT_EQ(x, 5.5f);
    Step(0.5f);
    EXPECT_EQ(x, 7.0f);
}

TEST_F(TweenTest, FromJumpsToTheGivenValueNowAndReturnsToTheCurrentOne) {
    x = 5.0f;
    MoveX(1.0f, 1.0f).From().SetEase(Ease::Linear).SetDelay(1.0f);
    EXPECT_EQ(x, 1.0f);  // at once, before the delay
    Step(1.5f);
    // From swaps the ends, so x runs from 1 back to 5: after the 1 s delay, half the way is 1 +
    // 0.5 * 4 = 3.
    EXPECT_FLOAT_EQ(x, 3.0f);
    Step(0.5f);
    EXPECT_EQ(x, 5.0f);

    x = 5.0f;
    MoveX(2.0f, 1.0f).From(true);  // relative: from current + 2
    EXPECT_EQ(x, 7.0f);
    Step(1.0f);
    EXPECT_EQ(x, 5.0f);
}

TEST_F(TweenTest, StartAndEndValuesCanBeGiven) {
    x = 100.0f;
    Tween t = MoveX(10.0f, 1.0f).SetEase(Ease::Linear).SetStartValue(2.0f);
    EXPECT_EQ(x, 100.0f);  // no jump before it starts
    Step(0.5f);
    // Halfway from the given 2 to 10 is 6; the 100 that x held is not used.
    EXPECT_FLOAT_EQ(x, 6.0f);
    t.SetEndValue(4.0f);  // while playing: continues from the same start
    Step(0.25f);
    // Three quarters of the way from 2 to the new end 4 is 3.5, so x drops back from 6 rather than
    // going on from there.
    EXPECT_FLOAT_EQ(x, 3.5f);
    t.SetEndValue(glm::vec3(1.0f));  // wrong kind: ignored
    Step(0.25f);
    EXPECT_EQ(x, 4.0f);
}

struct LoopCase {
    const char* name;
    LoopType type;
    // Number of passes in total; -1 repeats without end.
    int loops;
    // Seconds of play after which x is compared with expected.
    float at;
    float expected;
};

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
    // Each pass covers 10 units in 1 s. Yoyo at 1.25 s is a quarter into the return, 10 - 2.5 =
    // 7.5. Incremental at 1.5 s is 10 from the first pass plus 5. The endless yoyo at 10.25 s has
    // ten passes behind it, so the eleventh runs forward again and reads 2.5.
    const LoopCase cases[] = {
        {"restart mid second pass", LoopType::Restart, 3, 1.25f, 2.5f},
        {"restart end", LoopType::Restart, 3, 3.0f, 10.0f},
        {"yoyo on the way back", LoopType::Yoyo, 2, 1.25f, 7.5f},
        {"yoyo ends at the start", LoopType::Yoyo, 2, 2.0f, 0.0f},
        {"yoyo odd count ends at the end", LoopType::Yoyo, 3, 3.0f, 10.0f},
        {"incremental continues", LoopType::Incremental, 3, 1.5f, 15.0f},
        {"incremental end", LoopType::Incremental, 3, 3.0f, 30.0f},
        {"endless yoyo", LoopType::Yoyo, -1, 10.25f, 2.5f},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        runner.Clear();
        x = 0.0f;
        MoveX(10.0f, 1.0f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        // Rounded rather than cut off, since a quotient such as 1.25f / 0.05f may fall just below
        // 25 and lose a frame.
        const int frames = static_cast<int>(std::lround(c.at / 0.05f));
        Step(0.05f, frames);
        EXPECT_NEAR(x, c.expected, 1e-4f);
    }
}

TEST_F(TweenTest, YoyoEasesBackTheSameWay) {
    MoveX(10.0f, 1.0f).SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);
    Step(0.25f);
    const float forward = x;
    Step(1.5f);  // 0.25 s before the end of the return pass
    // The return pass plays the curve backwards in time: both moments give 10 * 0.25^2 = 0.625. A
    // return eased afresh would be at 10 - 10 * 0.75^2 = 4.375.
    EXPECT_FLOAT_EQ(x, forward);
}

TEST_F(TweenTest, OneLongStepRunsEveryPassInOrder) {
    Probe("t", 10.0f, 1.0f).SetLoops(3, LoopType::Yoyo);
    // Longer than all three passes together. Each pass still reports its own step, while start and
    // complete come once; x stops at 10 because an odd number of yoyo passes ends at the far side.
    Step(10.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.step", "t.step", "t.step", "t.complete", "t.kill"}));
    EXPECT_EQ(x, 10.0f);
}

TEST_F(TweenTest, CompleteOnAnEndlessTweenEndsItsCurrentPass) {
    Tween t = Probe("t", 10.0f, 1.0f).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::Linear);
    Step(1.5f);
    EXPECT_EQ(t.CompletedLoops(), 1);
    // Duration covers all passes, so without a last one it is infinite.
    EXPECT_TRUE(std::isinf(t.Duration()));
    // With no final pass to jump to, Complete finishes the one under way. That is the return pass,
    // which explains the second step event and x at 0.
    t.Complete();
    EXPECT_EQ(x, 0.0f);  // the return pass ended
    EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.step", "t.step", "t.complete", "t.kill"}));
}

TEST_F(TweenTest, ScaledTweensFreezeAtTimeScaleZeroUnscaledOnesGoOn) {
    float y = 0.0f;
    MoveX(1.0f, 1.0f).SetEase(Ease::Linear);
    runner.To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetUpdateMode(UpdateMode::Unscaled);
    runner.Update(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(x, 0.25f);
    // The first argument is scaled time, the second unscaled: x gets nothing, while y gains 10 *
    // 0.05 = 0.5 on top of its 0.25.
    for (int i = 0; i < 10; ++i) runner.Update(0.0f, 0.05f);  // game paused
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    runner.Update(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_EQ(y, 1.0f);
}

TEST_F(TweenTest, OwnTimeScaleMultipliesTheStep) {
    MoveX(1.0f, 1.0f).SetEase(Ease::Linear).SetTimeScale(2.0f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST_F(TweenTest, SpeedBasedDurationComesFromTheDistanceAtStart) {
    x = 2.0f;
    // With SetSpeedBased the second argument is units per second, not seconds: the distance 12 - 2
    // = 10 at speed 5 takes 2 s.
    Tween t = MoveX(12.0f, 5.0f).SetSpeedBased().SetEase(Ease::Linear);
    // The distance depends on the start value, which is read when the tween starts, so Duration is
    // checked after a step.
    Step(1.0f);
    EXPECT_FLOAT_EQ(t.Duration(), 2.0f);
    EXPECT_FLOAT_EQ(x, 7.0f);
    Step(1.0f);
    EXPECT_EQ(x, 12.0f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, KillInsideOwnOnCompleteRunsOnKillOnce) {
    Tween t = Probe("t", 1.0f, 0.5f);
    // Takes the place of Probe's complete callback. The second Kill asks for completion while
    // completion is already running; it must neither call OnComplete again nor repeat OnKill.
    t.OnComplete([&] {
        events.push_back("t.complete");
        t.Kill();
        t.Kill(true);
    });
    Step(0.5f);
    EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.step", "t.complete", "t.kill"}));
    EXPECT_FALSE(t.IsActive());
    Step(0.5f);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(TweenTest, KillFromCallbacksStopsTheTweenWhereItIs) {
    Tween other = Probe("other", 5.0f, 1.0f);
    Tween t = MoveX(1.0f, 1.0f).SetEase(Ease::Linear);
    t.OnUpdate([&] {
        if (x >= 0.5f) t.Kill();
    }).OnComplete([&] { events.push_back("t.complete"); });
    other.Kill();  // killed before it ever played: OnKill, never OnStart
    // Runs for 2 s, twice the tween's length, to show that x stays where the kill left it and
    // OnComplete is not called.
    for (int i = 0; i < 20; ++i) Step(0.1f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_EQ(events, std::vector<std::string>{"other.kill"});
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEndFirst) {
    Tween t = Probe("t", 4.0f, 1.0f).SetDelay(2.0f);
    Step(0.5f);
    // The tween is still in its delay and has not started. Completing it now still runs the
    // callbacks in their usual order, start first, before the kill.
    t.Kill(true);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.step", "t.complete", "t.kill"}));
}

TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
    Tween t = MoveX(1.0f, 1.0f).SetEase(Ease::Linear);
    Step(0.25f);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_TRUE(t.IsActive());
    Step(1.0f);
    EXPECT_FLOAT_EQ(x, 0.25f);
    t.Play();
    Step(0.25f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    // The paused second is not counted: 0.25 before it and 0.25 after it.
    EXPECT_FLOAT_EQ(t.Elapsed(), 0.5f);
}

TEST_F(TweenTest, KeptTweenCanBeRewoundAndRestarted) {
    x = 1.0f;
    // Without auto-kill the finished tween keeps its slot and its handle stays active, until the
    // explicit Kill at the end.
    Tween t = Probe("t", 3.0f, 1.0f).SetAutoKill(false).SetEase(Ease::Linear);
    Step(1.0f);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.IsActive());
    EXPECT_FALSE(t.IsPlaying());
    t.Rewind();
    EXPECT_EQ(x, 1.0f);
    Step(1.0f);
    EXPECT_EQ(x, 1.0f);  // rewound tweens wait paused
    // Restart goes back to the beginning and also lifts the pause that Rewind left.
    t.Restart();
    Step(0.5f);
    EXPECT_FLOAT_EQ(x, 2.0f);  // the start value is kept, not read again
    Step(0.5f);
    // start appears once, since rewinding and restarting do not count as a new start; step and
    // complete come again with the second run.
    EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.step", "t.complete", "t.step", "t.complete"}));
    t.Kill();
    EXPECT_EQ(events.back(), "t.kill");
}

TEST_F(TweenTest, TweenCreatedDuringUpdateTakesItsFirstStepNextUpdate) {
    float y = 0.0f;
    Tween second;
    MoveX(1.0f, 0.5f).OnComplete([&] {
        second = runner.To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    });
    // The frame that completes the first tween gives no time to the one created inside it. second
    // gets its first 0.5 s from the next call, so y is then 0.5 and not 1.
    Step(0.5f);
    EXPECT_TRUE(second.IsActive());
    EXPECT_FALSE(second.IsStarted());
    EXPECT_EQ(y, 0.0f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST_F(TweenTest, TweensWithDeadTargetsEndQuietly) {
    struct Case {
        const char* name;
        float dieAt;  // seconds into the run; the tween has a 0.5 s delay and lasts 1 s
    };
    // 0.25 s falls within the delay, before the start value is read; 1.0 s is halfway through the
    // tween.
    for (const Case c : {Case{"during the delay", 0.25f}, Case{"while playing", 1.0f}}) {
        SCOPED_TRACE(c.name);
        runner.Clear();
        events.clear();
        auto alive = std::make_shared<bool>(true);
        int reads = 0;
        float value = 0.0f;
        int valueWrites = 0;
        engine::Tween t = runner.To([&] { ++reads; return value; }, [&](float v) { value = v; ++valueWrites; }, 1.0f, 1.0f)
                              .SetDelay(0.5f)
                              .SetGuard([alive] { return *alive; })
                              .OnComplete([&] { events.push_back("complete"); })
                              .OnStepComplete([&] { events.push_back("step"); })
                              .OnKill([&] { events.push_back("kill"); });
        float time = 0.0f;
        // The small margin keeps rounding in the summed time from adding one frame too many.
        while (time < c.dieAt - 1e-4f) {
            Step(0.05f);
            time += 0.05f;
        }
        *alive = false;
        const int readsBefore = reads, writesBefore = valueWrites;
        // 2 s is more than either case has left, so an unguarded tween would have completed by
        // now.
        Step(0.05f, 40);
        // The getter must stay uncalled as well as the setter, because it too would reach into an
        // object that is gone. The guard therefore has to be asked before either.
        EXPECT_EQ(reads, readsBefore);
        EXPECT_EQ(valueWrites, writesBefore);
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(t.IsActive());
        t.Kill(true);  // a call through the handle afterwards does nothing either
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(TweenTest, WeakTokenGuardsTheTarget) {
    auto target = std::make_shared<float>(0.0f);
    // The lambdas capture this weak pointer. Capturing target instead would keep the float alive,
    // and the guard would never expire.
    std::weak_ptr<float> weak = target;
    bool completed = false;
    Tween t = runner.To([weak] { return *weak.lock(); }, [weak](float v) { *weak.lock() = v; }, 1.0f, 1.0f)
                  .SetGuard(std::weak_ptr<const void>(target))
                  .OnComplete([&] { completed = true; });
    Step(0.5f);
    target.reset();  // destroyed mid-way: touching it now would crash
    Step(1.0f);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, KillTargetKillsEveryTweenOfThatTarget) {
    int a = 0;  // stand-ins for two objects: their addresses are the keys
    int b = 0;
    float y = 0.0f;
    Probe("a1", 1.0f, 1.0f).SetTarget(&a);
    runner.To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetTarget(&a).OnKill([&] { events.push_back("a2.kill"); });
    Tween byB = runner.To([&] { return 0.0f; }, [](float) {}, 1.0f, 1.0f).SetTarget(&b);
    Step(0.25f);
    EXPECT_TRUE(runner.IsTweening(&a));
    // The result is the number of tweens killed, here both that carry the key of a. The one on b
    // is left playing.
    EXPECT_EQ(runner.KillTarget(&a), 2);
    EXPECT_FALSE(runner.IsTweening(&a));
    EXPECT_EQ(events, (std::vector<std::string>{"a1.start", "a1.kill", "a2.kill"}));
    EXPECT_TRUE(byB.IsPlaying());
    // Nothing is left under this key, and a key no tween ever had gives 0 in the same way.
    EXPECT_EQ(runner.KillTarget(&a), 0);
    EXPECT_EQ(runner.KillTarget(std::uint64_t{42}), 0);
    EXPECT_EQ(runner.ActiveCount(), 1);
}

TEST_F(TweenTest, CompleteTargetAndPauseTarget) {
    // A key can be a plain number as well as an object's address.
    const engine::TargetKey key(std::uint64_t{7});
    Tween t = MoveX(3.0f, 1.0f).SetTarget(key);
    EXPECT_EQ(runner.PauseTarget(key), 1);
    Step(0.5f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(runner.PlayTarget(key), 1);
    // Jumps to the end value and, with auto-kill on by default, ends the tween too.
    EXPECT_EQ(runner.CompleteTarget(key), 1);
    EXPECT_EQ(x, 3.0f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, StaleHandleDoesNotReachTheTweenReusingItsSlot) {
    Tween first = MoveX(1.0f, 0.1f);
    Step(0.1f);  // completes and is recycled
    EXPECT_FALSE(first.IsActive());
    float y = 0.0f;
    Tween second = runner.To([&] { return y; }, [&](float v) { y = v; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    // If the handle were just a slot number, these calls would kill, pause or delay second, and y
    // would not reach 0.5 below.
    first.Kill();
    first.Pause();
    first.SetDelay(5.0f).SetLoops(3);
    EXPECT_FALSE(first == second);
    Step(0.5f);
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FLOAT_EQ(y, 0.5f);
}

TEST(TweenRunnerLifetime, HandlesOutliveTheirRunnerHarmlessly) {
    Tween t;
    {
        engine::TweenRunner runner;
        t = runner.To([] { return 0.0f; }, [](float) {}, 1.0f, 1.0f);
        EXPECT_TRUE(t.IsActive());
    }
    // The handle has to notice that its runner is gone without reaching into it. The calls that
    // follow then do nothing, can still be chained, and Elapsed reads 0.
    EXPECT_FALSE(t.IsActive());
    t.Kill(true);
    t.SetEase(Ease::InSine).OnComplete([] {});
    EXPECT_EQ(t.Elapsed(), 0.0f);
}

TEST(TweenRunnerLifetime, FreeFunctionsUseTheCurrentRunner) {
    // Stops the test at once if some runner is still current, since the next check only means
    // something without one.
    ASSERT_EQ(engine::TweenRunner::Current(), nullptr);
    float x = 0.0f;
    // With no current runner the free function hands back an inactive handle instead of failing.
    EXPECT_FALSE(engine::tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).IsActive());
    // Constructing a runner is enough to make it the current one.
    engine::TweenRunner runner;
    EXPECT_EQ(engine::TweenRunner::Current(), &runner);
    engine::tween::To([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f).SetTarget(std::uint64_t{3});
    EXPECT_TRUE(engine::tween::IsTweening(std::uint64_t{3}));
    runner.Update(1.0f, 1.0f);
    EXPECT_EQ(x, 1.0f);
}

TEST_F(TweenTest, VectorsAndColoursMoveComponentWise) {
    glm::vec3 p(1.0f, 2.0f, 3.0f);
    glm::vec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
    glm::vec2 uv(0.0f);
    runner.To([&] { return p; }, [&](const glm::vec3& v) { p = v; }, glm::vec3(3.0f, 2.0f, -1.0f), 1.0f).SetEase(Ease::Linear);
    runner.To([&] { return colour; }, [&](glm::vec4 v) { colour = v; }, glm::vec4(0.0f), 1.0f).SetEase(Ease::Linear);
    runner.To([&] { return uv; }, [&](glm::vec2 v) { uv = v; }, glm::vec2(1.0f, -1.0f), 1.0f).SetRelative().SetEase(Ease::Linear);
    Step(0.5f);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    // From 3 to -1, so halfway is 1: components may move in opposite directions within one tween.
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_FLOAT_EQ(colour.a, 0.5f);
    // Relative, so the end is (0, 0) + (1, -1) and halfway y is -0.5.
    EXPECT_FLOAT_EQ(uv.y, -0.5f);
    Step(0.5f);
    EXPECT_EQ(p, glm::vec3(3.0f, 2.0f, -1.0f));
    EXPECT_EQ(colour, glm::vec4(0.0f));
}

float AngleDegrees(const glm::quat& a, const glm::quat& b) {
    // For unit quaternions the dot product is the cosine of half the angle between them. abs makes
    // q and -q count as the same rotation, and min stops a product rounded above 1 from turning
    // acos into NaN.
    const float d = std::min(1.0f, std::abs(glm::dot(a, b)));
    return glm::degrees(2.0f * std::acos(d));
}

TEST_F(TweenTest, RotationsTurnTheShortWayAtAnEvenRate) {
    glm::quat r = glm::angleAxis(glm::radians(10.0f), glm::vec3(0, 1, 0));
    const glm::quat end = glm::angleAxis(glm::radians(100.0f), glm::vec3(0, 1, 0));
    runner.To([&] { return r; }, [&](const glm::quat& q) { r = q; }, end, 1.0f).SetEase(Ease::Linear);
    Step(0.25f);
    // A quarter of the turn from 10 to 100 degrees: 10 + 0.25 * 90 = 32.5.
    EXPECT_NEAR(AngleDegrees(r, glm::angleAxis(glm::radians(32.5f), glm::vec3(0, 1, 0))), 0.0f, 0.05f);
    Step(0.75f);
    EXPECT_EQ(r, end);

    // Relative: turned by the offset after the start; the far side (-q) is the same rotation.
    r = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    const glm::quat start = r;
    // Negated, the components describe the same 60 degree turn. A blend that ignored the sign
    // would go the long way round, through 300 degrees.
    const glm::quat by = -glm::angleAxis(glm::radians(60.0f), glm::vec3(0, 0, 1));
    runner.To([&] { return r; }, [&](const glm::quat& q) { r = q; }, by, 1.0f).SetRelative().SetEase(Ease::Linear);
    Step(0.5f);
    // Half of the offset, 30 degrees, multiplied on the right of start: the turn is about the
    // object's own axis, not the world's.
    EXPECT_NEAR(AngleDegrees(r, start * glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1))), 0.0f, 0.05f);

    // Speed-based rotation: degrees per second.
    runner.Clear();
    // The relative tween was only halfway and would have gone on writing r if the runner had not
    // been cleared.
    r = glm::quat(1, 0, 0, 0);
    Tween spin = runner.To([&] { return r; }, [&](const glm::quat& q) { r = q; },
                           glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)), 45.0f)
                     .SetSpeedBased();
    Step(0.1f);
    // 90 degrees at 45 degrees per second take 2 s. As with plain numbers, this is known once the
    // tween has started.
    EXPECT_NEAR(spin.Duration(), 2.0f, 1e-4f);
}

}  // namespace
