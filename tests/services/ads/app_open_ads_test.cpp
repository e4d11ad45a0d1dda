/*
 * Checks when the app-open ad may come up: on a return to the foreground, or by itself when a load
 * completes. A return queues a notice that the launcher handles in the next frame; if an ad is
 * held and permitted, it goes up and game time stops. The SDK's opened and closed notices arrive
 * in later frames, so isShowingAd lags behind the overlay and tests pump once more before reading
 * it. Closing sets the time scale to 1 and starts the next load.
 */
#include <functional>

#include <gmock/gmock.h>

#include "platform/core/profile_store.h"
#include "tests/services/ads/ads_world.h"

namespace ads_test {
namespace {

using carsmash::AppOpenAdLauncher;
using carsmash::AppOpenAdManager;
using carsmash::RemoteValues;
using carsmash::GlobalConstant;

// Both SDKs draw on the same local network overlay, so the kind, the SDK and the format must all
// match to rule out another full-screen ad.
bool AppOpenOnScreen(const LocalAdNetwork& network) {
    const AdOverlayState o = network.Overlay();
    return o.kind == AdOverlayKind::Ad && o.sdk == AdSdkKind::Network && o.format == AdFormat::AppOpen;
}

// ---------------------------------------------------------------- coming back to the foreground

TEST_F(NetworkAdsWorld, AFreshInstallShowsNoAdAtStartUpButOneOnReturnFromTheBackground) {
    StartNetworkAds();  // no "Appopen" stored
    EXPECT_FALSE(network->Overlay().Visible());
    EXPECT_TRUE(AppOpen().isFirstShowAppOpen);
    EXPECT_EQ(launcher->appOpenAdManager.get(), &AppOpen());
    EXPECT_THAT(launcher->deviceIds, ::testing::ElementsAre("SIMULATOR"));

    SetAppState(AppState::Background);
    EXPECT_FALSE(network->Overlay().Visible()) << "going away shows nothing";
    SetAppState(AppState::Foreground);
    EXPECT_TRUE(AppOpenOnScreen(*network));
    EXPECT_EQ(engine->time().timeScale, 0.0f) << "game time stops while the ad is up";
    EXPECT_FALSE(AppOpen().isShowingAd) << "showing only once the SDK says the ad opened";
    // Ad time does not move here; the frame only delivers the queued opened notice.
    Pump(0.0);
    EXPECT_TRUE(AppOpen().isShowingAd);
    ASSERT_EQ(structured->revenues.size(), 1u);
    EXPECT_EQ(structured->revenues[0].ad_unit_id, kNetworkUnits[static_cast<int>(AdFormat::AppOpen)]);
    EXPECT_EQ(structured->revenues[0].ad_type, AdType::Other);

    // Completing the overlay only queues the closed notice. The next pump delivers it, which
    // restores game time and asks for the new ad, and that takes the configured 1 s to fill.
    network->CompleteOverlay();
    Pump(0.0);
    EXPECT_EQ(engine->time().timeScale, 1.0f);
    EXPECT_FALSE(AppOpen().isShowingAd);
    EXPECT_FALSE(AppOpen().IsAdAvailable()) << "the used ad is let go and a new one asked for";
    Pump(1.0);
    EXPECT_TRUE(AppOpen().IsAdAvailable());
    EXPECT_FALSE(network->Overlay().Visible()) << "the reload only stores the ad";
}

TEST_F(NetworkAdsWorld, AReturnToTheForegroundShowsOnlyWhatIsHeldAndAllowed) {
    struct Case {
        const char* what;
        std::function<void(NetworkAdsWorld&)> before;
        bool shown;
        bool loadsAgain;  // nothing was held: a load is asked for
    };
    // A row with loadsAgain false only skips the reload checks below; it does not assert that no
    // load was asked for.
    const Case cases[] = {
        {"held, allowed", [](NetworkAdsWorld&) {}, true, false},
        {"remote switch off", [](NetworkAdsWorld&) { RemoteValues::appopen_Status = false; }, false, false},
        {"a mediation full-screen ad is marked on screen", [](NetworkAdsWorld&) { GlobalConstant::IsAppOpen = true; }, false,
         false},
        {"nothing held", [](NetworkAdsWorld& w) { w.AppOpen().DestroyAppOpenAd(); }, false, true},
        {"an app-open ad already up", [](NetworkAdsWorld& w) { w.AppOpen().isShowingAd = true; }, false, false},
        {"held but no longer showable (game time keeps running)",
         [](NetworkAdsWorld& w) {
             // Shown directly through the SDK, the ad is spent while the manager still holds it.
             // The return then finds an ad that can't open, and must not leave the time scale at
             // 0.
             w.networkSdk->ShowAd(w.AppOpen().ad);  // used up behind the manager's back
             w.network->CompleteOverlay();
             w.Pump(0.0);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartNetworkAds();
        c.before(*this);
        SetAppState(AppState::Foreground);
        EXPECT_EQ(AppOpenOnScreen(*network), c.shown);
        EXPECT_EQ(engine->time().timeScale, c.shown ? 0.0f : 1.0f);
        if (c.loadsAgain) {
            EXPECT_FALSE(AppOpen().IsAdAvailable());
            Pump(1.0);
            EXPECT_TRUE(AppOpen().IsAdAvailable()) << "the return asked for a load";
            EXPECT_FALSE(network->Overlay().Visible()) << "and shows nothing when it arrives";
        }
        // gtest runs these once per test, so each case rebuilds the world by hand. The closing
        // SetUp pairs with the TearDown that gtest itself runs at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(NetworkAdsWorld, TheTimeScaleComesBackAsOneWhateverItWasBeforeTheAd) {
    StartNetworkAds();
    engine->time().timeScale = 0.0f;  // e.g. the connectivity guard's panel
    SetAppState(AppState::Foreground);
    Pump(0.0);
    ASSERT_TRUE(AppOpenOnScreen(*network));
    // The ad can be closed after 2 s and lasts 5, so at 2.1 s it is still up and a close is
    // accepted.
    network->AdvanceTime(config.Format(AdFormat::AppOpen).close_after + 0.1);
    ASSERT_TRUE(network->CloseOverlay());
    Pump(0.0);
    // The earlier 0 is not saved and restored: whoever had paused the game finds it running after
    // the ad.
    EXPECT_EQ(engine->time().timeScale, 1.0f);
}

TEST_F(NetworkAdsWorld, TwoReturnsBeforeTheAdOpensBothPassTheGuardButOnlyOneAdComesUp) {
    StartNetworkAds();
    // Two notices are queued before a frame runs. isShowingAd turns true only on the opened
    // notice, so it cannot stop the second one; the single revenue entry below shows that one ad
    // opened.
    networkSdk->NotifyAppStateChanged(AppState::Foreground);
    networkSdk->NotifyAppStateChanged(AppState::Foreground);
    network->AdvanceTime(0.0);
    engine->StepFrame();  // both handled in this frame, before the SDK reports the ad opened
    EXPECT_FALSE(AppOpen().isShowingAd);
    EXPECT_TRUE(AppOpenOnScreen(*network));
    EXPECT_EQ(engine->time().timeScale, 0.0f);
    Pump(0.0);
    EXPECT_TRUE(AppOpen().isShowingAd);
    ASSERT_EQ(structured->revenues.size(), 1u) << "one ad shown, once";
    network->CompleteOverlay();
    Pump(0.0);
    EXPECT_EQ(engine->time().timeScale, 1.0f);
}

TEST_F(NetworkAdsWorld, AnAppOpenAdNeverComesUpOverAnotherFullScreenAd) {
    struct Case {
        const char* what;
        std::function<void(NetworkAdsWorld&)> show;
    };
    const Case cases[] = {
        {"mediation interstitial (marked on screen)",
         [](NetworkAdsWorld& w) {
             // The mediation interstitial is subject to pacing, so the gate has to be opened
             // first; the rewarded cases need no such step.
             w.OpenGate();
             w.ads->ShowInterstitial("Restart_btn");
         }},
        {"mediation rewarded (marked on screen)", [](NetworkAdsWorld& w) { w.ads->ShowRewardedAd({}, "RewardMultiply"); }},
        {"network rewarded (not marked: the SDK refuses)", [](NetworkAdsWorld& w) { w.networkAds->ShowRewardAd("Car_Unlock1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartNetworkAds();
        c.show(*this);
        Pump(0.0);
        // Taken before the return, so the checks below can tell that the same kind of ad from the
        // same SDK still holds the screen.
        const AdOverlayState before = network->Overlay();
        ASSERT_TRUE(before.Visible());
        SetAppState(AppState::Foreground);
        Pump(0.0);
        EXPECT_EQ(network->Overlay().format, before.format);
        EXPECT_EQ(network->Overlay().sdk, before.sdk);
        EXPECT_EQ(engine->time().timeScale, 1.0f) << "game time is not left stopped";
        EXPECT_FALSE(AppOpen().isShowingAd);
        // Leaves the 1 s a load takes, so the check below holds whether the ad was kept or had to
        // be asked for again.
        Pump(1.0);
        EXPECT_TRUE(AppOpen().IsAdAvailable()) << "an ad is held for the next return";
        TearDown();
        SetUp();
    }
}

// ---------------------------------------------------------------- the start-up show

TEST_F(NetworkAdsWorld, AReturningPlayerSeesTheFirstLoadedAdAtOnceOncePerRun) {
    BootNetwork();
    // Set before any load completes, because the stored value is what lets a completed load show
    // itself. That is why this test boots by hand: StartNetworkAds would have finished the first
    // load already.
    engine->prefs().SetInt("Appopen", 1);  // a level was won since the privacy prompt
    engine->StepFrame();
    Pump(config.init_latency);
    engine->StepFrame();
    Pump(1.0);  // the app-open load completes
    EXPECT_TRUE(AppOpenOnScreen(*network)) << "shown at once, without leaving the game";
    EXPECT_EQ(engine->time().timeScale, 0.0f);
    EXPECT_FALSE(AppOpen().isFirstShowAppOpen);
    Pump(0.0);
    network->CompleteOverlay();
    Pump(0.0);
    Pump(1.0);  // the next ad loads while "Appopen" is still 1
    EXPECT_TRUE(AppOpen().IsAdAvailable());
    EXPECT_FALSE(network->Overlay().Visible()) << "only the first load of a run shows by itself";
    EXPECT_EQ(engine->time().timeScale, 1.0f);
}

TEST_F(NetworkAdsWorld, AWinLaterInTheRunLetsTheNextCompletedLoadShow) {
    StartNetworkAds();  // "Appopen" 0: the start-up loads only stored their ads
    engine->prefs().SetInt("Appopen", 1);
    // Lets go of the held ad at once and asks for another. The start-up load was only stored, so
    // the run's one automatic show is still unused, and the new load takes it when it completes 1
    // s later.
    AppOpen().LoadAOA();
    EXPECT_FALSE(AppOpen().IsAdAvailable());
    Pump(1.0);
    EXPECT_TRUE(AppOpenOnScreen(*network));
    EXPECT_FALSE(AppOpen().isFirstShowAppOpen);
}

TEST_F(NetworkAdsWorld, WithTheRemoteSwitchOffNoAppOpenAdIsEverShown) {
    BootNetwork();
    RemoteValues::appopen_Status = false;
    // With the stored value at 1 the first load would show itself, so the remote switch is the
    // only thing holding it back.
    engine->prefs().SetInt("Appopen", 1);
    engine->StepFrame();
    Pump(config.init_latency);
    engine->StepFrame();
    Pump(1.0);
    EXPECT_TRUE(AppOpen().IsAdAvailable()) << "the launcher's loads still run";
    EXPECT_FALSE(network->Overlay().Visible());
    SetAppState(AppState::Foreground);
    EXPECT_FALSE(network->Overlay().Visible());
    EXPECT_EQ(engine->time().timeScale, 1.0f);
}

// ---------------------------------------------------------------- the launcher

TEST_F(NetworkAdsWorld, ASecondLauncherDestroysItsObjectAndTheFirstStaysInCharge) {
    StartNetworkAds();
    engine::GameObject& copy = engine->CreateObject("AdServicesCopy");
    auto& second = copy.AddComponent<AppOpenAdLauncher>();
    // A checked reference, because the plain one dangles once the copy's object is destroyed.
    engine::Ref<AppOpenAdLauncher> secondRef(&second);
    EXPECT_EQ(AppOpenAdLauncher::instance.Get(), launcher);
    engine->StepFrame();
    EXPECT_FALSE(secondRef) << "the copy is gone at the end of its first frame";
    EXPECT_EQ(AppOpenAdLauncher::instance.Get(), launcher);

    // LoadAppOpen again: a new ad, and the next return shows it.
    launcher->LoadAppOpen();
    Pump(1.0);
    SetAppState(AppState::Foreground);
    EXPECT_TRUE(AppOpenOnScreen(*network));
}

TEST_F(NetworkAdsWorld, ActiveAndLoadAppOpenAdLoadsTwoSecondsOfGameTimeLater) {
    StartNetworkAds();
    // With the held ad gone, one that is available later can only come from the delayed load.
    AppOpen().DestroyAppOpenAd();
    launcher->ActiveAndLoadAppOpenAd();
    engine->StepSeconds(1.9);
    // The delay counts game time while the fill counts ad time. Here game time is about 1.92 s
    // including this pump's frame, so no load has been asked for and the extra ad second brings
    // nothing. The next 0.2 s passes the 2 s mark, and the second pump fills the request.
    Pump(1.0);
    EXPECT_FALSE(AppOpen().IsAdAvailable());
    engine->StepSeconds(0.2);
    Pump(1.0);
    EXPECT_TRUE(AppOpen().IsAdAvailable());
}

}  // namespace
}  // namespace ads_test
