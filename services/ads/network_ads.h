#pragma once
// The network ad controller: drives the network ad SDK directly, beside the mediation manager
// (MediationAds), which it works with rather than replaces; there is no fallback from one SDK
// to the other. One lives on the splash scene's AdServices object and survives scene loads.
//
// - Start-up: before its first frame it initialises the network SDK; once it is up, the next
//   update loads the adaptive banner (shown at once), an interstitial, a rewarded ad and a
//   rewarded interstitial, and asks the app-open launcher to load its ad.
// - With the mediation manager: a closed network interstitial restarts the mediation pacing,
//   a reward earned here is delivered through MediationAds::RewardedCompleteEvent ("Admob_Rew"
//   or "Admob_RewInter"), showing the network banner hides the mediation one, and
//   MediationAds::HideMREC destroys the rectangle banner held here.
// - Rewards: the SDK's reward callback only sets `giveReward` / `giveRewardInter`; the per-frame
//   update delivers at most one of them per frame, the rewarded one first.
// - Threads: every SDK notification and completion is queued to the engine's main-thread queue,
//   so handles, flags and reports here are only touched on the main thread.
// - Unit ids start from the installed ad settings (ad_settings.h); a scene may store others.
//   A destroyed banner or interstitial is forgotten, so the next show asks for a new one.
//
// Show attempts are reported through AnalyticsManager::SendAdEvent ("Admob", format, action,
// placement) and RemoteValues::Event; a missing service object skips its report.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/sdk/ad_network_sdk.h"
#include "platform/core/session.h"

namespace carsmash {

class NetworkAds : public engine::Component {
    ENGINE_COMPONENT_AS(NetworkAds, engine::Component, "GoogleAdMobController")
public:
    static inline engine::SessionInstance<NetworkAds> instance;  // the controller created last

    // ---- editor data and state, in declaration order
    std::string bannerID;                    // adaptive banner unit
    std::string rectbannerID;                // medium-rectangle unit
    std::string interstitialID;
    std::string rewardAdUnitId;
    std::string rewardInterstitialAdUnitId;
    engine::sdk::NetworkBannerId bannerView;            // the current adaptive banner
    engine::sdk::NetworkBannerId rectbannerView;        // the current medium rectangle
    engine::sdk::NetworkAdId interstitialAd;            // the last interstitial that loaded
    engine::sdk::NetworkAdId rewardedAd;                // the last rewarded ad that loaded
    engine::sdk::NetworkAdId rewardedInterstitialAd;    // the last rewarded interstitial that loaded
    std::vector<std::string> deviceIds;                 // test devices, set at initialisation
    bool giveReward = false;                            // a rewarded ad earned its reward
    bool giveRewardInter = false;                       // a rewarded interstitial earned its reward

    NetworkAds();

    void Fields(engine::FieldVisitor& v) override;
    static void Methods(engine::MethodTable& m);

    void Awake() override;   // publishes itself (a later controller replaces an earlier one)
    void Start() override;   // survives scene loads; initialises the SDK
    void Update() override;  // the reward hand-over

    // ---- operations
    void InitializeAds();
    engine::sdk::NetworkAdRequest CreateAdRequest();  // a default request, no extras

    void RequestBannerAd();   // replaces, loads and shows the adaptive banner
    void ShowBanner();        // shows it and hides the mediation banner; requests one when there is none
    void HideBannerAd();
    void DestroyBannerAd();

    void RequestRectBannerAd();  // replaces and loads the medium rectangle, not shown
    void ShowRectBanner();       // only while RemoteValues::networkAdsOn is on
    void DestroyRectBannerAd();

    void RequestAndLoadInterstitialAd();
    bool isInterAvailable();
    void ShowInterstitialAd(const std::string& placement);  // no pacing here
    void DestroyInterstitialAd();

    void RequestAndLoadRewardedAd();
    bool isRewardedAdLoaded();
    void ShowRewardAd(const std::string& placement);
    void HandleUserEarnerReward(const engine::sdk::NetworkReward& reward);

    void RequestAndLoadRewardedInterstitialAd();
    bool isRewardedInterstitialAvailable();
    void ShowRewardedInterstitialAd(const std::string& placement);  // shows a held one without asking whether it can
    void HandleUserEarnerRewardInter(const engine::sdk::NetworkReward& reward);

    void AttributeRevenue(double rev);  // one attribution record, source "admob_sdk"
    void OpenAdInspector();
    void RefreshBanner();                        // no effect
    void PrintStatus(const std::string& message);  // no effect

private:
    // A handler bound to this controller; it does nothing once the controller is gone.
    template <class... Args>
    std::function<void(Args...)> Bind(void (NetworkAds::*handler)(Args...));

    void OnSdkReady();  // the loads of every format, in order
    void OnBannerPaid(const engine::sdk::AdValue& value);
    void OnRectBannerPaid(const engine::sdk::AdValue& value);
    void OnInterstitialLoaded(engine::sdk::NetworkAdId ad, std::optional<engine::sdk::AdError> error);
    void OnInterstitialClosed();
    void OnInterstitialImpression();
    void OnInterstitialFailedToShow(const engine::sdk::AdError& error);
    void OnInterstitialPaid(const engine::sdk::AdValue& value);
    void OnRewardedLoaded(engine::sdk::NetworkAdId ad, std::optional<engine::sdk::AdError> error);
    void OnRewardedClosed();
    void OnRewardedFailedToShow(const engine::sdk::AdError& error);
    void OnRewardedPaid(const engine::sdk::AdValue& value);
    void OnRewardedInterstitialLoaded(engine::sdk::NetworkAdId ad, std::optional<engine::sdk::AdError> error);
    void OnRewardedInterstitialClosed();
    void OnRewardedInterstitialFailedToShow(const engine::sdk::AdError& error);
    void OnRewardedInterstitialPaid(const engine::sdk::AdValue& value);
};

// The revenue of one paid impression of the network SDK: its micro-units over 1,000,000, in
// single precision, widened to double (as the revenue reports expect).
double NetworkRevenue(const engine::sdk::AdValue& value);

}  // namespace carsmash
