/*
 * Builds sequences out of small linear tweens, plays them with hand-made frames and checks the
 * order, the time and the values of what happens. Parts made by the fixture write into values and
 * report their callbacks through Note, which fills events and when. A test composes the parts,
 * steps past the end and compares the whole event list, so a callback that should have stayed
 * silent fails it as well. Times are compared within one frame, because a callback is only noticed
 * at the end of the frame that ran it.
 */
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;

// Callbacks, getters and setters made here hold this or a pointer into values, so they are valid
// only as long as the fixture is.
class SequenceTest : public ::testing::Test {
protected:
    engine::TweenRunner runner;
    std::vector<std::string> events;
    std::map<std::string, double> when;  // the frame end at which each event was seen
    double now = 0.0;
    float values[4] = {};

    void Note(const std::string& event) {
        events.push_back(event);
        // emplace leaves an existing entry alone: for an event that repeats, when keeps the first
        // time while events lists every occurrence.
        when.emplace(event, now);
    }
    engine::TweenCallback Log(const std::string& event) {
        return [this, event] { Note(event); };
    }
    // Each slot is a separate float, so parts in different slots can overlap in time without
    // disturbing each other.
    Tween Part(const std::string& name, int slot, float end, float duration) {
        float* v = &values[slot];
        return runner.To([v] { return *v; }, [v](float f) { *v = f; }, end, duration)
            .SetEase(Ease::Linear)
            .OnStart(Log(name + ".start"))
            .OnComplete(Log(name + ".complete"))
            .OnKill(Log(name + ".kill"));
    }
    void Step(float dt, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // The clock moves before the update, so a callback that reads now gets the end of the
            // frame it runs in. The same dt serves as scaled and unscaled time.
            now += dt;
            runner.Update(dt, dt);
        }
    }
};


// Three ways to the end of a 2.5 s timeline: 60 frames of 0.05 s, a single 10 s frame, or
// Complete() without a frame.
enum class Drive { SmallSteps, OneStep, Complete };

class SequenceTimeline : public SequenceTest, public ::testing::WithParamInterface<Drive> {};

TEST_P(SequenceTimeline, EventsComeInTimeOrderHoweverTheSequenceIsDriven) {
    // In seconds: A runs 0 to 1, B joins it from 0 to 0.5, the interval lasts until 1.5, C runs
    // 1.5 to 2.5. D is inserted at 0.25 and ends at 0.75, mid sits at 1.2, end at 2.5. Inserting
    // takes a time on the timeline and does not move the appended parts.
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f))
        .Join(Part("B", 1, 1.0f, 0.5f))
        .AppendInterval(0.5f)
        .Append(Part("C", 2, 1.0f, 1.0f))
        .Insert(0.25f, Part("D", 3, 1.0f, 0.5f))
        .AppendCallback(Log("end"))
        .InsertCallback(1.2f, Log("mid"))
        .OnComplete(Log("seq.complete"));
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    switch (GetParam()) {
        case Drive::SmallSteps: Step(0.05f, 60); break;
        case Drive::OneStep: Step(10.0f); break;
        case Drive::Complete: s.Complete(); break;
    }
    // Finished parts are not killed one by one: their kills follow seq.complete, in the order in
    // which the parts started, so D comes before C although it was added later.
    const std::vector<std::string> expected = {
        "A.start", "B.start", "D.start", "B.complete", "D.complete", "A.complete", "mid",
        "C.start", "C.complete", "end", "seq.complete", "A.kill", "B.kill", "D.kill", "C.kill"};
    EXPECT_EQ(events, expected);
    for (float v : values) EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(s.IsActive());
    // Only small steps give usable times: one big frame stamps every event with 10, and Complete()
    // leaves now at 0.
    if (GetParam() == Drive::SmallSteps) {
        const std::map<std::string, double> times = {{"B.complete", 0.5}, {"D.start", 0.25}, {"mid", 1.2},
                                                     {"C.start", 1.5}, {"end", 2.5}};
        for (const auto& [event, at] : times) EXPECT_NEAR(when[event], at, 0.05 + 1e-6) << event;
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, SequenceTimeline,
                         ::testing::Values(Drive::SmallSteps, Drive::OneStep, Drive::Complete));

