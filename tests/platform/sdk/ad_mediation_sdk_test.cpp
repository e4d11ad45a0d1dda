/*
 * Checks the local mediation SDK end to end on a simulated ad network whose clock moves only when
 * a test advances it. A test builds a rig, starts the SDK, loads an ad or creates a banner, and
 * then mixes user actions with AdvanceTime. Notifications land as short strings in recorders, so a
 * test can compare a whole sequence at once. Timing expectations rest on the fixed latencies and
 * lengths of the shared configuration, so changing a value there shifts what many tests expect.
 * Advancing by zero lets notifications that are already due arrive without moving the clock.
 */
#include "platform/sdk/ad_mediation_sdk_local.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/core/log.h"

namespace {

using namespace engine::sdk;

// The tests treat these as opaque names: a unit is valid only because TestConfig registers it for
// its format, and a string that is not registered must fail with InvalidUnit.
const std::string kInter = "inter-unit";
const std::string kRewarded = "rewarded-unit";
const std::string kBanner = "banner-unit";
const std::string kMrec = "mrec-unit";

// Every request fills after exactly 1 s; the SDK starts in 0.5 s; ads do not close themselves
// early or get tapped unless a test says so.
AdNetworkConfig TestConfig() {
    AdNetworkConfig config;
    // The seed fixes the random draws, yet no test relies on a particular draw: chances are set to
    // 0 or 1, and drawn values are checked against a range or a list.
    config.seed = 11;
    config.init_latency = 0.5;
    config.networks = {"Alpha", "Beta", "Gamma"};
    for (AdFormatSettings& format : config.formats) {
        format.fill = 1.0;
        // Equal bounds leave the latency no room to vary; the 0.75 s plus 0.25 s steps in the load
        // test depend on it.
        format.latency_min = format.latency_max = 1.0;
        format.early_close = 0.0;
        format.click = 0.0;
        format.revenue_min = 0.01;
        format.revenue_max = 0.02;
    }
    AdFormatSettings& rewarded = config.Format(AdFormat::Rewarded);
    // Tests need the gap between these two values: from 5 s to 15 s the ad can be closed without a
    // reward, and at 15 s it pays the reward out.
    rewarded.length = 15.0;
    rewarded.close_after = 5.0;
    rewarded.reward_label = "coins";
    rewarded.reward_amount = 3;
    config.Format(AdFormat::Interstitial).length = 5.0;
    config.Format(AdFormat::Interstitial).close_after = 5.0;
    config.Format(AdFormat::Banner).refresh = 30.0;
    config.settings.mediation_sdk_key = "test-sdk-key";
    config.settings.mediation_units[static_cast<int>(AdFormat::Interstitial)] = kInter;
    config.settings.mediation_units[static_cast<int>(AdFormat::Rewarded)] = kRewarded;
    config.settings.mediation_units[static_cast<int>(AdFormat::Banner)] = kBanner;
    config.settings.mediation_units[static_cast<int>(AdFormat::Mrec)] = kMrec;
    return config;
}

// Writes down every notification of one format, in order, with the ad information it carried.
struct Recorder {
    struct Entry {
        std::string what;
        MediationAdInfo info;
    };
    // Mutable because the const readers Log and Find lock it too.
    mutable std::mutex mutex;
    std::vector<Entry> entries;

