/*
 * Checks the local ad network SDK, whose full-screen ads and banner views are handled through ids,
 * on a simulated network with a hand-driven clock. A rig loads an ad, attaches callbacks to the
 * returned id, shows it and advances time; the callbacks append to one shared log, so the order of
 * events can be compared. Where the mediation SDK runs on the same network, the two share the one
 * full-screen overlay. Results are read after AdvanceTime, with zero when nothing has to elapse,
 * while work for the main thread waits in a separate queue.
 */
#include "platform/sdk/ad_network_sdk_local.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/sdk/ad_mediation_sdk_local.h"

namespace {

using namespace engine::sdk;

// Gives each format a unit of its own, which lets a test pass one format's unit to another
// format's load and expect InvalidUnit.
std::string UnitOf(AdFormat format) { return "net-" + std::string(AdFormatName(format)); }

// Every request fills after exactly 1 s; the SDK starts in 0.5 s.
AdNetworkConfig TestConfig() {
    AdNetworkConfig config;
    config.seed = 3;
    config.init_latency = 0.5;
    config.networks = {"Alpha"};
    // Runs by index because the same number selects the format settings, the unit slot and,
    // through the cast, the format whose name goes into the unit.
    for (int i = 0; i < kAdFormatCount; ++i) {
        AdFormatSettings& format = config.formats[i];
        format.fill = 1.0;
        format.latency_min = format.latency_max = 1.0;
        format.early_close = 0.0;
        format.click = 0.0;
        format.revenue_min = 0.01;
        format.revenue_max = 0.02;
        config.settings.network_units[i] = UnitOf(static_cast<AdFormat>(i));
    }
    // Only Rewarded and AppOpen get fixed lengths; a test that shows another format has to end it
    // with CompleteOverlay or not depend on when it ends.
    config.Format(AdFormat::Rewarded).length = 15.0;
    config.Format(AdFormat::Rewarded).close_after = 5.0;
    config.Format(AdFormat::Rewarded).reward_label = "coins";
    config.Format(AdFormat::Rewarded).reward_amount = 2;
    config.Format(AdFormat::AppOpen).length = 5.0;
    config.Format(AdFormat::AppOpen).close_after = 2.0;
    config.settings.mediation_sdk_key = "key";
    config.settings.mediation_units[static_cast<int>(AdFormat::Interstitial)] = "mediation-inter";
    return config;
}

struct Rig {
    explicit Rig(AdNetworkConfig config = TestConfig())
        : network(std::move(config), AdNetworkClock::Manual), sdk(network, &queue) {}
    void Start() {
        sdk.Initialize({});
        network.AdvanceTime(0.5);
        ASSERT_TRUE(sdk.IsInitialized());
    }
    // Loads one full-screen ad and returns its id (empty when the load failed).
    NetworkAdId Load(AdFormat format, std::optional<AdError>* error_out = nullptr) {
        // The callback writes to these locals by reference, so it has to run before the return.
        // The 1 s advance below ensures this only while the latency is at most 1 s; with a longer
        // one the callback would come late and write to dead variables.
        NetworkAdId loaded;
        std::optional<AdError> error;
        auto done = [&](NetworkAdId id, std::optional<AdError> e) {
            loaded = id;
            error = std::move(e);
        };
        const std::string unit = UnitOf(format);
        switch (format) {
            case AdFormat::Interstitial: sdk.LoadInterstitialAd(unit, {}, done); break;
            case AdFormat::Rewarded: sdk.LoadRewardedAd(unit, {}, done); break;
            case AdFormat::RewardedInterstitial: sdk.LoadRewardedInterstitialAd(unit, {}, done); break;
            // Meant for AppOpen, but a banner format passed by mistake would also end up here.
            default: sdk.LoadAppOpenAd(unit, AdScreenOrientation::Portrait, {}, done); break;
        }
        network.AdvanceTime(1.0);
        if (error_out) *error_out = error;
        return loaded;
    }
    // The reward is not among these events, since it goes to the callback given to ShowAd. Two ads
    // given events from here share one log, so their entries stand in the order they arrive and do
    // not say which ad they belong to.
    NetworkFullScreenAdEvents Record() {
        NetworkFullScreenAdEvents events;
        events.on_opened = [this] { log.push_back("opened"); };
        events.on_closed = [this] { log.push_back("closed"); };
        events.on_failed_to_show = [this](const AdError& e) { log.push_back("failed:" + std::to_string(static_cast<int>(e.code))); };
        events.on_impression_recorded = [this] { log.push_back("impression"); };
        events.on_clicked = [this] { log.push_back("clicked"); };
        events.on_paid = [this](const AdValue& value) {
            log.push_back("paid");
            paid.push_back(value);
        };
        return events;
    }

