#pragma once
// A small world for the ad manager tests: an engine, the analytics router and the remote-config
// bootstrap, the mediation ad manager, and the local mediation SDK over a manual-clock ad network
// (ad time moves only in Pump / AdvanceTime, so every run is the same). The SDK sits behind a spy
// that writes down what the game asked of it; the analytics services write down what they got
// and on which thread. The local network ad SDK is installed too, over the same network, for the
// network ad controller and the app-open ads (NetworkAdsWorld adds them to the services object).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_mediation_sdk_local.h"
#include "platform/sdk/ad_network_sdk_local.h"
#include "platform/sdk/analytics_fakes.h"
#include "platform/sdk/attribution_fake.h"
#include "platform/sdk/remote_config_fake.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/ads/ad_triggers.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/network_ads.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"

namespace ads_test {

using namespace engine::sdk;
using carsmash::MediationAds;

inline const std::string kInter = "inter-unit";
inline const std::string kRewarded = "rewarded-unit";
inline const std::string kBanner = "banner-unit";
inline const std::string kMrec = "mrec-unit";
// Network SDK units, by AdFormat.
inline const std::string kNetworkUnits[kAdFormatCount] = {"net-banner", "net-mrec", "net-inter",
                                                          "net-rewarded", "net-rewarded-inter", "net-app-open"};

// Every request fills after exactly 1 s by network "Alpha"; the SDK starts in 0.5 s; full-screen
// ads stay up until the test closes or completes them.
inline AdNetworkConfig TestConfig() {
    AdNetworkConfig config;
    config.seed = 5;
    config.auto_close = false;
    config.init_latency = 0.5;
    config.networks = {"Alpha"};
    for (AdFormatSettings& format : config.formats) {
        format.fill = 1.0;
        format.latency_min = format.latency_max = 1.0;
        format.early_close = 0.0;
        format.click = 0.0;
        format.revenue_min = format.revenue_max = 0.01;
        format.refresh = 0.0;
    }
    config.Format(AdFormat::Interstitial).length = 5.0;
    config.Format(AdFormat::Interstitial).close_after = 5.0;
    config.Format(AdFormat::Rewarded).length = 15.0;
    config.Format(AdFormat::Rewarded).close_after = 5.0;
    config.Format(AdFormat::Rewarded).reward_label = "reward";
    config.Format(AdFormat::Rewarded).reward_amount = 1;
    config.settings.mediation_sdk_key = "test-sdk-key";
    config.settings.mediation_units[static_cast<int>(AdFormat::Interstitial)] = kInter;
    config.settings.mediation_units[static_cast<int>(AdFormat::Rewarded)] = kRewarded;
    config.settings.mediation_units[static_cast<int>(AdFormat::Banner)] = kBanner;
    config.settings.mediation_units[static_cast<int>(AdFormat::Mrec)] = kMrec;
    for (int f = 0; f < kAdFormatCount; ++f) config.settings.network_units[f] = kNetworkUnits[f];
    config.Format(AdFormat::RewardedInterstitial) = config.Format(AdFormat::Rewarded);
    config.Format(AdFormat::AppOpen).length = 5.0;
    config.Format(AdFormat::AppOpen).close_after = 2.0;
    return config;
}

// The local SDK, with every load, show and banner call the game makes written down.
class SpySdk final : public MediationAdSdk {
public:
    explicit SpySdk(LocalAdNetwork& network) : inner(network) {}
    LocalMediationAdSdk inner;
    std::vector<std::string> calls;  // main thread only