    void Add(std::string what, const MediationAdInfo& info = {}) {
        std::lock_guard lock(mutex);
        entries.push_back({std::move(what), info});
    }
    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex);
        std::vector<std::string> log;
        for (const Entry& entry : entries) log.push_back(entry.what);
        return log;
    }
    // Gives a copy of the oldest entry whose text matches exactly, so failures must be looked up
    // with their code included. With no match the result is empty, and a caller that uses -> on it
    // directly must know that the event has happened.
    std::optional<Entry> Find(std::string_view what) const {
        std::lock_guard lock(mutex);
        for (const Entry& entry : entries) {
            if (entry.what == what) return entry;
        }
        return std::nullopt;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        entries.clear();
    }

    // Builds the callbacks for AddListener. They keep a raw pointer to this recorder, so it must
    // stay alive and in place until the listener is removed or the SDK is gone. The unit name is
    // ignored, which means two units of one format would mix in the same log.
    MediationAdEvents Events() {
        MediationAdEvents events;
        auto error = [](const MediationErrorInfo& e) { return std::to_string(static_cast<int>(e.code)); };
        events.on_loaded = [this](const std::string&, const MediationAdInfo& info) { Add("loaded", info); };
        events.on_load_failed = [this, error](const std::string&, const MediationErrorInfo& e) { Add("load_failed:" + error(e)); };
        events.on_displayed = [this](const std::string&, const MediationAdInfo& info) { Add("displayed", info); };
        events.on_display_failed = [this, error](const std::string&, const MediationErrorInfo& e, const MediationAdInfo& info) {
            Add("display_failed:" + error(e), info);
        };
        events.on_clicked = [this](const std::string&, const MediationAdInfo& info) { Add("clicked", info); };
        events.on_hidden = [this](const std::string&, const MediationAdInfo& info) { Add("hidden", info); };
        events.on_revenue_paid = [this](const std::string&, const MediationAdInfo& info) { Add("revenue", info); };
        events.on_received_reward = [this](const std::string&, const MediationReward& reward, const MediationAdInfo& info) {
            Add("reward:" + reward.label + ":" + std::to_string(reward.amount), info);
        };
        events.on_expanded = [this](const std::string&, const MediationAdInfo& info) { Add("expanded", info); };
        events.on_collapsed = [this](const std::string&, const MediationAdInfo& info) { Add("collapsed", info); };
        return events;
    }
};

std::string Code(AdErrorCode code) { return std::to_string(static_cast<int>(code)); }

// A manual-clock network, the SDK over it and a recorder per format.
struct Rig {
    explicit Rig(AdNetworkConfig config = TestConfig()) : network(std::move(config), AdNetworkClock::Manual), sdk(network) {
        sdk.AddListener(AdFormat::Interstitial, inter.Events());
        sdk.AddListener(AdFormat::Rewarded, rewarded.Events());
        sdk.AddListener(AdFormat::Banner, banner.Events());
        sdk.AddListener(AdFormat::Mrec, mrec.Events());
    }
    // Sets the key before Initialize, because without one the SDK never comes up, then advances by
    // exactly the configured start time. A failed ASSERT here returns only from this helper; the
    // test itself carries on.
    void Start() {
        sdk.SetSdkKey(network.Config().settings.mediation_sdk_key);
        sdk.Initialize({});
        network.AdvanceTime(0.5);
        ASSERT_TRUE(sdk.IsInitialized());
    }
    // Needs a started SDK. The advance moves the shared clock, so another load already under way
    // is filled as well. Clearing drops the loaded entry, so the rewarded logs of the tests that
    // use this begin with displayed.
    void LoadRewarded() {
        sdk.LoadRewardedAd(kRewarded);
        network.AdvanceTime(1.0);
        ASSERT_TRUE(sdk.IsRewardedAdReady(kRewarded));
        rewarded.Clear();
    }

    Recorder inter, rewarded, banner, mrec;  // declared before the SDK: they outlive its notifications
    LocalAdNetwork network;
    // Declared after the network because it is built on a reference to it; reverse destruction
    // then ends the SDK first.
    LocalMediationAdSdk sdk;
};

class MediationSdk : public ::testing::Test {
protected:
    void SetUp() override { engine::log::SetQuiet(true); }
    void TearDown() override { engine::log::SetQuiet(false); }
};

TEST_F(MediationSdk, InitialisationCompletesForEveryCallerWithTheConfiguration) {
    Rig rig;
    rig.sdk.SetSdkKey("key");
    rig.sdk.SetHasUserConsent(true);
    std::vector<MediationSdkConfiguration> seen;
    rig.sdk.Initialize([&](const MediationSdkConfiguration& c) { seen.push_back(c); });
    rig.sdk.Initialize([&](const MediationSdkConfiguration& c) { seen.push_back(c); });
    rig.network.AdvanceTime(0.4);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(rig.sdk.IsInitialized());
    rig.network.AdvanceTime(0.1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].is_successfully_initialized);
    EXPECT_TRUE(seen[0].has_user_consent);
    EXPECT_EQ(seen[0].country_code, "US");
    rig.sdk.Initialize([&](const MediationSdkConfiguration& c) { seen.push_back(c); });  // already up: completes at once
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MediationSdk, WithoutAnSdkKeyItNeverInitialisesAndLoadsFail) {
    Rig rig;
    bool initialised = false;
    // No key was set before this call. The 10 s that follow are twenty times the normal start
    // time, so a late start would show.
    rig.sdk.Initialize([&](const MediationSdkConfiguration&) { initialised = true; });
    rig.network.AdvanceTime(10.0);
    EXPECT_FALSE(initialised);
    rig.sdk.LoadInterstitial(kInter);
    rig.network.AdvanceTime(2.0);
    EXPECT_EQ(rig.inter.Log(), std::vector<std::string>{"load_failed:" + Code(AdErrorCode::NotInitialized)});
}