    // Members are destroyed in reverse order, so the SDK goes first, then the network and queue it
    // was given, and last the records that the callbacks write to.
    std::vector<std::string> log;
    std::vector<AdValue> paid;
    engine::MainThreadQueue queue;
    LocalAdNetwork network;
    LocalNetworkAdSdk sdk;
};

class NetworkSdk : public ::testing::Test {
protected:
    void SetUp() override { engine::log::SetQuiet(true); }
    void TearDown() override { engine::log::SetQuiet(false); }
};

TEST_F(NetworkSdk, FullScreenLoadsFillOrFailAsConfigured) {
    for (AdFormat format : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::RewardedInterstitial, AdFormat::AppOpen}) {
        for (double fill : {1.0, 0.0}) {
            AdNetworkConfig config = TestConfig();
            config.Format(format).fill = fill;
            Rig rig(std::move(config));
            rig.Start();
            std::optional<AdError> error;
            const NetworkAdId ad = rig.Load(format, &error);
            EXPECT_EQ(static_cast<bool>(ad), fill == 1.0) << AdFormatName(format);
            // After a failed load the id is empty, and CanShowAd must answer false for it.
            EXPECT_EQ(rig.sdk.CanShowAd(ad), fill == 1.0);
            EXPECT_EQ(error.has_value(), fill == 0.0);
            if (error) {
                EXPECT_EQ(error->code, AdErrorCode::NoFill);
            }
            if (ad) {
                EXPECT_EQ(rig.sdk.FormatOf(ad), format);
            }
        }
    }
}

TEST_F(NetworkSdk, LoadsBeforeInitialisationOrForUnknownUnitsFail) {
    Rig rig;
    std::optional<AdError> error;
    // Initialize has not been called, so the 1 s advance inside Load brings only the refusal, not
    // a late start.
    EXPECT_FALSE(rig.Load(AdFormat::Interstitial, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, AdErrorCode::NotInitialized);

    rig.Start();
    std::optional<AdError> unknown;
    rig.sdk.LoadInterstitialAd(UnitOf(AdFormat::Rewarded), {}, [&](NetworkAdId, std::optional<AdError> e) { unknown = e; });
    rig.network.AdvanceTime(1.0);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, AdErrorCode::InvalidUnit) << "a unit of another format is not this format's unit";
}

TEST_F(NetworkSdk, RewardedAdRunsItsCourseAndPaysInMicros) {
    Rig rig;
    rig.Start();
    const NetworkAdId ad = rig.Load(AdFormat::Rewarded);
    ASSERT_TRUE(ad);
    rig.sdk.SetAdEvents(ad, rig.Record());
    std::vector<NetworkReward> rewards;
    rig.sdk.ShowAd(ad, [&](const NetworkReward& reward) {
        // Writing to the same log places the reward among the ad's own events, after paid and
        // before closed.
        rig.log.push_back("reward");
        rewards.push_back(reward);
    });
    EXPECT_FALSE(rig.sdk.CanShowAd(ad)) << "an ad shows once";
    rig.network.AdvanceTime(15.0);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"opened", "impression", "paid", "reward", "closed"}));
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(rewards[0].type, "coins");
    EXPECT_EQ(rewards[0].amount, 2.0);
    ASSERT_EQ(rig.paid.size(), 1u);
    EXPECT_EQ(rig.paid[0].currency_code, "USD");
    EXPECT_EQ(rig.paid[0].precision, AdRevenuePrecision::Estimated);
    // Micros are millionths of the currency unit: the configured 0.01 to 0.02 becomes 10000 to
    // 20000.
    EXPECT_GE(rig.paid[0].value_micros, 10000);
    EXPECT_LE(rig.paid[0].value_micros, 20000);
}

TEST_F(NetworkSdk, RewardedAdClosedEarlyGivesNoReward) {
    Rig rig;
    rig.Start();
    const NetworkAdId ad = rig.Load(AdFormat::Rewarded);
    rig.sdk.SetAdEvents(ad, rig.Record());
    bool rewarded = false;
    rig.sdk.ShowAd(ad, [&](const NetworkReward&) { rewarded = true; });
    // 6 s is past the 5 s close mark and short of the 15 s end; the 20 s that follow pass the
    // point where a reward would have come.
    rig.network.AdvanceTime(6.0);
    EXPECT_TRUE(rig.network.CloseOverlay());
    rig.network.AdvanceTime(20.0);
    EXPECT_FALSE(rewarded);
    EXPECT_EQ(rig.log.back(), "closed");
}

