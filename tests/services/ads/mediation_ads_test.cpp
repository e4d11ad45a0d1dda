/*
 * Steps the mediation ad manager frame by frame against a simulated ad network and checks what it
 * asks of the SDK and what it reports. SDK notifications wait in the main-thread queue until a
 * frame drains it; the same frame then pays a pending reward and takes the pacing step, and
 * several tests depend on that order. Pacing, the full-screen flag and the placement names are
 * shared state, partly static, so tests set or clear them before measuring. Tests that need ads
 * ready begin with StartAds, those that need an earlier stage use Boot, and an interstitial can be
 * shown only after the pacing gate has opened.
 */
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "tests/services/ads/ads_world.h"

namespace ads_test {
namespace {

using carsmash::GlobalConstant;
using carsmash::RemoteValues;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------- interstitial pacing

TEST_F(AdsWorld, PacingTakesOneStepPerFrame) {
    // One row is one frame: the four inputs are written, a single step is taken and the two
    // results are compared.
    struct Case {
        const char* what;
        double count;
        bool gate;
        double threshold;
        float timeScale;
        double countAfter;
        bool gateAfter;
    };
    const Case cases[] = {
        {"below the threshold: the frame's scaled time is counted", 3, false, 20, 1, 3 + FrameSeconds(), false},
        {"exactly at the threshold: the gate opens, nothing is added", 20, false, 20, 1, 20, true},
        {"above the threshold: the gate opens", 25, false, 20, 1, 25, true},
        {"threshold 0: opens on the first frame", 0, false, 0, 1, 0, true},
        {"negative threshold: opens on the first frame", 0, false, -4, 1, 0, true},
        {"time scale 0: nothing is counted", 5, false, 20, 0, 5, false},
        {"time scale 2: twice the time is counted", 5, false, 20, 2, 5 + FrameSeconds(2), false},
        {"gate open: nothing changes", 2, true, 20, 1, 2, true},
    };
    Boot();
    engine->StepFrame();  // started
    for (const Case& c : cases) {
        // Inputs are overwritten for every row, the time scale included, so no row depends on what
        // the previous one left behind.
        ads->InterAdCount = c.count;
        ads->AdCountStart = c.gate;
        RemoteValues::InterAd_Status = c.threshold;
        engine->time().timeScale = c.timeScale;
        engine->StepFrame();
        // Exact comparison works because the expected value is formed by the same single addition,
        // such as 3 plus one frame's time.
        EXPECT_EQ(ads->InterAdCount, c.countAfter) << c.what;
        EXPECT_EQ(ads->AdCountStart, c.gateAfter) << c.what;
    }
}

TEST_F(AdsWorld, ShowInterstitialInsideThePacingTimeDoesNothingUntilTheGateOpens) {
    StartAds();
    // At 1/60 s per frame, 15 frames count 0.25 and stay below 0.26, while 16 count about 0.267.
    // The gate is compared before counting, so it takes a 17th frame to find the threshold passed.
    RemoteValues::InterAd_Status = 0.26;
    ads->InterAdCount = 0;
    int frames = 0;
    // The limit of 100 turns a gate that never opens into a failed assertion instead of an endless
    // loop.
    while (!ads->AdCountStart && frames < 100) {
        ads->ShowInterstitial("Restart_btn");
        // Read before the step, because the frame decides on the count it finds and not on the one
        // it leaves.
        const double before = ads->InterAdCount;
        engine->StepFrame();
        ++frames;
        if (ads->AdCountStart) {
            EXPECT_GE(before, 0.26) << "the gate opens on the first frame that finds the count at the threshold";
            EXPECT_EQ(ads->InterAdCount, before) << "nothing is counted in the frame that opens the gate";
        } else {
            EXPECT_LT(before, 0.26);
        }
    }
    ASSERT_TRUE(ads->AdCountStart);
    EXPECT_EQ(frames, 17);  // 16 frames of 1/60 s pass 0.26; the 17th opens the gate
    // Seventeen refused shows have left no trace: the pacing check comes before any report, load,
    // placement change or flag.
    EXPECT_THAT(sdk->calls, IsEmpty()) << "no show and no load inside the pacing time";
    EXPECT_THAT(Designs(), IsEmpty());
    EXPECT_THAT(EventLogNames(), IsEmpty());
    EXPECT_EQ(MediationAds::ad_placement_name_inter, "");
    EXPECT_FALSE(GlobalConstant::IsAppOpen);

    ads->ShowInterstitial("Restart_btn");
    EXPECT_THAT(sdk->calls, ElementsAre("ShowInterstitial inter-unit Restart_btn"));
    EXPECT_THAT(Designs(), ElementsAre("Max_Interstitial_Show_Restart_btn"));
    EXPECT_THAT(EventLogNames(), ElementsAre("Max_Interstitial_Show_Restart_btn", "Max_Inter_Show"));
    EXPECT_EQ(MediationAds::ad_placement_name_inter, "Restart_btn");
    EXPECT_TRUE(GlobalConstant::IsAppOpen);
    EXPECT_TRUE(ads->AdCountStart) << "showing does not close the gate; closing does";
}

TEST_F(AdsWorld, EachResetClosesTheGateAndCountsAgainFromZero) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and reach the
        // world through their parameter.
        void (*reset)(AdsWorld&);
    };
    const Case cases[] = {
        {"this manager's interstitial closed",
         [](AdsWorld& w) {
             // The gate must close through the notification path here: the ad is shown, completed,
             // and its closing handled in the pumped frame.
             w.ads->ShowInterstitial("Restart_btn");
             ASSERT_TRUE(w.network->CompleteOverlay());
             w.Pump(0);
         }},
        {"remote values applied",
         [](AdsWorld& w) {
             // The fetch answer may take several frames to be applied. Stopping at the first frame
             // that finds the gate closed keeps the count at exactly one frame's time.
             w.remote->ReleaseFetches();
             for (int i = 0; i < 10 && w.ads->AdCountStart; ++i) w.engine->StepFrame();
         }},
        {"the network SDK's interstitial closed",
         [](AdsWorld& w) {
             // Called directly, as the restart used when the other SDK's interstitial closes; the
             // following frame supplies the one pacing step that the check expects.
             w.ads->RestartInterPacing();
             w.engine->StepFrame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAds();
        OpenGate();
        c.reset(*this);
        EXPECT_FALSE(ads->AdCountStart);
        // The reset comes before the pacing step of the same frame, so the count is 0 plus one
        // frame and not 0.
        EXPECT_EQ(ads->InterAdCount, FrameSeconds()) << "the frame of the reset counts from 0";
        // The world is rebuilt by hand so that each row starts fresh. The last SetUp leaves a
        // complete world for the fixture's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(AdsWorld, ClosingAnInterstitialReportsItAndLoadsTheNext) {
    StartAds();
    OpenGate();
    ads->ShowInterstitial("WinPanel");
    Pump(0);  // displayed and paid
    EXPECT_THAT(Names(design->events), ElementsAre("Max_Interstitial_Show_WinPanel"));
    // The size is asserted first because the next lines index into the list, and an ASSERT ends
    // the test before an invalid access.
    ASSERT_EQ(structured->events.size(), 2u);
    EXPECT_EQ(structured->events[1].name, "Extras");
    EXPECT_EQ(structured->events[1].json, R"({"Max_interstitial":{"Network":{"Alpha":"Display"}}})");
    ASSERT_EQ(structured->revenues.size(), 1u);
    EXPECT_EQ(structured->revenues[0].ad_unit_id, kInter);
    // The revenue event carries the placement in its name, so the placement stored by the show
    // must still be there when the paid notification is handled.
    EXPECT_EQ(CountOf(eventLog->events, "paid_int_WinPanel"), 1) << "the revenue report reads the placement";
    EXPECT_TRUE(GlobalConstant::IsAppOpen);

    // Cleared so that the check below sees only what closing causes: one load for the next
    // interstitial.
    sdk->calls.clear();
    ASSERT_TRUE(network->CompleteOverlay());
    Pump(0);
    EXPECT_EQ(Designs().back(), "Max_Interstitial_Closed_WinPanel");
    EXPECT_THAT(sdk->calls, ElementsAre("LoadInterstitial inter-unit"));
    EXPECT_FALSE(GlobalConstant::IsAppOpen);
}

// ---------------------------------------------------------------- ads that are not ready

TEST_F(AdsWorld, AShowWithNoAdReadyReportsFailAndRequestsALoad) {
    // Boot and a pump of just the initialisation latency stop half-way through start-up: the loads
    // are requested but no ad is ready.
    Boot();
    engine->StepFrame();
    Pump(config.init_latency);  // loads asked for, none filled yet
    sdk->calls.clear();
    design->events.clear();
    eventLog->events.clear();

    bool paid = false;
    ads->ShowRewardedAd([&](bool) { paid = true; }, "LevelSkipped");
    EXPECT_THAT(sdk->calls, ElementsAre("LoadRewardedAd rewarded-unit"));
    // A rewarded request reports the click before it looks for an ad, so a failure leaves two
    // events. The interstitial below has no click event and leaves one.
    EXPECT_THAT(Designs(), ElementsAre("Max_Rewarded_Click_LevelSkipped", "Max_Rewarded_Fail_LevelSkipped"));
    EXPECT_EQ(EventLogNames().back(), "Max_Rew_Fail");
    // The rewarded path leaves the flag down when nothing can be shown, unlike the interstitial
    // path below.
    EXPECT_FALSE(GlobalConstant::IsAppOpen);

    sdk->calls.clear();
    design->events.clear();
    eventLog->events.clear();
    // Without an open gate the show would return at the pacing check and never reach the test for
    // a ready ad.
    OpenGate();
    ads->ShowInterstitial("Restart_btn");
    EXPECT_THAT(sdk->calls, ElementsAre("LoadInterstitial inter-unit"));
    EXPECT_THAT(Designs(), ElementsAre("Max_Interstitial_Fail_Restart_btn"));
    EXPECT_EQ(EventLogNames().back(), "Max_Inter_Fail");
    EXPECT_TRUE(ads->AdCountStart) << "the gate stays open";
    EXPECT_TRUE(GlobalConstant::IsAppOpen) << "raised past the gate, ready or not";

    // The rewarded callback is still registered, but an ad that merely finishes loading earns
    // nothing.
    Pump(1.0);  // the requested ads arrive; nothing is paid
    EXPECT_FALSE(paid);
    EXPECT_TRUE(sdk->IsInterstitialReady(kInter));
}

// ---------------------------------------------------------------- rewards

TEST_F(AdsWorld, ARewardArrivingOnAnotherThreadIsPaidOnceOnTheMainThreadInsideAFrame) {
    StartAds();
    std::vector<std::thread::id> paidOn;
    // Starts at a number no frame has, so a callback that never ran cannot match the expected
    // frame.
    std::int64_t paidInFrame = -1;
    ads->ShowRewardedAd(
        [&](bool earned) {
            EXPECT_TRUE(earned);
            paidOn.push_back(std::this_thread::get_id());
            paidInFrame = engine->time().frameCount;
        },
        "RewardMultiply");
    EXPECT_TRUE(GlobalConstant::IsAppOpen);
    // Completing only schedules the notifications; they are delivered when the network's time is
    // next advanced, on whichever thread does that.
    ASSERT_TRUE(network->CompleteOverlay());

    // The SDK delivers the displayed, reward and closed notifications from a thread of its own.
    std::thread([&] { network->AdvanceTime(0); }).join();
    EXPECT_TRUE(paidOn.empty());
    EXPECT_FALSE(ads->giveReward) << "nothing is acted on where the notification arrives";
    // The notifications are waiting in the queue, which shows that they were passed on rather than
    // lost.
    EXPECT_GT(engine->mainThread().Pending(), 0u);

    // The frame counter goes up within the step before the callback reads it, so the paying frame
    // is the current number plus one.
    const std::int64_t frame = engine->time().frameCount + 1;
    engine->StepFrame();
    ASSERT_EQ(paidOn.size(), 1u);
    EXPECT_EQ(paidOn[0], mainThread);
    EXPECT_EQ(paidInFrame, frame);
    EXPECT_FALSE(ads->giveReward);
    EXPECT_FALSE(GlobalConstant::IsAppOpen);
    // Complete comes after Closed although the reward was earned first: the reward notification
    // only raises giveReward, and the payment follows once the queue has been drained.
    EXPECT_THAT(Designs(), ElementsAre("Max_Rewarded_Click_RewardMultiply", "Max_Rewarded_Show_RewardMultiply",
                                       "Max_Rewarded_Closed_RewardMultiply", "Max_Rewarded_Complete_RewardMultiply"));
    engine->StepFrames(5);
    EXPECT_EQ(paidOn.size(), 1u) << "delivered once";
    EXPECT_TRUE(ads->RewardActionResult) << "stays registered until the next request";
}

// Pacing counts scaled time, so it stands still in a paused game. Paying a reward depends only on
// the flag and goes ahead.
TEST_F(AdsWorld, TimeScaleZeroStopsThePacingButNotAPendingReward) {
    StartAds();
    int paid = 0;
    ads->ShowRewardedAd([&](bool) { ++paid; }, "RewardClaim");
    engine->time().timeScale = 0;
    // Taken after the scale is set to 0, so from here on even one counted frame would change it.
    const double count = ads->InterAdCount;
    ASSERT_TRUE(network->CompleteOverlay());
    Pump(0);
    EXPECT_EQ(paid, 1);
    engine->StepFrames(30);
    EXPECT_EQ(ads->InterAdCount, count);
    EXPECT_EQ(paid, 1);
}

TEST_F(AdsWorld, ARewardedAdClosedEarlyPaysNothing) {
    StartAds();
    int paid = 0;
    ads->ShowRewardedAd([&](bool) { ++paid; }, "RewardMultiply");
    Pump(5.0);  // the close button is up
    sdk->calls.clear();
    // CloseOverlay leaves the ad before its end, whereas CompleteOverlay watches it through; only
    // the latter earns the reward.
    ASSERT_TRUE(network->CloseOverlay());
    Pump(0);
    // The extra frames would expose a reward that was paid late.
    engine->StepFrames(3);
    EXPECT_EQ(paid, 0);
    EXPECT_EQ(Designs().back(), "Max_Rewarded_Closed_RewardMultiply");
    EXPECT_EQ(CountOf(design->events, "Max_Rewarded_Complete_RewardMultiply"), 0);
    EXPECT_THAT(sdk->calls, ElementsAre("LoadRewardedAd rewarded-unit"));
    EXPECT_FALSE(GlobalConstant::IsAppOpen);
}

// There is one callback and one placement, and each request replaces both even if its own ad
// cannot be shown. The reward earned by the ad on screen therefore goes to the second callback and
// is reported as RewardClaim.
TEST_F(AdsWorld, OnlyTheLatestRewardedRequestIsPaid) {
    StartAds();
    int first = 0, second = 0;
    ads->ShowRewardedAd([&](bool) { ++first; }, "Car_Unlock3");
    ads->ShowRewardedAd([&](bool) { ++second; }, "RewardClaim");  // the ad is on screen: not ready
    ASSERT_TRUE(network->CompleteOverlay());
    Pump(0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(Designs().back(), "Max_Rewarded_Complete_RewardClaim");
}

TEST_F(AdsWorld, RewardsWithoutACallbackAndFromTheNetworkSdkAreReported) {
    Boot();
    engine->StepFrame();
    // Raising the flag by hand reaches the payment with no callback registered, which must still
    // report and must not call an empty function.
    ads->giveReward = true;  // a reward with no request behind it
    engine->StepFrame();
    ads->RewardedCompleteEvent("Admob_Rew");
    // Both names end in an underscore because no request has set a placement yet. The text passed
    // in goes in front, in place of the manager's own Max prefix.
    EXPECT_THAT(Designs(), ElementsAre("Max_Rewarded_Complete_", "Admob_Rew_Rewarded_Complete_"));

    design->events.clear();
    int paid = 0;
    // No ad is loaded this early, so the show itself fails, but it leaves the callback and
    // placement that the next call pays and reports.
    ads->ShowRewardedAd([&](bool) { ++paid; }, "LevelSkipped");
    ads->RewardedCompleteEvent("Admob_RewInter");
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(Designs().back(), "Admob_RewInter_Rewarded_Complete_LevelSkipped");
}

TEST_F(AdsWorld, AFailingRewardCallbackIsReportedOnceAndTheGameGoesOn) {
    StartAds();
    int calls = 0;
    ads->ShowRewardedAd(
        [&](bool) {
            ++calls;
            // The exception is thrown inside the engine's frame; the manager has to catch it, or
            // it would leave Pump and end the test.
            throw std::runtime_error("coin store locked");
        },
        "RewardMultiply");
    ASSERT_TRUE(network->CompleteOverlay());
    const double count = ads->InterAdCount;
    Pump(0);
    EXPECT_EQ(calls, 1);
    // The event name is a fixed prefix with the exception's text appended directly, without a
    // separator.
    EXPECT_EQ(CountOf(design->events, "Exception_RMaxEventcoin store locked"), 1);
    EXPECT_EQ(CountOf(design->events, "Max_Rewarded_Complete_RewardMultiply"), 0);
    EXPECT_EQ(ads->InterAdCount, count) << "the failed update ends before the pacing step";
    engine->StepFrames(3);
    // The flag has to be lowered before the callback runs; otherwise every later frame would call
    // the throwing callback again.
    EXPECT_EQ(calls, 1) << "the flag was cleared: no second delivery";
    EXPECT_GT(ads->InterAdCount, count) << "later frames count again";
}

// The inner request replaces the stored callback while that callback is still running, so the
// manager must keep the running one alive by itself until it returns.
TEST_F(AdsWorld, ARewardCallbackMayStartTheNextRewardedRequest) {
    StartAds();
    int nextPaid = 0;
    // 256 characters do not fit in a string's internal buffer, so the capture owns heap memory and
    // a freed callback is more likely to show up in a memory checker.
    const std::string big(256, 'x');  // captured state that a replaced callback would free under it
    ads->ShowRewardedAd(
        [&, big](bool) {
            ads->ShowRewardedAd([&](bool) { ++nextPaid; }, "Car_Unlock4");
            // Read after the inner request on purpose, when the stored callback has already been
            // replaced.
            EXPECT_EQ(big.size(), 256u);
        },
        "Car_Unlock3");
    ASSERT_TRUE(network->CompleteOverlay());
    Pump(0);
    // The reward being paid belongs to the outer callback and must not be handed to the new
    // request as well.
    EXPECT_EQ(nextPaid, 0);
    EXPECT_EQ(MediationAds::ad_placement_name_rwd, "Car_Unlock4");
}

// ---------------------------------------------------------------- handlers

TEST_F(AdsWorld, HandlersLowerTheFullScreenFlagAndAskForTheNextAd) {
    struct Case {
        const char* what;
        void (*run)(MediationAds&, const MediationAds::AdInfo&);  // one handler, called as the SDK would
        // The flag is raised before every row, so false means that the handler lowered it and true
        // that it left it alone.
        bool appOpenAfter;
        std::vector<std::string> calls;
        std::vector<std::string> designs;
        std::vector<std::string> eventLog;
    };
    const MediationAds::AdInfo info{.ad_unit_identifier = kInter, .network_name = "Alpha"};
    using Info = MediationAds::AdInfo;
    const Case cases[] = {
        {"interstitial load failed", [](MediationAds& m, const Info&) { m.OnInterstitialLoadFailedEvent(kInter, {}); },
         true, {}, {}, {"Max_Inter_FailToLoad"}},
        {"interstitial display failed",
         [](MediationAds& m, const Info& i) { m.OnInterstitialAdFailedToDisplayEvent(kInter, {}, i); },
         false, {"LoadInterstitial inter-unit"}, {}, {}},
        {"interstitial clicked", [](MediationAds& m, const Info& i) { m.OnInterstitialClickedEvent(kInter, i); },
         true, {}, {"Max_Interstitial_Clicked_Restart_btn"}, {"Max_Interstitial_Clicked_Restart_btn"}},
        {"rewarded load failed", [](MediationAds& m, const Info&) { m.OnRewardedAdLoadFailedEvent(kRewarded, {}); },
         false, {"LoadRewardedAd rewarded-unit"}, {}, {}},
        {"rewarded display failed",
         [](MediationAds& m, const Info& i) { m.OnRewardedAdFailedToDisplayEvent(kRewarded, {}, i); },
         false, {"LoadRewardedAd rewarded-unit"}, {}, {}},
        {"rewarded clicked", [](MediationAds& m, const Info& i) { m.OnRewardedAdClickedEvent(kRewarded, i); },
         true, {}, {"Max_Rewarded_Clicked_Car_Unlock2"}, {"Max_Rewarded_Clicked_Car_Unlock2"}},
        {"rewarded displayed", [](MediationAds& m, const Info& i) { m.OnRewardedAdDisplayedEvent(kRewarded, i); },
         true, {}, {}, {}},
    };
    Boot();
    engine->StepFrame();
    engine->StepFrame();  // the bootstrap is initialised: event-log events go out
    // The event-log expectations hold only once this is set, so the test stops here rather than
    // failing in every row.
    ASSERT_TRUE(RemoteValues::remoteConfigReady);
    // The click events take their suffix from these static names, and no show has filled them in
    // this test.
    MediationAds::ad_placement_name_inter = "Restart_btn";
    MediationAds::ad_placement_name_rwd = "Car_Unlock2";
    for (const Case& c : cases) {
        GlobalConstant::IsAppOpen = true;
        sdk->calls.clear();
        design->events.clear();
        eventLog->events.clear();
        c.run(*ads, info);
        EXPECT_EQ(GlobalConstant::IsAppOpen, c.appOpenAfter) << c.what;
        EXPECT_EQ(sdk->calls, c.calls) << c.what;
        EXPECT_EQ(Designs(), c.designs) << c.what;
        EXPECT_EQ(EventLogNames(), c.eventLog) << c.what;
    }
}

TEST_F(AdsWorld, EveryNotificationIsHandledOnTheMainThread) {
    Boot();
    engine->StepFrame();  // asks the SDK to initialise
    // All ad work, start-up to a closed interstitial, runs on another thread.
    auto offThread = [&](double seconds) { std::thread([&] { network->AdvanceTime(seconds); }).join(); };

    offThread(config.init_latency);
    EXPECT_THAT(sdk->calls, ElementsAre("Initialize")) << "the initialised handler waits for the frame";
    engine->StepFrame();
    EXPECT_THAT(sdk->calls, ElementsAre("Initialize", "LoadInterstitial inter-unit", "LoadRewardedAd rewarded-unit",
                                        "CreateBanner banner-unit"));

    offThread(1.0);
    // The banner has loaded on the network side, but the manager's own flag changes only when its
    // handler runs in a frame.
    EXPECT_FALSE(ads->isBannerLoaded);
    engine->StepFrame();
    EXPECT_TRUE(ads->isBannerLoaded);

    OpenGate();
    ads->ShowInterstitial("Restart_btn");
    ASSERT_TRUE(network->CompleteOverlay());
    offThread(0);
    // The closed notification has arrived but is still queued, so the gate has not been reset yet.
    EXPECT_TRUE(ads->AdCountStart);
    engine->StepFrame();
    EXPECT_FALSE(ads->AdCountStart);

    // Without these two checks the loops below would pass on empty lists and prove nothing.
    ASSERT_FALSE(design->events.empty());
    ASSERT_FALSE(eventLog->events.empty());
    for (const Call& call : design->events) EXPECT_EQ(call.thread, mainThread) << call.name;
    for (const Call& call : eventLog->events) EXPECT_EQ(call.thread, mainThread) << call.name;
    EXPECT_EQ(CountOf(design->events, "Max_Interstitial_Closed_Restart_btn"), 1);
}

// ---------------------------------------------------------------- banner, MREC, debugger

TEST_F(AdsWorld, TheBannerSitsBottomCentreAdaptiveOnTransparentWhite) {
    StartAds();
    const std::vector<AdBannerState> banners = network->Banners();
    ASSERT_EQ(banners.size(), 1u);
    const AdBannerState& banner = banners[0];
    EXPECT_EQ(banner.unit_id, kBanner);
    EXPECT_EQ(banner.format, AdFormat::Banner);
    EXPECT_EQ(banner.position, AdPosition::BottomCenter);
    EXPECT_EQ(banner.width, kAdFullWidth);
    // White with an alpha of 0, so the strip behind an adaptive banner stays invisible.
    EXPECT_EQ(banner.background, (AdColor{1, 1, 1, 0}));
    EXPECT_EQ(sdk->inner.BannerExtraParameter(kBanner, "adaptive_banner"), "true");
    EXPECT_TRUE(banner.loaded);
    EXPECT_FALSE(banner.visible) << "hidden until the level start asks for it";
    EXPECT_TRUE(ads->isBannerLoaded);
}

TEST_F(AdsWorld, ShowBannerWaitsForALoadedBannerWhileTheOtherOperationsAlwaysAsk) {
    struct Case {
        const char* what;
        // The share of banner loads that succeed: 1.0 fills the request and 0.0 makes it fail,
        // which leaves isBannerLoaded false.
        double fill;
        void (*operation)(MediationAds&);
        std::vector<std::string> calls;
        // Only the toggle changes isBannerShowing: once gives true, twice gives false again.
        // ShowBanner and ShowMaxBanner leave it as it was.
        bool showingAfter;
    };
    const Case cases[] = {
        {"loaded: ShowBanner", 1.0, [](MediationAds& m) { m.ShowBanner(); }, {"ShowBanner banner-unit"}, false},
        {"failed: ShowBanner", 0.0, [](MediationAds& m) { m.ShowBanner(); }, {}, false},
        {"failed: ShowMaxBanner", 0.0, [](MediationAds& m) { m.ShowMaxBanner(); }, {"ShowBanner banner-unit"}, false},
        {"failed: toggle shows", 0.0, [](MediationAds& m) { m.ToggleBannerVisibility(); }, {"ShowBanner banner-unit"}, true},
        {"loaded: toggle twice hides again", 1.0,
         [](MediationAds& m) {
             m.ToggleBannerVisibility();
             m.ToggleBannerVisibility();
         },
         {"ShowBanner banner-unit", "HideBanner banner-unit"}, false},
        {"HideMaxBanner", 1.0, [](MediationAds& m) { m.HideMaxBanner(); }, {"HideBanner banner-unit"}, false},
        {"HideBanner and RequestBanner do nothing", 1.0,
         [](MediationAds& m) {
             m.HideBanner();
             m.RequestBanner();
         },
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Begins from the default settings so that one row's fill rate does not carry over, and is
        // set before StartAds, which makes the first banner load.
        config = TestConfig();
        config.Format(AdFormat::Banner).fill = c.fill;
        StartAds();
        EXPECT_EQ(ads->isBannerLoaded, c.fill > 0);
        c.operation(*ads);
        EXPECT_EQ(sdk->calls, c.calls);
        EXPECT_EQ(ads->isBannerShowing, c.showingAfter);
        TearDown();
        SetUp();
    }
}

TEST_F(AdsWorld, CreatingTheBannerAgainKeepsOneSetOfHandlers) {
    StartAds();
    // Start-up has already created the banner, so this is the second creation. Handlers added
    // twice would turn the single impression below into two revenue reports.
    ads->WaitBannerAd();
    Pump(1.0);
    ASSERT_TRUE(ads->isBannerLoaded);
    ads->ShowBanner();
    Pump(0);  // on screen: one impression paid
    EXPECT_EQ(network->Banners().size(), 1u);
    EXPECT_EQ(structured->revenues.size(), 1u) << "one revenue report per impression";
}

TEST_F(AdsWorld, MrecAndDebuggerAreTheSdksOwn) {
    StartAds();
    int rectanglesDestroyed = 0;
    // HideMREC also calls this static hook, through which the other SDK's rectangle is removed;
    // counting the calls shows that it runs exactly once.
    MediationAds::destroyNetworkRectBanner = [&] { ++rectanglesDestroyed; };
    ads->InitializeMRecAds();
    const std::vector<AdBannerState> views = network->Banners();
    // The first entry is the banner made at start-up, so the new rectangle is the second.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1].format, AdFormat::Mrec);
    EXPECT_EQ(views[1].unit_id, kMrec);
    EXPECT_EQ(views[1].position, AdPosition::BottomLeft);
    ads->HideMREC();
    EXPECT_EQ(sdk->calls.back(), "HideMRec mrec-unit");
    EXPECT_EQ(rectanglesDestroyed, 1);

    ads->ShowMediationDebugger();
    EXPECT_EQ(network->Overlay().kind, AdOverlayKind::DebugScreen);
}

}  // namespace
}  // namespace ads_test