TEST_F(MediationSdk, LoadsFillOrFailAsConfigured) {
    struct Case {
        double fill;
        bool offline;
        std::string unit_suffix;
        std::string expected;
    };
    // Four cases for two formats give eight independent rigs. Each later row changes one thing
    // from the first: the fill chance, the connection or the unit name. This ties each error code
    // to a single cause.
    const Case cases[] = {
        {1.0, false, "", "loaded"},
        {0.0, false, "", "load_failed:" + Code(AdErrorCode::NoFill)},
        {1.0, true, "", "load_failed:" + Code(AdErrorCode::NoNetwork)},
        {1.0, false, "-unknown", "load_failed:" + Code(AdErrorCode::InvalidUnit)},
    };
    for (const Case& c : cases) {
        for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded}) {
            AdNetworkConfig config = TestConfig();
            config.Format(format).fill = c.fill;
            config.offline = c.offline;
            Rig rig(std::move(config));
            rig.Start();
            const bool inter = format == AdFormat::Interstitial;
            const std::string unit = (inter ? kInter : kRewarded) + c.unit_suffix;
            Recorder& recorder = inter ? rig.inter : rig.rewarded;
            inter ? rig.sdk.LoadInterstitial(unit) : rig.sdk.LoadRewardedAd(unit);
            // Stops at 0.75 s of the 1 s latency; the remaining 0.25 s then brings the answer.
            // Failures are held to the same delay as fills.
            rig.network.AdvanceTime(0.75);
            EXPECT_TRUE(recorder.Log().empty()) << "the answer comes after the latency";
            rig.network.AdvanceTime(0.25);
            EXPECT_EQ(recorder.Log(), std::vector<std::string>{c.expected}) << AdFormatName(format) << " fill " << c.fill;
            const bool ready = inter ? rig.sdk.IsInterstitialReady(unit) : rig.sdk.IsRewardedAdReady(unit);
            EXPECT_EQ(ready, c.expected == "loaded");
        }
    }
}

TEST_F(MediationSdk, RewardedAdWatchedToTheEndRewardsThenHides) {
    Rig rig;
    rig.Start();
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "RewardMultiply");
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue"}));
    EXPECT_FALSE(rig.sdk.IsRewardedAdReady(kRewarded)) << "a shown ad is used up";

    AdOverlayState overlay = rig.network.Overlay();
    EXPECT_EQ(overlay.kind, AdOverlayKind::Ad);
    EXPECT_EQ(overlay.format, AdFormat::Rewarded);
    EXPECT_EQ(overlay.placement, "RewardMultiply");
    EXPECT_DOUBLE_EQ(overlay.seconds_left, 15.0);
    EXPECT_FALSE(overlay.close_available);
    EXPECT_TRUE(overlay.rewarded);

    // 14.5 s is past the 5 s close mark but short of the end, so closing is possible while the
    // reward is still to come.
    rig.network.AdvanceTime(14.5);
    EXPECT_EQ(rig.rewarded.Log().size(), 2u);
    EXPECT_DOUBLE_EQ(rig.network.Overlay().seconds_left, 0.5);
    EXPECT_TRUE(rig.network.Overlay().close_available);
    rig.network.AdvanceTime(0.5);
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue", "reward:coins:3", "hidden"}));
    EXPECT_FALSE(rig.network.Overlay().Visible());
    EXPECT_EQ(rig.rewarded.Find("hidden")->info.placement, "RewardMultiply");
}

TEST_F(MediationSdk, RewardedAdClosedEarlyHidesWithoutReward) {
    Rig rig;
    rig.Start();
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "LevelSkipped");
    rig.network.AdvanceTime(2.0);
    // At 2 s the 5 s mark is not reached, so the close is refused and the ad runs on; 4 s later,
    // at 6 s, it is accepted.
    EXPECT_FALSE(rig.network.CloseOverlay()) << "no close button before close_after";
    rig.network.AdvanceTime(4.0);
    EXPECT_TRUE(rig.network.CloseOverlay());
    EXPECT_FALSE(rig.network.Overlay().Visible());
    // 6 s + 20 s is well beyond 15 s, so an end timer still active after the close would add a
    // reward here.
    rig.network.AdvanceTime(20.0);  // past the end it would have had
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue", "hidden"}));
}