TEST_F(NetworkSdk, ShownDestroyedOrBusyAdsAreNotShownAgain) {
    Rig rig;
    rig.Start();
    const NetworkAdId first = rig.Load(AdFormat::Interstitial);
    const NetworkAdId second = rig.Load(AdFormat::RewardedInterstitial);
    rig.sdk.SetAdEvents(first, rig.Record());
    rig.sdk.SetAdEvents(second, rig.Record());
    rig.sdk.ShowAd(first);
    rig.sdk.ShowAd(second);  // the first is still on screen
    rig.network.AdvanceTime(0.0);
    const std::string busy = "failed:" + std::to_string(static_cast<int>(AdErrorCode::AlreadyShowing));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"opened", "impression", "paid", busy}));
    // Ends the first ad and frees the screen. Without this the next ShowAd could fail because an
    // ad is showing, which would hide the AdAlreadyUsed check.
    rig.network.CompleteOverlay();
    rig.network.AdvanceTime(0.0);
    rig.log.clear();

    rig.sdk.ShowAd(first);  // shown before
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.log, std::vector<std::string>{"failed:" + std::to_string(static_cast<int>(AdErrorCode::AdAlreadyUsed))});

    rig.sdk.DestroyAd(first);
    EXPECT_FALSE(rig.sdk.CanShowAd(first));
    EXPECT_FALSE(rig.sdk.FormatOf(first));
    rig.log.clear();
    // A destroyed id and an empty one are ignored without even a failure event, and nothing opens.
    rig.sdk.ShowAd(first);
    rig.sdk.ShowAd(NetworkAdId{});
    rig.network.AdvanceTime(10.0);
    EXPECT_TRUE(rig.log.empty());
    EXPECT_FALSE(rig.network.Overlay().Visible());
}

TEST_F(NetworkSdk, MediationAdOnScreenKeepsTheAppOpenAdOff) {
    Rig rig;
    rig.Start();
    LocalMediationAdSdk mediation(rig.network);
    mediation.SetSdkKey("key");
    mediation.Initialize({});
    rig.network.AdvanceTime(0.5);
    mediation.LoadInterstitial("mediation-inter");
    // The 1 s advance inside Load also fills the interstitial requested just before, so both ads
    // are ready.
    const NetworkAdId app_open = rig.Load(AdFormat::AppOpen);
    mediation.ShowInterstitial("mediation-inter", "Restart_btn");
    rig.sdk.SetAdEvents(app_open, rig.Record());
    rig.sdk.ShowAd(app_open);
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.log, std::vector<std::string>{"failed:" + std::to_string(static_cast<int>(AdErrorCode::AlreadyShowing))});
    EXPECT_EQ(rig.network.Overlay().sdk, AdSdkKind::Mediation);
}

TEST_F(NetworkSdk, BannerViewLoadsHiddenAndPaysOnceShown) {
    Rig rig;
    rig.Start();
    const AdSize size = AdSize::AnchoredAdaptive(AdScreenOrientation::Portrait);
    const NetworkBannerId banner = rig.sdk.CreateBannerView(UnitOf(AdFormat::Banner), size, AdPosition::BottomCenter);
    NetworkBannerEvents events;
    events.on_loaded = [&] { rig.log.push_back("loaded"); };
    events.on_impression_recorded = [&] { rig.log.push_back("impression"); };
    events.on_paid = [&](const AdValue& value) {
        rig.log.push_back("paid");
        rig.paid.push_back(value);
    };
    rig.sdk.SetBannerEvents(banner, events);
    rig.sdk.LoadBannerView(banner, {});
    rig.network.AdvanceTime(1.0);
    EXPECT_EQ(rig.log, std::vector<std::string>{"loaded"});

    // A banner view has two ids: one from this SDK for its calls, and one for the strip on the
    // network, which is what Banners lists.
    const AdBannerId strip = rig.sdk.ScreenBannerOf(banner);
    // Looks the strip up afresh on every call, so each check sees the current state. If it is not
    // found, the result is a default state, whose fields the checks would then compare.
    auto state = [&] {
        for (const AdBannerState& b : rig.network.Banners()) {
            if (b.id == strip) return b;
        }
        return AdBannerState{};
    };
    EXPECT_EQ(state().width, kAdFullWidth);
    EXPECT_GE(state().height, 50);
    EXPECT_EQ(state().sdk, AdSdkKind::Network);
    EXPECT_FALSE(state().visible);

    rig.sdk.ShowBannerView(banner);
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"loaded", "impression", "paid"}));
    EXPECT_TRUE(state().visible && state().loaded);
    rig.sdk.HideBannerView(banner);
    EXPECT_FALSE(state().visible);
    rig.sdk.DestroyBannerView(banner);
    EXPECT_TRUE(rig.network.Banners().empty());
}