TEST_F(SequenceTest, EachPartReadsItsStartValueWhenThePlayHeadReachesIt) {
    float x = 0.0f;
    auto move = [&](float end, float duration) {
        return runner.To([&] { return x; }, [&](float v) { x = v; }, end, duration).SetEase(Ease::Linear);
    };
    Sequence s = runner.NewSequence();
    // If start values were read while building, the second part would run from 0 to 0 and x would
    // be 0 at 1.5 s instead of 5.
    s.Append(move(10.0f, 1.0f)).Append(move(0.0f, 1.0f)).Append(move(3.0f, 1.0f).SetRelative());
    Step(0.5f);
    EXPECT_FLOAT_EQ(x, 5.0f);
    Step(1.0f);
    EXPECT_FLOAT_EQ(x, 5.0f);  // the second part started from 10
    Step(1.5f);
    EXPECT_EQ(x, 3.0f);  // the third from 0, by +3
}

TEST_F(SequenceTest, DelaysInFrontOfASequenceAndOfItsParts) {
    // Both ways of waiting must give the same times. A starts at 0.5 + 0.25 = 0.75 and ends at
    // 1.25, where B starts: a part's own delay adds to the room it takes in the sequence.
    for (bool prepend : {true, false}) {
        SCOPED_TRACE(prepend ? "PrependInterval" : "SetDelay");
        runner.Clear();
        events.clear();
        // Needed because Note would otherwise keep the times of the first pass.
        when.clear();
        now = 0.0;
        Sequence s = runner.NewSequence();
        s.Append(Part("A", 0, 1.0f, 0.5f).SetDelay(0.25f)).Append(Part("B", 1, 1.0f, 0.5f));
        if (prepend) s.PrependInterval(0.5f);
        else s.SetDelay(0.5f);
        Step(0.05f, 40);
        EXPECT_NEAR(when["A.start"], 0.75, 0.05 + 1e-6);  // sequence delay + its own delay
        EXPECT_NEAR(when["B.start"], 1.25, 0.05 + 1e-6);
        EXPECT_NEAR(when["B.complete"], 1.75, 0.05 + 1e-6);
    }
}

TEST_F(SequenceTest, PrependPutsATweenFirst) {
    Sequence s = runner.NewSequence();
    // Each prepend goes in front of what is there: B pushes A from 0 to 0.5, and the callback
    // lands before B without adding length.
    s.Append(Part("A", 0, 1.0f, 1.0f)).Prepend(Part("B", 1, 1.0f, 0.5f)).PrependCallback(Log("first"));
    EXPECT_FLOAT_EQ(s.Duration(), 1.5f);
    Step(0.05f, 40);
    EXPECT_EQ(events, (std::vector<std::string>{"first", "B.start", "B.complete", "A.start", "A.complete", "B.kill",
                                                "A.kill"}));
    EXPECT_NEAR(when["A.start"], 0.5, 0.05 + 1e-6);
}

// One loop type played for two passes: x is compared with expected after at seconds, the log with
// events at the end.
struct SequenceLoopCase {
    const char* name;
    LoopType type;
    float at;
    float expected;
    std::vector<std::string> events;  // after both passes
};