TEST_F(MediationSdk, SimulatedPlayerClosesEarlyWithTheConfiguredChance) {
    AdNetworkConfig config = TestConfig();
    config.Format(AdFormat::Rewarded).early_close = 1.0;
    Rig rig(std::move(config));
    rig.Start();
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "Car_Unlock3");
    // 4.75 s is just under the 5 s mark. The next 10 s end at 14.75 s, still before the ad's own
    // end at 15 s, so the hidden entry can only come from the early close.
    rig.network.AdvanceTime(4.75);
    EXPECT_TRUE(rig.network.Overlay().Visible()) << "not before the close button shows";
    rig.network.AdvanceTime(10.0);
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue", "hidden"}));
}

TEST_F(MediationSdk, WithoutAutoCloseTheAdWaitsForTheCloseButtonAfterItsEnd) {
    AdNetworkConfig config = TestConfig();
    config.auto_close = false;
    Rig rig(std::move(config));
    rig.Start();
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "RewardClaim");
    rig.network.AdvanceTime(60.0);
    const AdOverlayState overlay = rig.network.Overlay();
    ASSERT_TRUE(overlay.Visible());
    // The end was 45 s ago: the countdown stays at 0 and does not go negative, and the reward has
    // been given even though the ad is still up.
    EXPECT_EQ(overlay.seconds_left, 0.0);
    EXPECT_TRUE(overlay.close_available);
    EXPECT_TRUE(overlay.reward_granted);
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue", "reward:coins:3"}));
    EXPECT_TRUE(rig.network.CloseOverlay());
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.rewarded.Log().back(), "hidden");
    EXPECT_EQ(rig.rewarded.Log().size(), 4u);
}

TEST_F(MediationSdk, CompleteOverlayRunsTheAdToItsEndAtOnce) {
    Rig rig;
    rig.Start();
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "OnEngineUpgrade");
    // Completing must not skip steps: the log shows the same four entries, in the same order, as
    // an ad watched for its full 15 s.
    EXPECT_TRUE(rig.network.CompleteOverlay());
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.rewarded.Log(), (std::vector<std::string>{"displayed", "revenue", "reward:coins:3", "hidden"}));
    rig.network.AdvanceTime(30.0);
    EXPECT_EQ(rig.rewarded.Log().size(), 4u) << "the end timer of a completed ad does nothing";
    EXPECT_FALSE(rig.network.CompleteOverlay());
}

TEST_F(MediationSdk, ShowWithoutReadyAdReportsDisplayFailure) {
    Rig rig;
    rig.Start();
    rig.sdk.ShowInterstitial(kInter, "Restart_btn");
    rig.network.AdvanceTime(0.0);
    ASSERT_EQ(rig.inter.Log(), std::vector<std::string>{"display_failed:" + Code(AdErrorCode::NotReady)});
    const MediationAdInfo info = rig.inter.entries[0].info;
    EXPECT_EQ(info.ad_unit_identifier, kInter);
    EXPECT_EQ(info.placement, "Restart_btn");
    EXPECT_EQ(info.ad_format, "INTER");
    EXPECT_FALSE(rig.network.Overlay().Visible());
}

TEST_F(MediationSdk, SecondFullScreenAdWhileOneIsUpFailsToDisplay) {
    Rig rig;
    rig.Start();
    rig.sdk.LoadInterstitial(kInter);
    // The interstitial was requested just before, so the 1 s inside LoadRewarded fills both. That
    // helper clears only the rewarded recorder, which is why loaded still stands in the
    // interstitial log.
    rig.LoadRewarded();
    rig.sdk.ShowRewardedAd(kRewarded, "RewardMultiply");
    rig.sdk.ShowInterstitial(kInter, "Restart_btn");
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.inter.Log(), (std::vector<std::string>{"loaded", "display_failed:" + Code(AdErrorCode::AlreadyShowing)}));
    EXPECT_EQ(rig.network.Overlay().format, AdFormat::Rewarded);
}