TEST_F(NetworkSdk, MediumRectangleIsItsOwnFormat) {
    Rig rig;
    rig.Start();
    // The banner unit is not the rectangle's unit: the size decides the format.
    const NetworkBannerId wrong = rig.sdk.CreateBannerView(UnitOf(AdFormat::Banner), AdSize::MediumRectangle(), AdPosition::BottomLeft);
    const NetworkBannerId right = rig.sdk.CreateBannerView(UnitOf(AdFormat::Mrec), AdSize::MediumRectangle(), AdPosition::BottomLeft);
    // Sized before the callbacks exist, so that each can write to its own slot. The index is
    // captured by copy because the loop variable changes and then goes away.
    std::vector<std::string> outcomes(2);
    for (int i = 0; i < 2; ++i) {
        NetworkBannerEvents events;
        events.on_loaded = [&outcomes, i] { outcomes[i] = "loaded"; };
        events.on_load_failed = [&outcomes, i](const AdError& e) { outcomes[i] = "failed:" + std::to_string(static_cast<int>(e.code)); };
        rig.sdk.SetBannerEvents(i == 0 ? wrong : right, events);
    }
    rig.sdk.LoadBannerView(wrong, {});
    rig.sdk.LoadBannerView(right, {});
    rig.network.AdvanceTime(1.0);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failed:" + std::to_string(static_cast<int>(AdErrorCode::InvalidUnit)), "loaded"}));
}

TEST_F(NetworkSdk, AppStateChangesReachEveryListenerInOrder) {
    Rig rig;
    std::vector<AppState> first, second;
    // Start is not called: app state changes are passed on before initialisation too.
    rig.sdk.AddAppStateListener([&](AppState s) { first.push_back(s); });
    const NetworkListenerId id = rig.sdk.AddAppStateListener([&](AppState s) { second.push_back(s); });
    rig.sdk.NotifyAppStateChanged(AppState::Background);
    rig.sdk.NotifyAppStateChanged(AppState::Foreground);
    // Delivers the first two changes before the second listener is removed; the third then reaches
    // the first listener alone.
    rig.network.AdvanceTime(0.0);
    rig.sdk.RemoveAppStateListener(id);
    rig.sdk.NotifyAppStateChanged(AppState::Background);
    rig.network.AdvanceTime(0.0);
    EXPECT_EQ(first, (std::vector<AppState>{AppState::Background, AppState::Foreground, AppState::Background}));
    EXPECT_EQ(second, (std::vector<AppState>{AppState::Background, AppState::Foreground}));
}

TEST_F(NetworkSdk, RunOnNextUpdateWaitsForTheMainThreadQueue) {
    Rig rig;
    int ran = 0;
    rig.sdk.RunOnNextUpdate([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(rig.queue.Drain(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST_F(NetworkSdk, AdInspectorReportsItsClosing) {
    AdNetworkConfig config = TestConfig();
    config.auto_close = false;
    Rig rig(std::move(config));
    rig.Start();
    std::vector<std::optional<AdError>> closings;
    rig.sdk.OpenAdInspector([&](std::optional<AdError> e) { closings.push_back(e); });
    rig.sdk.OpenAdInspector([&](std::optional<AdError> e) { closings.push_back(e); });  // one is up already
    rig.network.AdvanceTime(0.0);
    // The single entry belongs to the second call, which is refused, while the first call's
    // callback waits until the inspector closes. An empty error, as checked at the end, means it
    // closed normally.
    ASSERT_EQ(closings.size(), 1u);
    EXPECT_EQ(closings[0]->code, AdErrorCode::AlreadyShowing);
    EXPECT_EQ(rig.network.Overlay().title, "Ad inspector");
    EXPECT_TRUE(rig.network.CloseOverlay());
    rig.network.AdvanceTime(0.0);
    ASSERT_EQ(closings.size(), 2u);
    EXPECT_FALSE(closings[1].has_value());
}

}  // namespace
