/*
 * Drives an Engine frame by frame and checks the order of component callbacks, deferred
 * destruction, clock scaling, delayed calls by name, and routines. Probe notes its callbacks in a
 * vector the fixture publishes through g_events, while Stepper keeps its own trace of how far its
 * routines got. The tests build objects, advance the clock with StepFrame, StepSeconds or Frame,
 * and compare the recorded strings. Taker's test stands apart with an Engine of its own and checks
 * how argument text becomes an int or a bool.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace {

using engine::Engine;
using engine::GameObject;

// Null whenever no fixture is alive, in which case Note drops the event.
std::vector<std::string>* g_events = nullptr;
void Note(const std::string& s) { if (g_events) g_events->push_back(s); }

class Probe : public engine::Component {
    ENGINE_COMPONENT(Probe, engine::Component)
public:
    std::string label = "p";
    int updates = 0;
    void Fields(engine::FieldVisitor& v) override { v.Field("label", label); }
    void Awake() override { Note(label + ".Awake"); }
    void OnEnable() override { Note(label + ".OnEnable"); }
    void Start() override { Note(label + ".Start"); }
    // Update only counts. An event for each frame would bury the lifecycle events that the tests
    // look up with events.back().
    void Update() override { ++updates; }
    void OnDisable() override { Note(label + ".OnDisable"); }
    void OnDestroy() override { Note(label + ".OnDestroy"); }
    void Ping() { Note(label + ".Ping"); }
    // Ties the text "Ping" to the member function, which is what lets Invoke, IsInvoking and
    // CancelInvoke work from a name.
    static void Methods(engine::MethodTable& t) { t.Add("Ping", &Probe::Ping); }
};

struct Fixture : ::testing::Test {
    std::vector<std::string> events;
    Engine engine{{}};
    Fixture() {
        g_events = &events;
        engine.registry().Register<Probe>();
    }
    // The body runs before the members are destroyed, so callbacks fired while engine is torn down
    // find g_events null and record nothing.
    ~Fixture() override { g_events = nullptr; }
};

TEST_F(Fixture, AwakeAndOnEnableRunInsideTheCallStartBeforeFirstUpdate) {
    GameObject& go = engine.CreateObject("a");
    auto& p = go.AddComponent<Probe>();
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    EXPECT_EQ(p.updates, 0);
    engine.StepFrame();
    EXPECT_EQ(events.back(), "p.Start");
    EXPECT_EQ(p.updates, 1);
}

TEST_F(Fixture, SwitchingOffAndOnRunsDisableThenEnableButNotAwakeAgain) {
    GameObject& parent = engine.CreateObject("parent");
    GameObject& child = engine.CreateObject("child", &parent.transform());
    auto& p = child.AddComponent<Probe>();
    engine.StepFrame();
    // Drops the first Awake, OnEnable and Start, so the exact comparison below would show a second
    // Awake.
    events.clear();
    // Only the parent's own flag changes. The child keeps activeSelf but is no longer active in
    // the hierarchy, and its component is switched off with it.
    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    engine.StepFrame();
    EXPECT_EQ(p.updates, 1);  // no update while off
    parent.SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"p.OnDisable", "p.OnEnable"}));
    // Switches off the component alone, while its object stays active; the effect on OnDisable and
    // updates is the same.
    p.SetEnabled(false);
    engine.StepFrame();
    EXPECT_EQ(p.updates, 1);
    EXPECT_EQ(events.back(), "p.OnDisable");
}

TEST_F(Fixture, InactiveObjectAwakesWhenFirstSwitchedOn) {
    GameObject& go = engine.CreateObject("a");
    go.SetActive(false);
    go.AddComponent<Probe>();
    EXPECT_TRUE(events.empty());
    go.SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
}

TEST_F(Fixture, DestroyTakesEffectAtEndOfFrameAndHandlesReadNull) {
    GameObject& go = engine.CreateObject("a");
    GameObject& child = engine.CreateObject("b", &go.transform());
    // The label changes after AddComponent has returned, so Awake and OnEnable were noted as "p."
    // and only later events carry "c.".
    child.AddComponent<Probe>().label = "c";
    // The plain references go and child must not be used once the frame has ended; the Ref handles
    // can still be asked and then read false.
    engine::Ref<GameObject> ref(&go);
    engine::Ref<GameObject> childRef(&child);
    engine::Ref<Probe> probe(child.GetComponent<Probe>());
    engine.Destroy(&go);
    EXPECT_TRUE(ref);  // still there until the frame ends
    engine.StepFrame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(probe);
    EXPECT_EQ(events.back(), "c.OnDestroy");
}

TEST_F(Fixture, DelayedDestroyOfOneComponentUsesScaledTime) {
    GameObject& go = engine.CreateObject("a");
    auto& p = go.AddComponent<Probe>();
    engine::Ref<Probe> ref(&p);
    // The delay counts scaled time: one second at scale 0 uses up none of the 0.5, then 0.55
    // seconds at scale 1 passes it.
    engine.Destroy(&p, 0.5f);
    engine.time().timeScale = 0.0f;
    engine.StepSeconds(1.0);
    EXPECT_TRUE(ref);
    engine.time().timeScale = 1.0f;
    engine.StepSeconds(0.55);
    EXPECT_FALSE(ref);
    // Only the component was destroyed, so the object and its Transform are still there.
    EXPECT_NE(go.GetComponent<engine::Transform>(), nullptr);
}

TEST_F(Fixture, InvokeByNameRunsAfterDelayAndUnknownNameIsLoggedNotFatal) {
    GameObject& go = engine.CreateObject("a");
    auto& p = go.AddComponent<Probe>();
    std::vector<std::string> log;
    engine::log::SetCapture(&log);
    p.Invoke("Missing", 0.1f);
    // Ends the capture before the ASSERT below, which may leave the function early and would leave
    // the log pointing at a dead vector.
    engine::log::SetCapture(nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Probe"), std::string::npos);
    EXPECT_NE(log.back().find("Missing"), std::string::npos);

    p.Invoke("Ping", 0.5f);
    EXPECT_TRUE(p.IsInvoking("Ping"));
    // 0.45 seconds falls short of the 0.5 delay; the further 0.1 brings it to 0.55 and the call
    // runs once.
    engine.StepSeconds(0.45);
    EXPECT_NE(events.back(), "p.Ping");
    engine.StepSeconds(0.1);
    EXPECT_EQ(events.back(), "p.Ping");
    EXPECT_FALSE(p.IsInvoking("Ping"));

    p.Invoke("Ping", 0.2f);
    p.CancelInvoke("Ping");
    events.clear();
    engine.StepSeconds(0.5);
    EXPECT_TRUE(events.empty());
}

TEST_F(Fixture, TimeScaleZeroStopsFixedStepsAndScaledTime) {
    engine.StepSeconds(1.0);
    EXPECT_NEAR(engine.time().time, 1.0, 1e-6);
    // The fixed clock moves in whole steps and may trail the frame clock by part of one, hence the
    // wider tolerance.
    EXPECT_NEAR(engine.time().fixedTime, 1.0, 0.021);
    engine.time().timeScale = 0.0f;
    const double fixed = engine.time().fixedTime;
    engine.StepSeconds(1.0);
    EXPECT_NEAR(engine.time().time, 1.0, 1e-6);
    EXPECT_EQ(engine.time().fixedTime, fixed);
    EXPECT_NEAR(engine.time().realtimeSinceStartup, 2.0, 1e-6);
    // Two calls of one second each made 120 frames, 60 to the second; frames are counted at time
    // scale 0 as well.
    EXPECT_EQ(engine.time().frameCount, 120);
}

// While something full-screen holds the game, scaled time stands still as with a time scale of
// 0, delayed calls wait, and the game's own time scale is left as it was.
TEST_F(Fixture, AHeldClockStopsScaledTimeAndDelayedCallsButKeepsTheTimeScale) {
    GameObject& go = engine.CreateObject("a");
    auto& p = go.AddComponent<Probe>();
    engine.time().timeScale = 0.5f;
    // At scale 0.5 this delay of 0.2 scaled seconds lasts 0.4 real seconds.
    p.Invoke("Ping", 0.2f);
    engine.time().held = true;
    const double fixed = engine.time().fixedTime;
    const auto pings = [&] { return std::count(events.begin(), events.end(), "p.Ping"); };
    // Without the hold these two seconds would be one scaled second, far past the delay.
    engine.StepSeconds(2.0);
    EXPECT_EQ(pings(), 0);
    EXPECT_EQ(engine.time().deltaTime, 0.0f);
    EXPECT_EQ(engine.time().time, 0.0);
    EXPECT_EQ(engine.time().fixedTime, fixed);
    EXPECT_NEAR(engine.time().unscaledTime, 2.0, 1e-6);
    EXPECT_EQ(engine.time().timeScale, 0.5f);
    engine.time().held = false;
    // 0.45 real seconds give 0.225 scaled ones, just past 0.2, so the call kept its full delay
    // through the hold.
    engine.StepSeconds(0.45);
    EXPECT_EQ(pings(), 1);
}

TEST_F(Fixture, LongFrameIsCappedAtAThirdOfASecond) {
    // One single frame of two seconds: the scaled delta is cut to a third, the unscaled one
    // reports the whole length.
    engine.Frame(2.0);
    EXPECT_FLOAT_EQ(engine.time().deltaTime, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime, 2.0f);
}

// ---- routines

class Stepper : public engine::Component {
    ENGINE_COMPONENT(Stepper, engine::Component)
public:
    std::vector<std::string> trace;
    // Needs a second frame to finish, so "end" in Run can only follow if the outer routine is
    // resumed after the inner one.
    engine::Routine Inner() {
        trace.push_back("inner");
        co_await engine::NextFrame();
        trace.push_back("inner-done");
    }
    // Passes through each kind of wait in turn: scaled seconds, real seconds, then another
    // routine. The trace tells which wait it is standing at.
    engine::Routine Run() {
        trace.push_back("begin");
        co_await engine::WaitForSeconds(1.0f);
        trace.push_back("scaled");
        co_await engine::WaitForSecondsRealtime(1.0f);
        trace.push_back("real");
        co_await Inner();
        trace.push_back("end");
    }
    engine::Routine Waiting() {
        trace.push_back("waiting");
        co_await engine::WaitForSeconds(5.0f);
        trace.push_back("waited");
    }
    // Suspends inside Waiting, so two routine frames are alive at once, and "after" would show a
    // wrongly resumed outer one.
    engine::Routine Patient() {
        co_await Waiting();
        trace.push_back("after");
    }
};

TEST_F(Fixture, RoutineRunsToFirstWaitAtOnceAndHonoursEachWaitKind) {
    GameObject& go = engine.CreateObject("a");
    auto& s = go.AddComponent<Stepper>();
    auto handle = s.StartCoroutine(s.Run());
    EXPECT_EQ(s.trace, (std::vector<std::string>{"begin"}));
    engine.time().timeScale = 0.0f;
    engine.StepSeconds(2.0);
    EXPECT_EQ(s.trace.size(), 1u);  // scaled wait stands still
    engine.time().timeScale = 1.0f;
    engine.StepSeconds(1.0);
    EXPECT_EQ(s.trace.back(), "scaled");
    engine.time().timeScale = 0.0f;
    // 0.9 of the real second has passed here. The next 0.2 make 1.1, which leaves several frames
    // for Inner's NextFrame as well.
    engine.StepSeconds(0.9);
    EXPECT_EQ(s.trace.back(), "scaled");
    engine.StepSeconds(0.2);  // the real-time wait goes on at time scale 0
    EXPECT_EQ(s.trace, (std::vector<std::string>{"begin", "scaled", "real", "inner", "inner-done", "end"}));
    EXPECT_FALSE(handle.Running());
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

TEST_F(Fixture, SwitchingTheObjectOffStopsItsRoutines) {
    GameObject& go = engine.CreateObject("a");
    auto& s = go.AddComponent<Stepper>();
    auto handle = s.StartCoroutine(s.Run());
    go.SetActive(false);
    EXPECT_FALSE(handle.Running());
    go.SetActive(true);
    // Three seconds would carry Run through both of its one-second waits, so a trace of just
    // "begin" shows that switching back on revives nothing.
    engine.StepSeconds(3.0);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"begin"}));
    // A destroyed owner takes its routines with it without running them.
    s.StartCoroutine(s.Run());
    engine.Destroy(&go);
    engine.StepFrames(2);
    EXPECT_EQ(engine.RunningRoutines(), 0u);
}

TEST_F(Fixture, ARoutineStoppedInANestedWaitNeverResumesAndItsFramesServeTheNextRoutines) {
    GameObject& go = engine.CreateObject("a");
    auto& s = go.AddComponent<Stepper>();
    const auto before = engine::RoutinePoolCounts();
    auto handle = s.StartCoroutine(s.Patient());
    engine.StepSeconds(1.0);
    s.StopCoroutine(handle);
    EXPECT_FALSE(handle.Running());
    // Far beyond the five-second wait, so a routine still scheduled would have added "waited".
    engine.StepSeconds(10.0);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"waiting"}));
    EXPECT_EQ(engine.RunningRoutines(), 0u);
    // Both frames went back to the pool; only the handle's running flag is still held.
    EXPECT_EQ(engine::RoutinePoolCounts().in_use, before.in_use + 1);
    // Routines started, stopped and finished over and over reuse the pool's blocks.
    const long long refills = engine::RoutinePoolCounts().heap_refills;
    for (int i = 0; i < 100; ++i) {
        auto stopped = s.StartCoroutine(s.Patient());
        s.StartCoroutine(s.Run());
        engine.StepSeconds(0.5);
        s.StopCoroutine(stopped);
        // Run needs slightly over two seconds and gets 3.5 in each round, so it ends 100 times.
        // Patient is stopped after 0.5 of its five seconds, so "waited" stays at 0.
        engine.StepSeconds(3.0);
    }
    EXPECT_EQ(engine::RoutinePoolCounts().heap_refills, refills);
    EXPECT_EQ(engine.RunningRoutines(), 0u);
    EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), "end"), 100);
    EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), "waited"), 0);
}

}  // namespace

namespace {

// Operations called by name pass their argument text as the operation's own kind.
class Taker : public engine::Component {
    ENGINE_COMPONENT(Taker, engine::Component)
public:
    int number = 0;
    bool flag = false;
    void Take(int n) { number = n; }
    void Set(bool on) { flag = on; }
    static void Methods(engine::MethodTable& t) {
        t.Add("Take", &Taker::Take);
        t.Add("Set", &Taker::Set);
    }
};

TEST(Operations, ArgumentsArriveAsNumbersAndFlags) {
    Engine engine{{}};
    engine.registry().Register<Taker>();
    auto& t = engine.CreateObject("T").AddComponent<Taker>();
    struct Case {
        const char* arg;
        bool flag;
    };
    // Only "true" and "1" switch the flag on; any other text listed here, the empty one included,
    // is accepted and means false.
    for (const Case& c : {Case{"true", true}, Case{"1", true}, Case{"false", false}, Case{"0", false}, Case{"", false},
                          Case{"yes", false}}) {
        // Starts from the opposite value, so a call that reported success without running Set
        // would be caught.
        t.flag = !c.flag;
        ASSERT_TRUE(t.CallOperation("Set", c.arg));
        EXPECT_EQ(t.flag, c.flag) << c.arg;
    }
    for (const char* number : {"-12", "0", "2147483647"}) {
        ASSERT_TRUE(t.CallOperation("Take", number)) << number;
        EXPECT_EQ(t.number, std::stoi(number));
    }
    // What is not a whole number is refused and the operation does not run.
    t.number = 7;
    // Stricter than std::stoi, which would read "1x2" as 1 and take "+3" and " 4". The last entry
    // has only digits but does not fit an int.
    for (const char* bad : {"1x2", "12-", "2.5", "+3", " 4", "x", "99999999999"}) {
        EXPECT_FALSE(t.Type().AcceptsArgument("Take", bad)) << bad;
        EXPECT_FALSE(t.CallOperation("Take", bad)) << bad;
        EXPECT_EQ(t.number, 7) << bad;
    }
    EXPECT_TRUE(t.Type().AcceptsArgument("Set", "yes"));
}

}  // namespace
