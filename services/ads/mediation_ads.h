#pragma once
// The mediation ad manager: the game's entry point for interstitials, rewarded ads, the bottom
// banner and the medium rectangle (MREC). One lives in the splash scene (template "AdServices")
// and survives scene loads; every other component reaches it through `instance`.
//
// - Start-up: before its first frame it initialises the mediation SDK; once the SDK reports
//   that it is up, it subscribes to the interstitial and rewarded notifications, loads one of
//   each and creates the banner (hidden until the level start asks for it).
// - Interstitial pacing, every frame: `InterAdCount` counts scaled seconds up to
//   `RemoteValues::InterAd_Status`; the first frame that finds the count at or above it opens
//   the gate (`AdCountStart`) and adds nothing. The gate closes again, with the count at 0, when
//   an interstitial is closed (here or in the network SDK) and when remote values are applied.
//   `ShowInterstitial` with the gate closed does nothing at all.
// - Rewards: the SDK's reward notification only sets `giveReward`; the next per-frame update
//   clears it and calls the callback of the latest `ShowRewardedAd` with true, so a reward is
//   delivered once, on the main thread, inside a frame (also while the time scale is 0).
// - Threads: the SDK may notify from any thread; every handler below is queued to the engine's
//   main-thread queue and runs at the next frame's drain, so the flags, counters and analytics
//   calls here are only ever touched on the main thread.
//
// Ad steps are reported through AnalyticsManager::SendAdEvent ("Max", format, action,
// placement) and RemoteValues::Event; when either service object is missing its report is
// skipped.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/sdk/ad_mediation_sdk.h"
#include "platform/core/session.h"

namespace carsmash {

class MediationAds : public engine::Component {
    ENGINE_COMPONENT_AS(MediationAds, engine::Component, "MaxAdsManager")
public:
    using RewardCallback = std::function<void(bool)>;
    using AdInfo = engine::sdk::MediationAdInfo;
    using ErrorInfo = engine::sdk::MediationErrorInfo;

    static inline engine::SessionInstance<MediationAds> instance;    // the first manager created
    static inline engine::SessionValue<std::string> ad_placement_name_rwd;        // placement of the latest rewarded request
    static inline engine::SessionValue<std::string> ad_placement_name_inter;      // ...of the latest interstitial request past the gate
    // Set by the network ad controller while it holds a rectangle banner: HideMREC destroys it.
    static inline engine::SessionValue<std::function<void()>> destroyNetworkRectBanner;

    // ---- editor data and state, in declaration order. The key and the unit ids start from the
    // installed ad settings (ad_settings.h); a scene may store others.
    std::string mediationSdkKey;
    std::string InterstitialAdUnitId;
    std::string RewardedAdUnitId;
    std::string BannerAdUnitId;
    std::string MRecAdUnitId;            // no MREC unit is configured by default
    bool isBannerLoaded = false;         // gates ShowBanner
    bool isBannerShowing = false;        // what ToggleBannerVisibility last set
    double InterAdCount = 0;             // scaled seconds counted toward the next interstitial
    bool AdCountStart = false;           // the pacing gate: an interstitial may be shown
    RewardCallback RewardActionResult;   // completion of the latest rewarded request
    bool giveReward = false;             // a reward arrived; the next update delivers it

    MediationAds();
    ~MediationAds() override;

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& m);

    void Awake() override;      // publishes itself (the first one only), survives scene loads
    void Start() override;      // InitializeMediationSdk(true)
    void Update() override;     // the reward hand-over, then the interstitial pacing
    void OnDestroy() override;  // unsubscribes from the SDK

    // ---- operations
    void InitializeMediationSdk(bool isAdPersonalized);
    void ShowInterstitial(const std::string& _placement);  // only past the pacing gate
    bool IsInterstitialReady();                            // false after asking for a load
    void LoadInterstitial();
    void ShowRewardedAd(RewardCallback callback, const std::string& _placement);  // not paced
    bool isRewardedAdLoaded();                             // false after asking for a load
    void LoadRewardedAd();
    // Calls the registered reward callback with true and reports "Complete" with the latest
    // rewarded placement. The network ad controller calls it with "Admob_Rew" / "Admob_RewInter".
    void RewardedCompleteEvent(const std::string& sdkName);
    void RestartInterPacing();  // InterAdCount = 0, AdCountStart = false

    void InitializeBannerAds();     // bottom centre, adaptive, transparent white background
    void WaitBannerAd();            // same as InitializeBannerAds
    void ShowBanner();              // only once the banner has loaded
    void ShowMaxBanner();           // whether loaded or not
    void HideMaxBanner();
    void ToggleBannerVisibility();  // hides if isBannerShowing, else shows; then inverts it
    void HideBanner();              // no effect
    void RequestBanner();           // no effect
    void InitializeMRecAds();       // bottom left; nothing creates it at start-up
    void HideMREC();                // and the network controller's rectangle banner
    void ShowMediationDebugger();          // the SDK's debugging screen

    // ---- SDK handlers (each runs on the main thread)
    void OnSdkInitialized(const engine::sdk::MediationSdkConfiguration& sdkConfiguration);
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void OnAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo);

    void OnInterstitialLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
    void OnInterstitialDisplayedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnInterstitialClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId, const ErrorInfo& errorInfo, const AdInfo& adInfo);
    void OnInterstitialHiddenEvent(const std::string& adUnitId, const AdInfo& adInfo);

    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const ErrorInfo& errorInfo, const AdInfo& adInfo);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const engine::sdk::MediationReward& reward,
                                         const AdInfo& adInfo);

    void OnBannerAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnBannerAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
    void OnBannerAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);    // not subscribed
    void OnBannerAdExpandedEvent(const std::string& adUnitId, const AdInfo& adInfo);   // not subscribed
    void OnBannerAdCollapsedEvent(const std::string& adUnitId, const AdInfo& adInfo);  // not subscribed

    void OnMRecAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnMRecAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
    void OnMRecAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnMRecAdExpandedEvent(const std::string& adUnitId, const AdInfo& adInfo);
    void OnMRecAdCollapsedEvent(const std::string& adUnitId, const AdInfo& adInfo);

private:
    // One subscription per format; subscribing a format again replaces this manager's earlier one.
    struct Subscription {
        std::weak_ptr<engine::sdk::MediationAdSdk> sdk;
        engine::sdk::MediationListenerId id = 0;
    };

    void Subscribe(engine::sdk::AdFormat format, engine::sdk::MediationAdEvents events);
    void Unsubscribe(engine::sdk::AdFormat format);
    // A handler bound to this manager; it does nothing once the manager is gone.
    template <class... Args>
    std::function<void(Args...)> Bind(void (MediationAds::*handler)(Args...));
    // RewardedCompleteEvent that reports a failure instead of throwing it; false when one occurred.
    bool DeliverReward(const std::string& sdkName);

    std::array<Subscription, engine::sdk::kAdFormatCount> subscriptions_;
};

}  // namespace carsmash
