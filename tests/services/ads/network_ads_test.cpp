/*
 * Runs the ad controller for a second network SDK beside the mediation manager and checks both the
 * controller and the points where the two meet. Both draw on one simulated network with a single
 * full-screen overlay, so an ad from one side can block the other. They also share the
 * interstitial pacing, which a closed network interstitial restarts, and the rewarded callback,
 * because a reward earned here is paid to the latest request made to the mediation manager.
 * Notifications are handled when a frame drains the main-thread queue; Pump advances the network
 * and then steps a frame, while AdvanceTime alone leaves them waiting.
 */
#include <functional>

#include <gmock/gmock.h>

#include "tests/services/ads/ads_world.h"

namespace ads_test {
namespace {

using carsmash::RemoteValues;
using carsmash::GlobalConstant;
using carsmash::NetworkAds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// ---------------------------------------------------------------- start-up

TEST_F(NetworkAdsWorld, StartUpLoadsEveryFormatAndShowsTheBannerFromTheSettings) {
    StartNetworkAds();
    EXPECT_EQ(NetworkAds::instance.Get(), networkAds);
    // The unit table is indexed by the numeric value of AdFormat, so its order has to follow that
    // enum.
    EXPECT_EQ(networkAds->interstitialID, kNetworkUnits[static_cast<int>(AdFormat::Interstitial)]);
    EXPECT_EQ(networkAds->rewardInterstitialAdUnitId, kNetworkUnits[static_cast<int>(AdFormat::RewardedInterstitial)]);
    EXPECT_THAT(networkAds->deviceIds, ElementsAre("SIMULATOR"));
    EXPECT_TRUE(networkSdk->AppPauseOnBackground());
    const NetworkRequestConfiguration configuration = networkSdk->GetRequestConfiguration();
    EXPECT_EQ(configuration.child_directed_treatment, ChildDirectedTreatment::Unspecified);
    EXPECT_THAT(configuration.test_device_ids, ElementsAre("SIMULATOR"));

    // Strip looks the banner up in the network and gives nothing for one that no longer exists, so
    // the result is asserted before it is read.
    const auto strip = Strip(networkAds->bannerView);
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->loaded && strip->visible) << "the adaptive banner is shown at once";
    EXPECT_EQ(strip->width, kAdFullWidth);
    EXPECT_EQ(strip->position, AdPosition::BottomCenter);
    EXPECT_FALSE(networkAds->rectbannerView) << "no rectangle at start-up";
    EXPECT_FALSE(network->Overlay().Visible()) << "a fresh install shows no app-open ad";
}

TEST_F(NetworkAdsWorld, PaidImpressionsReportMicroUnitsInSinglePrecisionWithTheirFormatAndUnit) {
    StartNetworkAds();
    // The banner paid when it first came on screen (cleared with the spies): a refresh-free
    // banner reports nothing more, so show a full-screen format of each kind.
    struct Case {
        std::function<void()> show;
        // A rewarded interstitial has no type of its own in the revenue report and is expected as
        // Other.
        AdType type;
        AdFormat unit;
    };
    const Case cases[] = {
        {[&] { networkAds->ShowInterstitialAd("Home"); }, AdType::Interstitial, AdFormat::Interstitial},
        {[&] { networkAds->ShowRewardAd("Car_Unlock1"); }, AdType::Rewarded, AdFormat::Rewarded},
        {[&] { networkAds->ShowRewardedInterstitialAd("Gift"); }, AdType::Other, AdFormat::RewardedInterstitial},
    };
    // A payment of 0.01 becomes 10000 micro-units, and dividing in float gives roughly
    // 0.00999999978 once widened to double. Comparing with a plain 0.01 would fail.
    const double revenue = static_cast<double>(static_cast<float>(std::llround(0.01 * 1e6)) / 1000000.0f);
    for (const Case& c : cases) {
        // Emptied for each row, so exactly one report per impression can be asserted and index 0
        // is this row's.
        structured->revenues.clear();
        attribution->tracked.clear();
        c.show();
        Pump(0.0);  // displayed: opened, impression, paid
        ASSERT_EQ(structured->revenues.size(), 1u) << kNetworkUnits[static_cast<int>(c.unit)];
        EXPECT_EQ(structured->revenues[0].amount, revenue);
        EXPECT_EQ(structured->revenues[0].ad_type, c.type);
        EXPECT_EQ(structured->revenues[0].ad_unit_id, kNetworkUnits[static_cast<int>(c.unit)]);
        ASSERT_EQ(attribution->tracked.size(), 1u);
        EXPECT_EQ(attribution->tracked[0].source, "admob_sdk");
        // The overlay has to be finished and its closing handled before the next row, because only
        // one full-screen ad can be up at a time.
        network->CompleteOverlay();
        Pump(0.0);
    }
}

// ---------------------------------------------------------------- interstitial

TEST_F(NetworkAdsWorld, AClosedInterstitialRestartsTheMediationPacingAsAMediationOneDoes) {
    struct Case {
        const char* what;
        std::function<void(NetworkAdsWorld&)> show;
    };
    const Case cases[] = {
        {"mediation", [](NetworkAdsWorld& w) { w.ads->ShowInterstitial("Restart_btn"); }},
        {"network", [](NetworkAdsWorld& w) { w.networkAds->ShowInterstitialAd("Restart_btn"); }},
    };
    StartNetworkAds();
    for (const Case& c : cases) {
        // Each row ends with the gate closed, so it is opened again. The network show does not
        // need it, but only an open gate can reveal that closing the ad resets it.
        OpenGate();
        c.show(*this);
        Pump(0.0);
        ASSERT_TRUE(network->Overlay().Visible()) << c.what;
        EXPECT_TRUE(ads->AdCountStart) << c.what << ": the gate stays open while the ad is up";
        network->CompleteOverlay();
        Pump(0.0);  // closed, then this frame's pacing step
        EXPECT_FALSE(ads->AdCountStart) << c.what;
        // The closing is handled before the pacing step of the same frame, so the count is 0 plus
        // one frame for either SDK.
        EXPECT_EQ(ads->InterAdCount, FrameSeconds()) << c.what << ": counted again from 0 in the closing frame";
        GlobalConstant::IsAppOpen = false;
        // Both rows use up a loaded interstitial, and the pause gives the replacements time to
        // arrive.
        Pump(1.0);  // the next interstitials load
    }
    EXPECT_TRUE(networkAds->isInterAvailable()) << "a closed network interstitial loads the next";
}

// The ad comes up although the gate is closed, since this path never consults it. The event-log
// name is Admob_Rew_Show even for an interstitial, and the expectation keeps that name.
TEST_F(NetworkAdsWorld, InterstitialShowReportsUnderTheRewardedEventLogNamesAndTouchesNoSharedFlag) {
    StartNetworkAds();
    networkAds->ShowInterstitialAd("Home");
    EXPECT_FALSE(GlobalConstant::IsAppOpen);
    EXPECT_FALSE(ads->AdCountStart) << "no pacing check and no pacing change on show";
    EXPECT_THAT(Designs(), ElementsAre("Admob_Interstitial_Show_Home"));
    EXPECT_THAT(EventLogNames(), ElementsAre("Admob_Interstitial_Show_Home", "Admob_Rew_Show"));
    Pump(0.0);
    EXPECT_THAT(structured->events,
                Contains(RecordingStructuredEvents::Event{"Extras", R"({"Admob_Interstitial":{"Network":{"Admob_Native":"Display"}}})"}));

    // A second show while the first is up: the ad was used, so "Fail" and a new load.
    EXPECT_FALSE(networkAds->isInterAvailable());
    design->events.clear();
    // The first ad still fills the screen, but its object counts as used, so this call takes the
    // branch for no available ad: it reports Fail and asks for a load.
    networkAds->ShowInterstitialAd("Home");
    EXPECT_THAT(Designs(), ElementsAre("Admob_Interstitial_Fail_Home"));
    // The handle is empty straight after the call because the new load answers only in a later
    // frame.
    EXPECT_FALSE(networkAds->interstitialAd) << "the used interstitial is destroyed before the new load";
}

TEST_F(NetworkAdsWorld, AnInterstitialThatFailsToShowIsReportedAndReplaced) {
    StartNetworkAds();
    // Any ad on the shared overlay would do; it makes the network refuse the next full-screen show
    // although that ad is loaded.
    ads->ShowRewardedAd({}, "RewardMultiply");  // a mediation ad takes the screen
    Pump(0.0);
    structured->events.clear();
    // The id is kept because the controller lets go of it after the failure, and the check below
    // needs it to ask the SDK about the old ad.
    const NetworkAdId refused = networkAds->interstitialAd;
    networkAds->ShowInterstitialAd("Home");
    Pump(0.0);
    EXPECT_THAT(structured->events,
                Contains(RecordingStructuredEvents::Event{"Extras", R"({"Admob_Interstitial":{"Network":{"Admob_Native":"FailedToDisplay"}}})"}));
    EXPECT_FALSE(networkSdk->FormatOf(refused)) << "the refused interstitial is destroyed";
    network->CompleteOverlay();
    // The replacement was requested when the show failed; this second lets it load.
    Pump(1.0);
    EXPECT_TRUE(networkAds->isInterAvailable());
}

// Start-up fails for every format and then five seconds online pass without a new attempt. The
// only thing that asks again is a show that finds no ad, so the player's first try after an outage
// fails and the next can succeed.
TEST_F(NetworkAdsWorld, AFailedLoadIsNotRetriedUntilAShowFindsNothing) {
    struct Case {
        const char* format;
        // Member functions are stored here, so each call passes the controller as the first
        // argument.
        std::function<void(NetworkAds&, const std::string&)> show;
        std::function<bool(NetworkAds&)> available;
        std::vector<std::string> designs;
        const char* logged;
    };
    const Case cases[] = {
        {"interstitial", &NetworkAds::ShowInterstitialAd, &NetworkAds::isInterAvailable,
         {"Admob_Interstitial_Fail_P"}, "Admob_Rew_Fail"},
        {"rewarded", &NetworkAds::ShowRewardAd, &NetworkAds::isRewardedAdLoaded,
         {"Admob_Rewarded_Click_P", "Admob_Rewarded_Fail_P"}, "Admob_Rew_Fail"},
        {"rewarded interstitial", &NetworkAds::ShowRewardedInterstitialAd,
         &NetworkAds::isRewardedInterstitialAvailable,
         {"Admob_Rewarded_Interstitial_Click_P", "Admob_Rewarded_Interstitial_Fail_P"}, "Admob_RewInter_Fail"},
    };
    BootNetwork();
    // Set before the first frame, which begins the start-up, so that no load can slip through.
    network->SetOffline(true);  // every start-up load fails
    engine->StepFrame();
    Pump(config.init_latency);
    engine->StepFrame();
    Pump(5.0);
    network->SetOffline(false);
    // Ample time online for a retry to succeed, if there were one.
    Pump(5.0);
    for (const Case& c : cases) {
        EXPECT_FALSE(c.available(*networkAds)) << c.format << ": no retry after a failed load";
        design->events.clear();
        eventLog->events.clear();
        // The short placement "P" becomes the suffix of every design event expected in the table.
        c.show(*networkAds, "P");
        EXPECT_EQ(Designs(), c.designs) << c.format;
        EXPECT_THAT(EventLogNames(), Contains(c.logged)) << c.format;
        Pump(1.0);
        EXPECT_TRUE(c.available(*networkAds)) << c.format << ": the failed show asked for a load";
    }
}

// ---------------------------------------------------------------- banners

TEST_F(NetworkAdsWorld, ShowBannerShowsItsBannerAndHidesTheMediationOneOrRequestsANewOne) {
    StartNetworkAds();
    ads->ShowBanner();  // the level start shows the mediation banner
    // Both halves are needed: the lookup can come back empty, and the later checks mean something
    // only if the mediation banner is visible now.
    ASSERT_TRUE(MediationBanner() && MediationBanner()->visible);

    // No banner: a new one is created, loaded and shown; the mediation banner is not touched.
    networkAds->DestroyBannerAd();
    EXPECT_FALSE(networkAds->bannerView) << "a destroyed banner is forgotten";
    sdk->calls.clear();
    networkAds->ShowBanner();
    // The view exists as soon as it is requested, but it is loaded and visible only after the
    // pump.
    ASSERT_TRUE(networkAds->bannerView);
    Pump(1.0);
    auto strip = Strip(networkAds->bannerView);
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->loaded && strip->visible);
    // Creating a new banner takes a different path from showing a held one, and only the latter
    // hides the mediation banner.
    EXPECT_TRUE(MediationBanner()->visible);
    EXPECT_THAT(sdk->calls, Not(Contains("HideBanner banner-unit")));