TEST_F(SequenceTest, LoopsReplayTheTimeline) {
    // At 1.5 s both types read 5, one on the way up and one on the way down, so the log and the
    // final x tell them apart. The returning yoyo pass reaches begin again but does not repeat
    // end, which sits at the turning point.
    const SequenceLoopCase cases[] = {
        {"restart", LoopType::Restart, 1.5f, 5.0f,
         {"begin", "end", "step", "begin", "end", "step", "complete"}},
        {"yoyo", LoopType::Yoyo, 1.5f, 5.0f, {"begin", "end", "step", "begin", "step", "complete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runner.Clear();
        events.clear();
        float x = 0.0f;
        Sequence s = runner.NewSequence();
        s.AppendCallback(Log("begin"))
            .Append(runner.To([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f).SetEase(Ease::Linear))
            .AppendCallback(Log("end"))
            .SetLoops(2, c.type)
            .OnStepComplete(Log("step"))
            .OnComplete(Log("complete"));
        // Adding 0.5 rounds to the nearest frame count; a bare cast could lose a frame when the
        // quotient falls just under 30.
        Step(0.05f, static_cast<int>(c.at / 0.05f + 0.5f));
        EXPECT_NEAR(x, c.expected, 1e-4f);
        // Brings the run to 2.5 s, past the end of the second pass.
        Step(0.05f, 20);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(x, c.type == LoopType::Yoyo ? 0.0f : 10.0f);
    }
}

TEST_F(SequenceTest, NestedSequencesPlayOnTheOuterTimeline) {
    Sequence inner = runner.NewSequence();
    inner.AppendCallback(Log("inner.begin"))
        .Append(Part("A", 0, 1.0f, 1.0f))
        .AppendCallback(Log("inner.end"))
        .OnComplete(Log("inner.complete"));
    Sequence outer = runner.NewSequence();
    outer.AppendInterval(0.5f).Append(inner).AppendCallback(Log("outer.end")).OnComplete(Log("outer.complete"));
    EXPECT_TRUE(inner.IsNested());
    inner.Pause();  // the outer sequence drives it
    // 0.5 s of interval plus the inner sequence's 1 s; the two callbacks in inner take no time.
    EXPECT_FLOAT_EQ(outer.Duration(), 1.5f);
    Step(0.05f, 40);
    // Everything from A.complete to outer.complete falls on the same instant, 1.5 s, and is
    // reported from the inside out.
    EXPECT_EQ(events, (std::vector<std::string>{"inner.begin", "A.start", "A.complete", "inner.end", "inner.complete",
                                                "outer.end", "outer.complete", "A.kill"}));
    EXPECT_NEAR(when["inner.begin"], 0.5, 0.05 + 1e-6);
    EXPECT_NEAR(when["A.complete"], 1.5, 0.05 + 1e-6);
}

TEST_F(SequenceTest, KillingTheSequenceFromAPartsCallbackStopsEverythingAfter) {
    Sequence s = runner.NewSequence();
    Tween a = Part("A", 0, 1.0f, 0.5f);
    // Replaces the logging callback that Part installed, so it has to call Note itself. The kill
    // arrives while the runner is still inside Update.
    a.OnComplete([&] {
        Note("A.complete");
        s.Kill();
    });
    s.Append(a).Append(Part("B", 1, 1.0f, 0.5f)).OnComplete(Log("seq.complete")).OnKill(Log("seq.kill"));
    Step(0.05f, 40);
    // B never started and still gets its OnKill. The parts are killed before the sequence that
    // holds them.
    EXPECT_EQ(events, (std::vector<std::string>{"A.start", "A.complete", "A.kill", "B.kill", "seq.kill"}));
    EXPECT_EQ(values[1], 0.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, APartWhoseTargetDiesIsSilencedAndTheRestPlaysOn) {
    auto alive = std::make_shared<bool>(true);
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f).SetGuard([alive] { return *alive; }))
        .Append(Part("B", 1, 1.0f, 0.5f))
        .OnComplete(Log("seq.complete"));
    Step(0.5f);
    *alive = false;
    const float frozen = values[0];
    Step(0.05f, 30);
    EXPECT_EQ(values[0], frozen);
    EXPECT_EQ(values[1], 1.0f);
    // A has neither complete nor kill, since a failed guard silences it altogether, yet B still
    // starts and the sequence completes.
    EXPECT_EQ(events, (std::vector<std::string>{"A.start", "B.start", "B.complete", "seq.complete", "B.kill"}));
}

TEST_F(SequenceTest, ASequenceWhoseTargetDiesEndsQuietly) {
    // The token stands for the target's lifetime. The sequence gets a weak pointer to it, so the
    // reset below is enough to expire the guard.
    auto token = std::make_shared<int>(0);
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f))
        .AppendCallback(Log("end"))
        .SetGuard(std::weak_ptr<const void>(token))
        .OnComplete(Log("seq.complete"))
        .OnKill(Log("seq.kill"));
    Step(0.5f);
    token.reset();
    Step(0.05f, 30);
    // A has no guard of its own, but the sequence's guard silences its parts too: not even A.kill
    // is reported.
    EXPECT_EQ(events, std::vector<std::string>{"A.start"});
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, KillTargetReachesAPartInsideASequence) {
    int object = 0;
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f).SetTarget(&object)).Join(Part("B", 1, 1.0f, 1.0f)).OnComplete(Log("seq.complete"));
    Step(0.5f);
    // Only A carries the key, hence 1. Unlike a failed guard, this kill does run A's OnKill; B and
    // the sequence play on to their end.
    EXPECT_EQ(runner.KillTarget(&object), 1);
    Step(0.5f);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"A.start", "B.start", "A.kill", "B.complete", "seq.complete",
                                                "B.kill"}));
}