    void SetSdkKey(std::string sdk_key) override { inner.SetSdkKey(std::move(sdk_key)); }
    void SetHasUserConsent(bool consent) override { inner.SetHasUserConsent(consent); }
    void Initialize(InitializedHandler done) override { calls.push_back("Initialize"); inner.Initialize(std::move(done)); }
    bool IsInitialized() const override { return inner.IsInitialized(); }
    MediationListenerId AddListener(AdFormat format, MediationAdEvents events) override {
        return inner.AddListener(format, std::move(events));
    }
    void RemoveListener(MediationListenerId id) override { inner.RemoveListener(id); }
    void LoadInterstitial(const std::string& unit) override { Note("LoadInterstitial", unit); inner.LoadInterstitial(unit); }
    bool IsInterstitialReady(const std::string& unit) const override { return inner.IsInterstitialReady(unit); }
    void ShowInterstitial(const std::string& unit, const std::string& placement) override {
        Note("ShowInterstitial", unit + " " + placement);
        inner.ShowInterstitial(unit, placement);
    }
    void LoadRewardedAd(const std::string& unit) override { Note("LoadRewardedAd", unit); inner.LoadRewardedAd(unit); }
    bool IsRewardedAdReady(const std::string& unit) const override { return inner.IsRewardedAdReady(unit); }
    void ShowRewardedAd(const std::string& unit, const std::string& placement) override {
        Note("ShowRewardedAd", unit + " " + placement);
        inner.ShowRewardedAd(unit, placement);
    }
    void CreateBanner(const std::string& unit, AdPosition position) override { Note("CreateBanner", unit); inner.CreateBanner(unit, position); }
    void SetBannerExtraParameter(const std::string& unit, const std::string& key, const std::string& value) override {
        inner.SetBannerExtraParameter(unit, key, value);
    }
    void SetBannerBackgroundColor(const std::string& unit, AdColor color) override { inner.SetBannerBackgroundColor(unit, color); }
    void ShowBanner(const std::string& unit) override { Note("ShowBanner", unit); inner.ShowBanner(unit); }
    void HideBanner(const std::string& unit) override { Note("HideBanner", unit); inner.HideBanner(unit); }
    void DestroyBanner(const std::string& unit) override { inner.DestroyBanner(unit); }
    void CreateMRec(const std::string& unit, AdPosition position) override { Note("CreateMRec", unit); inner.CreateMRec(unit, position); }
    void ShowMRec(const std::string& unit) override { inner.ShowMRec(unit); }
    void HideMRec(const std::string& unit) override { Note("HideMRec", unit); inner.HideMRec(unit); }
    void DestroyMRec(const std::string& unit) override { inner.DestroyMRec(unit); }
    void ShowMediationDebugger() override { calls.push_back("ShowMediationDebugger"); inner.ShowMediationDebugger(); }

private:
    void Note(const char* what, const std::string& detail) { calls.push_back(std::string(what) + " " + detail); }
};

struct Call {
    std::string name;
    std::thread::id thread;
};

class EventLogSpy final : public EventLogSdk {
public:
    std::vector<Call> events;
    void SetAnalyticsCollectionEnabled(bool) override {}
    void SetUserProperty(std::string_view, std::string_view) override {}
    void LogEvent(std::string_view name) override { events.push_back({std::string(name), std::this_thread::get_id()}); }
    void LogEvent(std::string_view name, std::span<const EventParameter>) override { LogEvent(name); }
};

class DesignSpy final : public DesignEventSdk {
public:
    std::vector<Call> events;
    void Initialize() override {}
    void DesignEvent(std::string_view name) override { events.push_back({std::string(name), std::this_thread::get_id()}); }
    void DesignEvent(std::string_view name, double) override { DesignEvent(name); }
    void ProgressionEvent(ProgressionStatus, std::string_view, std::string_view, std::string_view) override {}
};

inline std::vector<std::string> Names(const std::vector<Call>& calls) {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
}

inline int CountOf(const std::vector<Call>& calls, const std::string& name) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

struct AdsWorld : ::testing::Test {
    AdNetworkConfig config = TestConfig();  // a test may change it before Boot
    std::unique_ptr<LocalAdNetwork> network;
    std::shared_ptr<SpySdk> sdk;
    std::shared_ptr<LocalNetworkAdSdk> networkSdk;
    std::shared_ptr<RecordingAttribution> attribution = std::make_shared<RecordingAttribution>();
    std::shared_ptr<EventLogSpy> eventLog = std::make_shared<EventLogSpy>();
    std::shared_ptr<DesignSpy> design = std::make_shared<DesignSpy>();
    std::shared_ptr<RecordingStructuredEvents> structured = std::make_shared<RecordingStructuredEvents>();
    std::shared_ptr<FakeRemoteConfig> remote;
    std::unique_ptr<engine::Engine> engine;
    MediationAds* ads = nullptr;
    engine::GameObject* services = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();

    void SetUp() override {
        engine::log::SetQuiet(true);
    }

    void TearDown() override {
        SdkRegistry::Clear();
        engine.reset();
        sdk.reset();
        networkSdk.reset();
        network.reset();
    }

