// The connectivity guard on a bare object, with the device's route scripted by a fake back end.
#include <gtest/gtest.h>

#include "game/frontend/check_internet.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/device/device.h"

namespace {

using carsmash::CheckInternet;
using engine::NetworkReachability;

// Answers reachability from a script and counts the questions.
struct FakeNetwork : engine::DeviceBackend {
    NetworkReachability route = NetworkReachability::ReachableViaLocalAreaNetwork;
    int asked = 0;
    void OpenURL(const std::string&) override {}
    void SetScreenSaver(bool) override {}
    NetworkReachability Reachability() override {
        ++asked;
        return route;
    }
};

struct Guard {
    FakeNetwork net;
    engine::Engine e{{}};
    engine::GameObject& panel = e.CreateObject("NoInternetPanel");
    CheckInternet* guard = nullptr;

    explicit Guard(NetworkReachability route, int removeAds = 0) {
        engine::log::SetQuiet(true);
        engine::device::SetBackend(&net);
        net.route = route;
        if (removeAds != 0) e.prefs().SetInt("RemoveAds", removeAds);
        panel.SetActive(false);
        auto& go = e.CreateObject("CheckInternet");
        go.SetActive(false);
        guard = &go.AddComponent<CheckInternet>();
        guard->PanelToShow = &panel;
        go.SetActive(true);
        e.StepFrame();  // Start
    }
    ~Guard() { engine::device::SetBackend(nullptr); }
    // Real seconds on the virtual clock, whatever the time scale.
    void Seconds(double s) { e.StepSeconds(s); }
    // The offline state: panel up, game frozen, sound paused; and the online one.
    bool Frozen() { return panel.activeSelf() && e.time().timeScale == 0.0f && engine::AudioListener::pause(); }
    bool Playing() { return !panel.activeSelf() && e.time().timeScale == 1.0f && !engine::AudioListener::pause(); }
};

TEST(CheckInternet, FirstTestFiveRealSecondsAfterStartJudgesAnyRouteAsOnline) {
    struct Case {
        NetworkReachability route;
        bool online;
    } cases[] = {
        {NetworkReachability::NotReachable, false},
        {NetworkReachability::ReachableViaCarrierDataNetwork, true},
        {NetworkReachability::ReachableViaLocalAreaNetwork, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.route));
        Guard g(c.route);
        // Frozen from the start (as an app-open ad does): the wait runs on real time regardless.
        g.e.time().timeScale = 0.0f;
        g.Seconds(4.9);
        EXPECT_EQ(g.net.asked, 0);
        EXPECT_FALSE(g.panel.activeSelf());
        EXPECT_TRUE(g.guard->Running);
        g.Seconds(0.2);
        EXPECT_EQ(g.net.asked, 1);
        if (c.online) {
            EXPECT_TRUE(g.Playing());
            EXPECT_TRUE(g.guard->Running);
            EXPECT_FLOAT_EQ(g.guard->waitTime, 10.0f);
        } else {
            EXPECT_TRUE(g.Frozen());
            EXPECT_FALSE(g.guard->Running);
            g.net.route = NetworkReachability::ReachableViaLocalAreaNetwork;
            g.Seconds(30.0);
            EXPECT_EQ(g.net.asked, 1) << "offline, nothing is tested again until Retry";
            EXPECT_TRUE(g.Frozen());
        }
    }
}

TEST(CheckInternet, RetryTestsAgainAfterATenthOfASecond) {
    Guard g(NetworkReachability::NotReachable);
    g.Seconds(5.1);
    ASSERT_TRUE(g.Frozen());

    // Still offline: the panel comes back and the game stays frozen; another retry tests again.
    g.panel.SetActive(false);
    g.guard->Retry();
    EXPECT_TRUE(g.guard->Running);
    EXPECT_FLOAT_EQ(g.guard->waitTime, 0.1f);
    g.Seconds(0.05);
    EXPECT_EQ(g.net.asked, 1);
    g.Seconds(0.1);
    EXPECT_EQ(g.net.asked, 2);
    EXPECT_TRUE(g.panel.activeSelf());
    EXPECT_EQ(g.e.time().timeScale, 0.0f);
    EXPECT_FALSE(g.guard->Running);
    g.guard->Retry();
    g.Seconds(0.15);
    EXPECT_EQ(g.net.asked, 3);
    EXPECT_TRUE(g.Frozen());

    // The connection is back: the retry resumes the game and the tests go on every 10 s.
    g.net.route = NetworkReachability::ReachableViaCarrierDataNetwork;
    g.guard->Retry();
    g.Seconds(0.15);
    EXPECT_EQ(g.net.asked, 4);
    EXPECT_TRUE(g.Playing());
    double last = g.e.time().realtimeSinceStartup;
    for (int test = 5; test <= 7; ++test) {
        while (g.net.asked < test && g.e.time().realtimeSinceStartup < last + 11.0) g.e.StepFrame();
        ASSERT_EQ(g.net.asked, test);
        EXPECT_NEAR(g.e.time().realtimeSinceStartup - last, 10.0, 0.05);
        last = g.e.time().realtimeSinceStartup;
    }
    EXPECT_TRUE(g.Playing());
}

TEST(CheckInternet, RetryIsIgnoredWhileATestIsPending) {
    Guard g(NetworkReachability::ReachableViaLocalAreaNetwork);
    // Waiting for the first test, then online between tests: the button does nothing.
    g.Seconds(1.0);
    g.guard->Retry();
    EXPECT_FLOAT_EQ(g.guard->waitTime, 5.0f);
    g.Seconds(0.5);
    EXPECT_EQ(g.net.asked, 0);
    g.Seconds(3.6);
    EXPECT_EQ(g.net.asked, 1);
    g.guard->Retry();
    g.Seconds(1.0);
    EXPECT_EQ(g.net.asked, 1);

    // Offline, a burst of taps starts one test.
    g.net.route = NetworkReachability::NotReachable;
    g.Seconds(9.5);
    ASSERT_EQ(g.net.asked, 2);
    ASSERT_TRUE(g.Frozen());
    for (int i = 0; i < 3; ++i) g.guard->Retry();
    g.Seconds(1.0);
    EXPECT_EQ(g.net.asked, 3);
}

TEST(CheckInternet, EveryOnlineTestUnfreezesTheGameWhateverWasSetMeanwhile) {
    Guard g(NetworkReachability::ReachableViaLocalAreaNetwork);
    g.Seconds(5.1);
    ASSERT_EQ(g.net.asked, 1);
    // Something else freezes the game and its sound between two tests; the guard leaves that
    // alone until its next test.
    g.e.time().timeScale = 0.0f;
    engine::AudioListener::SetPause(true);
    g.Seconds(9.8);
    EXPECT_EQ(g.e.time().timeScale, 0.0f);
    EXPECT_TRUE(engine::AudioListener::pause());
    g.Seconds(0.2);
    EXPECT_EQ(g.net.asked, 2);
    EXPECT_TRUE(g.Playing());
    g.e.time().timeScale = 0.5f;
    g.Seconds(10.0);
    EXPECT_EQ(g.e.time().timeScale, 1.0f);
}

TEST(CheckInternet, StaysIdleWhenAdsWereRemoved) {
    Guard g(NetworkReachability::NotReachable, 1);
    g.Seconds(30.0);
    EXPECT_EQ(g.net.asked, 0);
    EXPECT_FALSE(g.guard->Running);
    EXPECT_TRUE(g.Playing());
}

}  // namespace