TEST_F(SequenceTest, ASequenceCannotChangeOnceItHasPlayed) {
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f));
    Tween playedAlone = Part("P", 1, 1.0f, 1.0f);
    Step(0.1f);
    Tween late = Part("B", 2, 1.0f, 1.0f);
    // The sequence took its first step above, so all three calls leave it unchanged and the
    // duration stays 1 instead of growing by 5.
    s.Append(late).AppendInterval(5.0f).AppendCallback(Log("late"));
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    EXPECT_FALSE(late.IsNested());  // refused: it plays on its own

    Sequence other = runner.NewSequence();
    other.Append(playedAlone);  // it has played already
    EXPECT_FALSE(playedAlone.IsNested());
    // late was created after the only step and has not played yet, so other may still take it.
    // After that it belongs to other, and third stays empty.
    other.Append(late);
    Sequence third = runner.NewSequence();
    third.Append(late);  // already in `other`
    EXPECT_FLOAT_EQ(third.Duration(), 0.0f);
    EXPECT_TRUE(late.IsNested());
}

TEST_F(SequenceTest, DelayedCallRunsOnceAfterItsDelay) {
    int calls = 0;
    Sequence d = runner.DelayedCall(0.3f, [&] { ++calls; });
    Step(0.1f, 2);
    EXPECT_EQ(calls, 0);
    // Three steps of 0.1 must count as reaching 0.3, even if their float sum is not exactly that.
    Step(0.1f);
    EXPECT_EQ(calls, 1);
    Step(0.1f, 5);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(d.IsActive());
}

TEST_F(SequenceTest, EaseOnASequenceWarpsItsWholeTimeline) {
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 2.0f, 2.0f)).SetEase(Ease::InQuad);
    // Half of the 2 s gives InQuad(0.5) = 0.25, so the play head is at 0.25 * 2 = 0.5 s, where A,
    // at one unit per second, has the value 0.5.
    Step(1.0f);
    EXPECT_FLOAT_EQ(values[0], 0.5f);  // the timeline is a quarter through
    Step(1.0f);
    EXPECT_EQ(values[0], 2.0f);
}

TEST_F(SequenceTest, StaggeredHoldsCompleteInOrderAtTheirTimes) {
    // Holds of 0.35 s behind delays of i x 0.025 s, each finishing into a follow-up sequence.
    std::vector<int> finished;
    std::vector<double> at;
    for (int i = 0; i < 4; ++i) {
        Sequence s = runner.NewSequence();
        s.Append(runner.To([] { return 1.0f; }, [](float) {}, 1.0f, 0.35f).OnComplete([&, i] {
            finished.push_back(i);
            at.push_back(now);
            // Adds a sequence to the runner in the middle of its update, which must not upset the
            // order or timing of the others.
            runner.NewSequence().AppendInterval(0.1f).AppendCallback([] {});
        }));
        s.PrependInterval(i * 0.025f);
    }
    // At 60 frames per second 0.35 and 0.4 s fall on a frame boundary, 0.375 and 0.425 s between
    // two, so both situations are met.
    Step(1.0f / 60.0f, 60);
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(at[i], 0.35 + 0.025 * i, 1.0 / 60.0 + 1e-6) << i;
    // The follow-ups are over as well: the last one is due about 0.1 s after 0.425, well within
    // the second that was played.
    EXPECT_EQ(runner.ActiveCount(), 0);
}

TEST_F(SequenceTest, KillAllRunsOnKillAndClearDoesNot) {
    Sequence s = runner.NewSequence();
    s.Append(Part("A", 0, 1.0f, 1.0f)).OnKill(Log("seq.kill"));
    // The returned handle is dropped; the runner keeps the tween playing without it.
    Part("B", 1, 1.0f, 1.0f);
    Step(0.1f);
    // The sequence and B. A is not counted separately because it belongs to the sequence.
    EXPECT_EQ(runner.ActiveCount(), 2);
    EXPECT_EQ(runner.KillAll(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"A.start", "B.start", "A.kill", "seq.kill", "B.kill"}));
    EXPECT_EQ(runner.ActiveCount(), 0);
    events.clear();
    Part("C", 2, 1.0f, 1.0f);
    runner.Clear();
    Step(0.1f);
    EXPECT_TRUE(events.empty());
}

}  // namespace