    // A banner: shown, and the mediation banner hidden.
    networkAds->HideBannerAd();
    // Hiding keeps the view, unlike destroying it, so the next ShowBanner finds a banner and takes
    // the other path.
    EXPECT_FALSE(Strip(networkAds->bannerView)->visible);
    networkAds->ShowBanner();
    // No pump is needed, because the banner is already loaded and changes visibility within the
    // call.
    EXPECT_TRUE(Strip(networkAds->bannerView)->visible);
    EXPECT_FALSE(MediationBanner()->visible);
    EXPECT_THAT(sdk->calls, ElementsAre("HideBanner banner-unit"));
}

TEST_F(NetworkAdsWorld, TheRectangleShowsOnlyWhileItsSwitchIsOnAndGoesWithTheMediationMrec) {
    StartNetworkAds();
    // Switch off: nothing, with no rectangle and with a loaded one.
    networkAds->ShowRectBanner();
    EXPECT_FALSE(networkAds->rectbannerView);
    // Requesting loads the rectangle whatever the switch says; the switch is consulted only when
    // showing.
    networkAds->RequestRectBannerAd();
    Pump(1.0);
    ASSERT_TRUE(Strip(networkAds->rectbannerView));
    EXPECT_TRUE(Strip(networkAds->rectbannerView)->loaded);
    networkAds->ShowRectBanner();
    EXPECT_FALSE(Strip(networkAds->rectbannerView)->visible);

    RemoteValues::networkAdsOn = true;
    networkAds->ShowRectBanner();
    EXPECT_TRUE(Strip(networkAds->rectbannerView)->visible);
    EXPECT_EQ(Strip(networkAds->rectbannerView)->position, AdPosition::BottomLeft);

    // HideMREC clears the controller's handle, so a copy is needed to check that the view itself
    // is gone from the network.
    const NetworkBannerId shown = networkAds->rectbannerView;
    ads->HideMREC();
    EXPECT_FALSE(networkAds->rectbannerView);
    EXPECT_FALSE(Strip(shown)) << "the mediation manager's HideMREC destroys the network rectangle";
    networkAds->ShowRectBanner();
    // The switch is still on, so a show that finds no rectangle goes on to create one.
    EXPECT_TRUE(networkAds->rectbannerView) << "none held: a new one is requested";
}