TEST_F(MediationSdk, RevenueNotificationCarriesTheAdInformation) {
    Rig rig;
    rig.Start();
    rig.sdk.LoadInterstitial(kInter);
    rig.network.AdvanceTime(1.0);
    EXPECT_EQ(rig.inter.Find("loaded")->info.placement, "") << "no placement before the show";
    rig.sdk.ShowInterstitial(kInter, "Restart_btn");
    rig.network.AdvanceTime(0.0);

    const auto paid = rig.inter.Find("revenue");
    ASSERT_TRUE(paid);
    const MediationAdInfo& info = paid->info;
    EXPECT_EQ(info.ad_unit_identifier, kInter);
    EXPECT_EQ(info.ad_format, "INTER");
    EXPECT_EQ(info.placement, "Restart_btn");
    EXPECT_TRUE(info.network_name == "Alpha" || info.network_name == "Beta" || info.network_name == "Gamma") << info.network_name;
    EXPECT_GE(info.revenue, 0.01);
    EXPECT_LE(info.revenue, 0.02);
    EXPECT_EQ(info.revenue_precision, "estimated");
    EXPECT_FALSE(info.network_placement.empty());
    EXPECT_EQ(info.creative_identifier.size(), 16u);
    EXPECT_EQ(info.latency_millis, 1000);
    // Every notification of one impression tells of the same ad.
    EXPECT_EQ(rig.inter.Find("displayed")->info.creative_identifier, info.creative_identifier);
    // The revenue is settled by the time the ad loads; the exact comparison of floating-point
    // values holds because the same figure is reported again, not drawn anew.
    EXPECT_EQ(rig.inter.Find("loaded")->info.revenue, info.revenue);
    EXPECT_EQ(rig.network.Overlay().network_name, info.network_name);
}

TEST_F(MediationSdk, TappingTheAdReportsAClick) {
    Rig rig;
    rig.Start();
    rig.sdk.LoadInterstitial(kInter);
    rig.network.AdvanceTime(1.0);
    rig.sdk.ShowInterstitial(kInter, "Restart_btn");
    // The click comes straight after the show, with no clock step between, so the overlay must
    // already accept it. It does not end the ad: hidden comes when the 5 s are over.
    EXPECT_TRUE(rig.network.ClickOverlay());
    rig.network.AdvanceTime(5.0);
    EXPECT_EQ(rig.inter.Log(), (std::vector<std::string>{"loaded", "displayed", "revenue", "clicked", "hidden"}));
}