    // The world with the manager created but not started (its Start runs in the first frame).
    void Boot() {
        network = std::make_unique<LocalAdNetwork>(config, AdNetworkClock::Manual);
        sdk = std::make_shared<SpySdk>(*network);
        engine = std::make_unique<engine::Engine>(engine::EngineOptions{});
        remote = std::make_shared<FakeRemoteConfig>(engine->mainThread());
        remote->hold_fetches = true;  // remote values arrive only when a test releases them
        SdkRegistry sdks;
        sdks.eventLog = eventLog;
        sdks.designEvents = design;
        sdks.structuredEvents = structured;
        sdks.remoteConfig = remote;
        sdks.mediationAds = sdk;
        networkSdk = std::make_shared<LocalNetworkAdSdk>(*network, &engine->mainThread());
        sdks.networkAds = networkSdk;
        sdks.attribution = attribution;
        SdkRegistry::Install(std::move(sdks));
        carsmash::InstallAdSettings(config.settings);

        services = &engine->CreateObject("Services");
        services->AddComponent<carsmash::AnalyticsManager>();
        services->AddComponent<carsmash::RemoteValues>();
        ads = &services->AddComponent<MediationAds>();
    }

    // Booted, the SDK initialised, an interstitial and a rewarded ad ready, the banner loaded.
    void StartAds() {
        Boot();
        engine->StepFrame();             // Start: the SDK is asked to initialise
        Pump(config.init_latency);       // initialised: loads requested, banner created
        Pump(1.0);                       // everything loaded
        ASSERT_TRUE(sdk->IsInterstitialReady(kInter));
        ASSERT_TRUE(sdk->IsRewardedAdReady(kRewarded));
        ASSERT_TRUE(carsmash::RemoteValues::remoteConfigReady);
        sdk->calls.clear();
        eventLog->events.clear();
        design->events.clear();
        structured->events.clear();
    }

    // Ad time moves on (notifications are queued for the main thread), then one frame runs them.
    void Pump(double adSeconds) {
        network->AdvanceTime(adSeconds);
        engine->StepFrame();
    }

    // Opens the pacing gate the way the frames do.
    void OpenGate() {
        ads->InterAdCount = carsmash::RemoteValues::InterAd_Status;
        engine->StepFrame();
        ASSERT_TRUE(ads->AdCountStart);
    }

    // The scaled seconds one virtual frame adds at this time scale.
    static double FrameSeconds(float timeScale = 1.0f) {
        return static_cast<double>(static_cast<float>((1.0 / 60.0) * timeScale));
    }

    std::vector<std::string> Designs() const { return Names(design->events); }
    std::vector<std::string> EventLogNames() const { return Names(eventLog->events); }
};

// The world with the network ad controller and the app-open launcher beside the mediation
// manager, on the same object, as on the splash scene's AdServices.
struct NetworkAdsWorld : AdsWorld {
    carsmash::NetworkAds* networkAds = nullptr;
    carsmash::AppOpenAdLauncher* launcher = nullptr;

    void BootNetwork() {
        Boot();
        networkAds = &services->AddComponent<carsmash::NetworkAds>();
        launcher = &services->AddComponent<carsmash::AppOpenAdLauncher>();
    }

    // Booted; both SDKs initialised; every format of both loaded (the app-open ad too); spies cleared.
    void StartNetworkAds() {
        BootNetwork();
        engine->StepFrame();        // Start: both SDKs asked to initialise
        Pump(config.init_latency);  // initialised: the network SDK's loads wait for its next update
        engine->StepFrame();        // the network banner, the full-screen loads, the app-open load
        Pump(1.0);                  // everything loaded
        ASSERT_TRUE(networkAds->isInterAvailable());
        ASSERT_TRUE(networkAds->isRewardedAdLoaded());
        ASSERT_TRUE(networkAds->isRewardedInterstitialAvailable());
        ASSERT_TRUE(AppOpen().IsAdAvailable());
        sdk->calls.clear();
        eventLog->events.clear();
        design->events.clear();
        structured->events.clear();
        structured->revenues.clear();
        attribution->tracked.clear();
    }

    carsmash::AppOpenAdManager& AppOpen() { return *carsmash::AppOpenAdManager::Instance(); }

    // The app goes to the background or comes back; the launcher hears it in the next frame.
    void SetAppState(AppState state) {
        networkSdk->NotifyAppStateChanged(state);
        Pump(0.0);
    }

    // The banner strip of a network banner view, or none.
    std::optional<AdBannerState> Strip(NetworkBannerId view) const {
        const AdBannerId id = networkSdk->ScreenBannerOf(view);
        for (const AdBannerState& b : network->Banners())
            if (b.id == id && id != 0) return b;
        return std::nullopt;
    }
    std::optional<AdBannerState> MediationBanner() const {
        for (const AdBannerState& b : network->Banners())
            if (b.sdk == AdSdkKind::Mediation && b.format == AdFormat::Banner) return b;
        return std::nullopt;
    }
};

}  // namespace ads_test