// ---------------------------------------------------------------- rewards

TEST_F(NetworkAdsWorld, ARewardGoesToTheLatestMediationCallbackWithItsSdkName) {
    struct Case {
        const char* what;
        std::function<void(NetworkAds&)> show;
        bool watchToEnd;
        int rewards;
        // The complete event names the SDK that earned the reward but carries the placement of the
        // mediation request: RewardMultiply, not the Car_Unlock2 given to the network show.
        std::vector<std::string> complete;
    };
    const Case cases[] = {
        {"rewarded", [](NetworkAds& c) { c.ShowRewardAd("Car_Unlock2"); }, true, 1,
         {"Admob_Rew_Rewarded_Complete_RewardMultiply"}},
        {"rewarded interstitial", [](NetworkAds& c) { c.ShowRewardedInterstitialAd("Car_Unlock2"); }, true, 1,
         {"Admob_RewInter_Rewarded_Complete_RewardMultiply"}},
        {"rewarded, closed early", [](NetworkAds& c) { c.ShowRewardAd("Car_Unlock2"); }, false, 0, {}},
        {"rewarded interstitial, closed early", [](NetworkAds& c) { c.ShowRewardedInterstitialAd("Car_Unlock2"); },
         false, 0, {}},
    };
    StartNetworkAds();
    ads->RewardedAdUnitId = "no-such-unit";  // the mediation show fails, leaving its callback registered
    for (const Case& c : cases) {
        int rewards = 0;
        std::vector<std::thread::id> threads;
        // A fresh callback is registered for each row. It replaces the previous one, so a reward
        // is counted only in the row that earned it.
        ads->ShowRewardedAd([&](bool earned) {
            if (earned) ++rewards;
            threads.push_back(std::this_thread::get_id());
        }, "RewardMultiply");
        c.show(*networkAds);
        Pump(0.0);
        ASSERT_TRUE(network->Overlay().Visible()) << c.what;
        if (c.watchToEnd) {
            network->CompleteOverlay();
        } else {
            // Moves time on to the point where the ad may be closed, which is still before its
            // end, so closing it earns nothing.
            network->AdvanceTime(config.Format(AdFormat::Rewarded).close_after);
            ASSERT_TRUE(network->CloseOverlay()) << c.what;
        }
        design->events.clear();
        Pump(0.0);
        // A second frame shows that the reward is not paid again, and would catch one that came
        // late.
        Pump(0.0);
        EXPECT_EQ(rewards, c.rewards) << c.what;
        // Each also accepts an empty list, as in the two rows that are closed early.
        EXPECT_THAT(threads, ::testing::Each(mainThread)) << c.what;
        std::vector<std::string> complete;
        for (const std::string& name : Designs())
            if (name.find("_Complete_") != std::string::npos) complete.push_back(name);
        EXPECT_EQ(complete, c.complete) << c.what;
        Pump(1.0);  // the next ad of that format loads
    }
}