TEST_F(MediationSdk, BannerLoadsAtCreationAndPaysWhenFirstOnScreen) {
    Rig rig;
    rig.Start();
    rig.sdk.CreateBanner(kBanner, AdPosition::BottomCenter);
    rig.sdk.SetBannerExtraParameter(kBanner, "adaptive_banner", "true");
    rig.sdk.SetBannerBackgroundColor(kBanner, {1.0f, 1.0f, 1.0f, 0.0f});
    rig.network.AdvanceTime(1.0);
    EXPECT_EQ(rig.banner.Log(), std::vector<std::string>{"loaded"}) << "hidden: no impression yet";

    std::vector<AdBannerState> banners = rig.network.Banners();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].position, AdPosition::BottomCenter);
    EXPECT_EQ(banners[0].width, kAdFullWidth);
    EXPECT_EQ(banners[0].background, (AdColor{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(banners[0].loaded);
    EXPECT_FALSE(banners[0].visible);
    EXPECT_EQ(rig.sdk.BannerExtraParameter(kBanner, "adaptive_banner"), "true");

    rig.sdk.ShowBanner(kBanner);
    // Show, hide and show again before the log is read: the creative must still be paid for only
    // once.
    rig.sdk.HideBanner(kBanner);
    rig.sdk.ShowBanner(kBanner);
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.banner.Log(), (std::vector<std::string>{"loaded", "revenue"})) << "one creative pays once";
    EXPECT_EQ(rig.banner.Find("revenue")->info.ad_format, "BANNER");

    // 30 s to the refresh plus 1 s of latency make 31 s; a shorter step could miss the second
    // pair.
    rig.network.AdvanceTime(31.0);  // refreshed while on screen: a new creative, a new impression
    EXPECT_EQ(rig.banner.Log(), (std::vector<std::string>{"loaded", "revenue", "loaded", "revenue"}));

    rig.sdk.DestroyBanner(kBanner);
    EXPECT_TRUE(rig.network.Banners().empty());
    rig.network.AdvanceTime(100.0);
    EXPECT_EQ(rig.banner.Log().size(), 4u) << "a destroyed banner does not refresh";
}

TEST_F(MediationSdk, FailedBannerLoadIsRetriedAtTheNextRefresh) {
    Rig rig;
    rig.Start();
    rig.network.SetOffline(true);
    rig.sdk.CreateBanner(kBanner, AdPosition::BottomCenter);
    rig.sdk.ShowBanner(kBanner);
    rig.network.AdvanceTime(1.0);
    EXPECT_EQ(rig.banner.Log(), std::vector<std::string>{"load_failed:" + Code(AdErrorCode::NoNetwork)});
    // A failed load keeps the banner itself, so index 0 is still valid and no new CreateBanner is
    // needed.
    EXPECT_FALSE(rig.network.Banners()[0].loaded);
    rig.network.SetOffline(false);
    // 30 s to the refresh plus 1 s of latency. The banner is already shown, so the successful
    // retry brings its revenue too, and that is the last entry.
    rig.network.AdvanceTime(31.0);
    EXPECT_EQ(rig.banner.Log().back(), "revenue");
    EXPECT_TRUE(rig.network.Banners()[0].loaded);
}

TEST_F(MediationSdk, MrecTapOpensAndClosesItsLandingPage) {
    Rig rig;
    rig.Start();
    rig.sdk.CreateMRec(kMrec, AdPosition::BottomLeft);
    rig.network.AdvanceTime(1.0);
    const AdBannerId mrec = rig.sdk.BannerOf(AdFormat::Mrec, kMrec);
    EXPECT_FALSE(rig.network.ClickBanner(mrec)) << "a hidden MREC cannot be tapped";
    rig.sdk.ShowMRec(kMrec);
    EXPECT_TRUE(rig.network.ClickBanner(mrec));
    // One tap leads to three entries; expanded and collapsed both follow within these 5 s.
    rig.network.AdvanceTime(5.0);
    EXPECT_EQ(rig.mrec.Log(), (std::vector<std::string>{"loaded", "revenue", "clicked", "expanded", "collapsed"}));
    EXPECT_EQ(rig.network.Banners()[0].width, 300);
    EXPECT_EQ(rig.network.Banners()[0].position, AdPosition::BottomLeft);
}

TEST_F(MediationSdk, RemovedListenerHearsNothingMore) {
    Rig rig;
    rig.Start();
    // Declared after the rig, so it is destroyed before it; the listener has to be removed before
    // the test ends, or the SDK would keep callbacks into a dead recorder.
    Recorder extra;
    const MediationListenerId id = rig.sdk.AddListener(AdFormat::Interstitial, extra.Events());
    rig.sdk.LoadInterstitial(kInter);
    rig.network.AdvanceTime(1.0);
    rig.sdk.RemoveListener(id);
    rig.sdk.ShowInterstitial(kInter);
    rig.network.AdvanceTime(10.0);
    EXPECT_EQ(extra.Log(), std::vector<std::string>{"loaded"});
    EXPECT_EQ(rig.inter.Log().size(), 4u);
}

TEST_F(MediationSdk, DebuggerIsAnOverlayUntilClosed) {
    AdNetworkConfig config = TestConfig();
    config.auto_close = false;
    Rig rig(std::move(config));
    rig.Start();
    rig.sdk.ShowMediationDebugger();
    EXPECT_EQ(rig.network.Overlay().kind, AdOverlayKind::DebugScreen);
    EXPECT_EQ(rig.network.Overlay().title, "Mediation debugger");
    rig.network.AdvanceTime(100.0);
    EXPECT_TRUE(rig.network.Overlay().Visible());
    EXPECT_TRUE(rig.network.CloseOverlay());
    EXPECT_FALSE(rig.network.Overlay().Visible());
}

TEST_F(MediationSdk, DestroyedSdkDeliversNothingMore) {
    Recorder recorder;
    LocalAdNetwork network(TestConfig(), AdNetworkClock::Manual);
    {
        LocalMediationAdSdk sdk(network);
        sdk.AddListener(AdFormat::Interstitial, recorder.Events());
        // Both formats write to one recorder, so a single empty log covers the interstitial and
        // the banner.
        sdk.AddListener(AdFormat::Banner, recorder.Events());
        sdk.SetSdkKey("key");
        sdk.Initialize({});
        network.AdvanceTime(0.5);
        sdk.LoadInterstitial(kInter);
        // The scope ends with both loads still unanswered, 1 s short of their fill; the SDK's
        // destruction has to drop them and remove its banner from the network.
        sdk.CreateBanner(kBanner, AdPosition::BottomCenter);
    }
    EXPECT_TRUE(network.Banners().empty());
    network.AdvanceTime(100.0);
    EXPECT_TRUE(recorder.Log().empty());
}

}  // namespace