// The flags of both rewards are raised in one queue drain, yet a frame pays only one of them. The
// rewarded ad is paid first, although the rewarded interstitial was watched first here, so the
// order is the controller's and not that of earning.
TEST_F(NetworkAdsWorld, TwoRewardsEarnedInOneFrameAreDeliveredOverTwoFramesRewardedFirst) {
    StartNetworkAds();
    ads->RewardedAdUnitId = "no-such-unit";
    std::vector<std::string> delivered;
    ads->ShowRewardedAd([&](bool earned) {
        if (earned) delivered.push_back(MediationAds::ad_placement_name_rwd);
    }, "OnEngineUpgrade");
    // Both ads run to their end between two frames: both rewards wait in the same queue drain.
    networkAds->ShowRewardedInterstitialAd("X");
    // AdvanceTime is used instead of Pump because Pump would step a frame and deliver the first
    // reward before the second was earned.
    network->AdvanceTime(0.0);
    network->CompleteOverlay();
    network->AdvanceTime(0.0);
    networkAds->ShowRewardAd("X");
    network->AdvanceTime(0.0);
    network->CompleteOverlay();
    network->AdvanceTime(0.0);
    // The show events are dropped here, so what remains in the list comes from the two delivery
    // frames.
    design->events.clear();

    engine->StepFrame();
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_THAT(Designs(), Contains("Admob_Rew_Rewarded_Complete_OnEngineUpgrade"));
    EXPECT_THAT(Designs(), Not(Contains("Admob_RewInter_Rewarded_Complete_OnEngineUpgrade")));
    EXPECT_TRUE(networkAds->giveRewardInter) << "the rewarded interstitial's reward waits for the next frame";

    engine->StepFrame();
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_THAT(Designs(), Contains("Admob_RewInter_Rewarded_Complete_OnEngineUpgrade"));
    engine->StepFrame();
    EXPECT_EQ(delivered.size(), 2u) << "each reward is delivered once";
}

// A rewarded interstitial is held until its replacement has loaded, so for a while the handle is
// set but its ad is used. A show in that interval takes the held ad and reports Show; nothing
// appears and no reward is raised.
TEST_F(NetworkAdsWorld, ARewardedInterstitialShownTwiceIsShownAnywayAndThenReplaced) {
    StartNetworkAds();
    networkAds->ShowRewardedInterstitialAd("Gift");
    Pump(0.0);
    network->CompleteOverlay();
    Pump(0.0);  // closed: a new load is asked for; the used one stays held until it arrives
    Pump(0.0);
    ASSERT_TRUE(networkAds->rewardedInterstitialAd);
    // Availability looks at whether the ad can still be shown, not merely at whether one is held.
    EXPECT_FALSE(networkAds->isRewardedInterstitialAvailable());
    // Compared afterwards to show that presenting a used ad leaves the reward flag as it was.
    const bool rewardBefore = networkAds->giveRewardInter;
    design->events.clear();
    eventLog->events.clear();

    networkAds->ShowRewardedInterstitialAd("Gift");
    EXPECT_THAT(Designs(), ElementsAre("Admob_Rewarded_Interstitial_Click_Gift", "Admob_Rewarded_Interstitial_Show_Gift"));
    EXPECT_THAT(EventLogNames(), Contains("Admob_RewInter_Show"));
    Pump(0.0);
    EXPECT_FALSE(network->Overlay().Visible()) << "a used ad does not come up again";
    EXPECT_EQ(networkAds->giveRewardInter, rewardBefore);
    // The load requested at the first closing completes here and replaces the used ad.
    Pump(1.0);
    EXPECT_TRUE(networkAds->isRewardedInterstitialAvailable());
}

// The static instance follows the newest controller. Once that one is destroyed the handle tests
// false and does not fall back to the earlier controller, although that one still exists.
TEST_F(NetworkAdsWorld, ALaterControllerReplacesTheEarlierOne) {
    BootNetwork();
    engine::GameObject& other = engine->CreateObject("MoreServices");
    auto& later = other.AddComponent<NetworkAds>();
    EXPECT_EQ(NetworkAds::instance.Get(), &later);
    engine->Destroy(&other);
    // Destruction is carried out by the frame, so the handle is checked only after this step.
    engine->StepFrame();
    EXPECT_FALSE(NetworkAds::instance) << "a destroyed controller is not reached";
    ads->HideMREC();  // the hook finds no controller and does nothing
}

}  // namespace
}  // namespace ads_test
