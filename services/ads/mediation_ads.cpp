/*
 * Drives interstitial, rewarded, banner and rectangle ads through one mediation SDK, and turns the
 * SDK's notifications into reports, reloads and flag changes. Start hands the key and consent to
 * the SDK, whose initialized callback then subscribes handlers and requests the first ads. A
 * full-screen show uses an ad that is ready, or else asks for a load and reports a failure; the
 * hidden and display-failed handlers fetch the next ad. Update does the work that needs a frame:
 * it hands over a pending reward and counts time towards the next permitted interstitial. The SDK
 * is looked up when it is needed, so a missing one turns loads into no-ops and shows into failed
 * shows.
 */
#include "services/ads/mediation_ads.h"

#include <exception>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/structured_event_reports.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"
#include "services/analytics/mediation_link.h"

namespace carsmash {

using engine::sdk::AdFormat;
using engine::sdk::AdPosition;
using engine::sdk::MediationAdEvents;
using engine::sdk::MediationAdSdk;
using engine::sdk::SdkRegistry;

namespace {

// Names the source in ad events. The network controller passes labels of its own to
// RewardedCompleteEvent, so one delivery routine reports for both sources.
constexpr const char* kSdkName = "Max";
constexpr const char* kInterstitial = "Interstitial";
constexpr const char* kRewarded = "Rewarded";

// Borrows the pointer from the registry's shared_ptr; it is null when no SDK is installed. Callers
// test it and use it within one call instead of storing it.
MediationAdSdk* Sdk() { return SdkRegistry::Current().mediationAds.get(); }

// sdkName is a parameter because DeliverReward also reports rewards earned through the network
// controller; the other callers pass kSdkName.
void SendAdEvent(const std::string& sdkName, const char* adType, const char* action, const std::string& placement) {
    if (AnalyticsManager* router = AnalyticsManager::instance.Get()) router->SendAdEvent(sdkName, adType, action, placement);
}

void LogEvent(const char* name) {
    if (RemoteValues* bootstrap = RemoteValues::Instance.Get()) bootstrap->Event(name);
}

// Carries adInfo.network_name, for which SendAdEvent has no argument, so displays and display
// failures can be split by network.
void ReportInterstitialNetwork(const MediationAds::AdInfo& adInfo, const char* what) {
    StructuredEventReports::ReportCustomEvent(AnalyticsType::Extras,
                                           {"Max_interstitial", "Network", adInfo.network_name, what});
}

}  // namespace

// Filling the ids at construction makes them defaults, which values stored under the names in
// Fields can then replace.
MediationAds::MediationAds() {
    const engine::sdk::AdSettings settings = CurrentAdSettings();
    mediationSdkKey = settings.mediation_sdk_key;
    InterstitialAdUnitId = settings.MediationUnit(AdFormat::Interstitial);
    RewardedAdUnitId = settings.MediationUnit(AdFormat::Rewarded);
    BannerAdUnitId = settings.MediationUnit(AdFormat::Banner);
    MRecAdUnitId = settings.MediationUnit(AdFormat::Mrec);
}

MediationAds::~MediationAds() = default;

// Stored data is tied to these strings, not to the member names: "MaxSdkKey" holds
// mediationSdkKey. Changing a string cuts the link to values saved under it.
void MediationAds::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("MaxSdkKey", mediationSdkKey);
    v.Field("InterstitialAdUnitId", InterstitialAdUnitId);
    v.Field("RewardedAdUnitId", RewardedAdUnitId);
    v.Field("BannerAdUnitId", BannerAdUnitId);
    v.Field("MRecAdUnitId", MRecAdUnitId);
    v.Field("isBannerLoaded", isBannerLoaded);
    v.Field("InterAdCount", InterAdCount);
    v.Field("AdCountStart", AdCountStart);
}

// Callers that look a method up by text depend on these strings, including the spelling
// "ShowMaxDebuger" for ShowMediationDebugger.
void MediationAds::Methods(engine::MethodTable& m) {
    m.Add("LoadInterstitial", &MediationAds::LoadInterstitial);
    m.Add("LoadRewardedAd", &MediationAds::LoadRewardedAd);
    m.Add("InitializeBannerAds", &MediationAds::InitializeBannerAds);
    m.Add("WaitBannerAd", &MediationAds::WaitBannerAd);
    m.Add("ShowBanner", &MediationAds::ShowBanner);
    m.Add("ShowMaxBanner", &MediationAds::ShowMaxBanner);
    m.Add("HideMaxBanner", &MediationAds::HideMaxBanner);
    m.Add("ToggleBannerVisibility", &MediationAds::ToggleBannerVisibility);
    m.Add("HideBanner", &MediationAds::HideBanner);
    m.Add("RequestBanner", &MediationAds::RequestBanner);
    m.Add("InitializeMRecAds", &MediationAds::InitializeMRecAds);
    m.Add("HideMREC", &MediationAds::HideMREC);
    m.Add("ShowMaxDebuger", &MediationAds::ShowMediationDebugger);
}

// ---------------------------------------------------------------- lifecycle

void MediationAds::Awake() {
    // While one manager is registered, another skips both the registration and the link, but is
    // still kept across scene loads by the call after this block.
    if (!instance) {
        instance = this;
        // The analytics services sit below this module; they reach the pacing and the
        // placements through this link, which always reads the live manager.
        MediationLink& link = MediationLink::Current();
        link.restartInterPacing = [] {
            if (MediationAds* manager = instance.Get()) manager->RestartInterPacing();
        };
        // The two placement getters read session values instead of members, so they need no live
        // manager, unlike the pacing hook above.
        link.placementInter = [] { return ad_placement_name_inter.get(); };
        link.placementRwd = [] { return ad_placement_name_rwd.get(); };
    }
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
}

void MediationAds::Start() { InitializeMediationSdk(true); }

void MediationAds::Update() {
    // The reward hand-over: the callback runs here, on the main thread, inside a frame.
    if (giveReward) {
        // Cleared before the delivery, so a callback that fails is not run again in the next
        // frame.
        giveReward = false;
        // A failed delivery ends this update, as an error thrown out of it would.
        if (!DeliverReward(kSdkName)) return;
    }
    // Time spent with the gate open is not counted; the count stays where it stopped until the
    // pacing is restarted.
    if (AdCountStart) return;
    // With InterAd_Status at 30 and frames of 0.5 seconds, the count reaches 30 after 60 updates
    // and the 61st opens the gate. A threshold of 0 or less opens it on the first counted update.
    if (InterAdCount >= RemoteValues::InterAd_Status) {
        AdCountStart = true;  // nothing is added in the frame that opens the gate
        return;
    }
    InterAdCount += static_cast<double>(engine::Time().deltaTime);
}

void MediationAds::OnDestroy() {
    // Relies on the format values running from 0 to kAdFormatCount - 1, the same values that index
    // subscriptions_. Formats without a subscription are passed over by Unsubscribe.
    for (int f = 0; f < engine::sdk::kAdFormatCount; ++f) Unsubscribe(static_cast<AdFormat>(f));
}

// ---------------------------------------------------------------- subscriptions

template <class... Args>
std::function<void(Args...)> MediationAds::Bind(void (MediationAds::*handler)(Args...)) {
    // Captures a Ref instead of the bare this pointer, because a queued notification can run after
    // the component is destroyed; Get then yields null and the call is dropped.
    return [self = engine::Ref<MediationAds>(this), handler](Args... args) {
        if (MediationAds* manager = self.Get()) (manager->*handler)(args...);
    };
}

void MediationAds::Subscribe(AdFormat format, MediationAdEvents events) {
    // Keeps one listener per format. InitializeBannerAds can be called again, and without this
    // step each banner event would then be handled, and its revenue reported, twice.
    Unsubscribe(format);
    const std::shared_ptr<MediationAdSdk>& sdk = SdkRegistry::Current().mediationAds;
    if (!sdk) return;
    // Wrapped before the SDK receives them, so it holds only the queueing versions. The handlers
    // rely on this, as they change flags and counters without a lock.
    events = engine::sdk::OnMainThread(engine::Engine::Current().mainThread(), std::move(events));
    // The id is stored with a weak reference to the SDK that issued it, so it goes back to that
    // same object even if the registry has been given another one. The reference does not keep the
    // SDK alive.
    subscriptions_[static_cast<std::size_t>(format)] = {sdk, sdk->AddListener(format, std::move(events))};
}

void MediationAds::Unsubscribe(AdFormat format) {
    Subscription& subscription = subscriptions_[static_cast<std::size_t>(format)];
    // An id of 0 marks an empty slot, so a repeated call does nothing.
    if (subscription.id == 0) return;
    if (const auto sdk = subscription.sdk.lock()) sdk->RemoveListener(subscription.id);
    subscription = {};
}

// ---------------------------------------------------------------- start-up

void MediationAds::InitializeMediationSdk(bool isAdPersonalized) {
    MediationAdSdk* sdk = Sdk();
    // Without an SDK the initialized callback never comes, so nothing is subscribed or created;
    // later shows take their failure branch.
    if (!sdk) {
        engine::log::Warn("MaxAdsManager: no mediation ad SDK installed; no ads this run");
        return;
    }
    auto initialized = engine::sdk::OnMainThread(engine::Engine::Current().mainThread(), Bind(&MediationAds::OnSdkInitialized));
    // The key and the consent go in before Initialize, so the SDK has both when it starts up.
    sdk->SetSdkKey(mediationSdkKey);
    sdk->SetHasUserConsent(isAdPersonalized);
    sdk->Initialize(std::move(initialized));
}

// Each of the three steps subscribes before it asks for an ad, so the result of the first load
// already finds its handler.
void MediationAds::OnSdkInitialized(const engine::sdk::MediationSdkConfiguration&) {
    InitializeInterstitialAds();
    InitializeRewardedAds();
    InitializeBannerAds();
}

void MediationAds::InitializeInterstitialAds() {
    MediationAdEvents events;
    events.on_loaded = Bind(&MediationAds::OnInterstitialLoadedEvent);
    events.on_load_failed = Bind(&MediationAds::OnInterstitialLoadFailedEvent);
    events.on_displayed = Bind(&MediationAds::OnInterstitialDisplayedEvent);
    events.on_clicked = Bind(&MediationAds::OnInterstitialClickedEvent);
    events.on_display_failed = Bind(&MediationAds::OnInterstitialAdFailedToDisplayEvent);
    events.on_hidden = Bind(&MediationAds::OnInterstitialHiddenEvent);
    events.on_revenue_paid = Bind(&MediationAds::OnAdRevenuePaidEvent);
    Subscribe(AdFormat::Interstitial, std::move(events));
    LoadInterstitial();
}

void MediationAds::InitializeRewardedAds() {
    MediationAdEvents events;
    events.on_loaded = Bind(&MediationAds::OnRewardedAdLoadedEvent);
    events.on_load_failed = Bind(&MediationAds::OnRewardedAdLoadFailedEvent);
    events.on_display_failed = Bind(&MediationAds::OnRewardedAdFailedToDisplayEvent);
    events.on_displayed = Bind(&MediationAds::OnRewardedAdDisplayedEvent);
    events.on_clicked = Bind(&MediationAds::OnRewardedAdClickedEvent);
    events.on_hidden = Bind(&MediationAds::OnRewardedAdHiddenEvent);
    events.on_received_reward = Bind(&MediationAds::OnRewardedAdReceivedRewardEvent);
    events.on_revenue_paid = Bind(&MediationAds::OnAdRevenuePaidEvent);
    Subscribe(AdFormat::Rewarded, std::move(events));
    LoadRewardedAd();
}

// ---------------------------------------------------------------- interstitials

void MediationAds::ShowInterstitial(const std::string& _placement) {
    if (!AdCountStart) return;  // inside the pacing time: no ad, no load, no report
    const std::string placement = _placement;  // the caller may pass one of the statics
    // Recorded before the readiness check. The clicked and closed handlers receive no placement
    // from the SDK and report this stored one.
    ad_placement_name_inter = placement;
    // Raised ahead of the SDK call, so the flag is already set when the ad takes over the screen.
    // The hidden and display-failed handlers lower it.
    GlobalConstant::IsAppOpen = true;
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsInterstitialReady(InterstitialAdUnitId)) {
        // Showing leaves the pacing gate open. OnInterstitialHiddenEvent restarts the count, so
        // the wait is measured from the end of an ad, not from its start.
        sdk->ShowInterstitial(InterstitialAdUnitId, placement);
        SendAdEvent(kSdkName, kInterstitial, "Show", placement);
        LogEvent("Max_Inter_Show");
    } else {
        // IsAppOpen stays raised until a later ad event lowers it.
        LoadInterstitial();
        SendAdEvent(kSdkName, kInterstitial, "Fail", placement);
        LogEvent("Max_Inter_Fail");
    }
}

// A query with a side effect: each miss asks for another load. It does not look at the pacing
// gate, so true does not promise that ShowInterstitial will show anything.
bool MediationAds::IsInterstitialReady() {
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsInterstitialReady(InterstitialAdUnitId)) return true;
    LoadInterstitial();
    return false;
}

void MediationAds::LoadInterstitial() {
    if (MediationAdSdk* sdk = Sdk()) sdk->LoadInterstitial(InterstitialAdUnitId);
}

// The two fields must be reset together: with the count left at its threshold, the next Update
// would reopen the gate at once.
void MediationAds::RestartInterPacing() {
    InterAdCount = 0;
    AdCountStart = false;
}

// Needs no action, because readiness is asked of the SDK at the time of the show.
void MediationAds::OnInterstitialLoadedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnInterstitialLoadFailedEvent(const std::string&, const ErrorInfo&) {
    // No new load here: the next show past the gate, or a readiness query, asks for one.
    LogEvent("Max_Inter_FailToLoad");
}

void MediationAds::OnInterstitialDisplayedEvent(const std::string&, const AdInfo& adInfo) {
    ReportInterstitialNetwork(adInfo, "Display");
}

void MediationAds::OnInterstitialClickedEvent(const std::string&, const AdInfo&) {
    SendAdEvent(kSdkName, kInterstitial, "Clicked", ad_placement_name_inter);
}

// The pacing is not restarted, so the gate stays open and another show can be tried as soon as the
// replacement has loaded.
void MediationAds::OnInterstitialAdFailedToDisplayEvent(const std::string&, const ErrorInfo&, const AdInfo& adInfo) {
    ReportInterstitialNetwork(adInfo, "FailedToDisplay");
    LoadInterstitial();
    GlobalConstant::IsAppOpen = false;
}

void MediationAds::OnInterstitialHiddenEvent(const std::string&, const AdInfo&) {
    SendAdEvent(kSdkName, kInterstitial, "Closed", ad_placement_name_inter);
    RestartInterPacing();
    // The closed ad is used up. Asking for its replacement now gives the load the whole pacing
    // time to finish.
    LoadInterstitial();
    GlobalConstant::IsAppOpen = false;
}

// ---------------------------------------------------------------- rewarded ads

void MediationAds::ShowRewardedAd(RewardCallback callback, const std::string& _placement) {
    const std::string placement = _placement;
    // Replaces the callback of an earlier request even when no ad is ready. It is called with true
    // for a reward and not called at all for a miss. Rewards from the network controller run
    // whichever callback is stored here.
    RewardActionResult = std::move(callback);
    ad_placement_name_rwd = placement;
    // "Click" counts requests and is sent before readiness is known; "Show" or "Fail" then
    // follows. A tap on the ad itself is reported as "Clicked".
    SendAdEvent(kSdkName, kRewarded, "Click", placement);
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsRewardedAdReady(RewardedAdUnitId)) {
        // Raised only when an ad is shown, unlike for interstitials, so a miss leaves the flag as
        // it was.
        GlobalConstant::IsAppOpen = true;
        sdk->ShowRewardedAd(RewardedAdUnitId, placement);
        SendAdEvent(kSdkName, kRewarded, "Show", placement);
        LogEvent("Max_Rew_Show");
    } else {
        LoadRewardedAd();
        SendAdEvent(kSdkName, kRewarded, "Fail", placement);
        LogEvent("Max_Rew_Fail");
    }
}

// Like IsInterstitialReady, a miss also starts a load.
bool MediationAds::isRewardedAdLoaded() {
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsRewardedAdReady(RewardedAdUnitId)) return true;
    LoadRewardedAd();
    return false;
}

void MediationAds::LoadRewardedAd() {
    if (MediationAdSdk* sdk = Sdk()) sdk->LoadRewardedAd(RewardedAdUnitId);
}

// Entry for rewards earned outside the mediation SDK. The result is dropped here, whereas Update
// uses it to decide whether to go on.
void MediationAds::RewardedCompleteEvent(const std::string& sdkName) { DeliverReward(sdkName); }

bool MediationAds::DeliverReward(const std::string& sdkName) {
    // Holds the message beyond the catch blocks, since the text from what() lives only as long as
    // the exception. Both kinds of failure then share one report.
    std::string failure;
    try {
        // Called through a copy: the callback may start another rewarded request, which
        // replaces RewardActionResult while this one is still running.
        if (RewardCallback callback = RewardActionResult) callback(true);
        // Sent only after the callback has returned normally; with an empty callback it is sent
        // straight away. Inside the try, an exception from the reporting also counts as a failed
        // delivery.
        SendAdEvent(sdkName, kRewarded, "Complete", ad_placement_name_rwd);
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The text is joined without a separator: an error "bad state" becomes "Exception_RMaxEventbad
    // state".
    if (const auto& design = SdkRegistry::Current().designEvents) design->DesignEvent("Exception_RMaxEvent" + failure);
    engine::log::Error("MaxAdsManager: delivering the reward of \"{}\" failed: {}", ad_placement_name_rwd, failure);
    return false;
}

void MediationAds::OnRewardedAdLoadedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnRewardedAdLoadFailedEvent(const std::string&, const ErrorInfo&) {
    GlobalConstant::IsAppOpen = false;
    LoadRewardedAd();  // at once; the answer comes back no sooner than the next frame
}

// giveReward is left alone, so a failed display earns nothing.
void MediationAds::OnRewardedAdFailedToDisplayEvent(const std::string&, const ErrorInfo&, const AdInfo&) {
    GlobalConstant::IsAppOpen = false;
    LoadRewardedAd();
}

void MediationAds::OnRewardedAdDisplayedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnRewardedAdClickedEvent(const std::string&, const AdInfo&) {
    SendAdEvent(kSdkName, kRewarded, "Clicked", ad_placement_name_rwd);
}

// Closing says nothing about a reward, which has its own notification. As this handler does not
// touch giveReward, the two can arrive in either order.
void MediationAds::OnRewardedAdHiddenEvent(const std::string&, const AdInfo&) {
    GlobalConstant::IsAppOpen = false;
    SendAdEvent(kSdkName, kRewarded, "Closed", ad_placement_name_rwd);
    LoadRewardedAd();
}

void MediationAds::OnRewardedAdReceivedRewardEvent(const std::string&, const engine::sdk::MediationReward&,
                                                    const AdInfo&) {
    giveReward = true;  // the reward's label and amount do not matter to the game
}

// Shared by all four subscribed formats; the unit id tells them apart. The pointer refers to the
// handler's argument, so it must not be kept beyond the call.
void MediationAds::OnAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo) {
    AnalyticsManager::AttributeMediationRevenue(adUnitId, &adInfo);
}

// ---------------------------------------------------------------- banner and MREC

void MediationAds::InitializeBannerAds() {
    MediationAdSdk* sdk = Sdk();
    if (!sdk) return;
    // Subscribed before the banner is created: it starts loading at once.
    MediationAdEvents events;
    events.on_loaded = Bind(&MediationAds::OnBannerAdLoadedEvent);
    events.on_load_failed = Bind(&MediationAds::OnBannerAdLoadFailedEvent);
    events.on_revenue_paid = Bind(&MediationAds::OnAdRevenuePaidEvent);
    Subscribe(AdFormat::Banner, std::move(events));
    sdk->CreateBanner(BannerAdUnitId, AdPosition::BottomCenter);
    // The parameter and the colour are addressed by unit id, so they follow the creation of the
    // banner.
    sdk->SetBannerExtraParameter(BannerAdUnitId, "adaptive_banner", "true");
    // The last component is an alpha of 0, so the white is not seen and the game shows through
    // around the ad.
    sdk->SetBannerBackgroundColor(BannerAdUnitId, {1.0f, 1.0f, 1.0f, 0.0f});
}

void MediationAds::WaitBannerAd() { InitializeBannerAds(); }

// A call made before the banner has loaded is not remembered; the caller has to ask again later.
void MediationAds::ShowBanner() {
    if (isBannerLoaded) ShowMaxBanner();
}

void MediationAds::ShowMaxBanner() {
    if (MediationAdSdk* sdk = Sdk()) sdk->ShowBanner(BannerAdUnitId);
}

void MediationAds::HideMaxBanner() {
    if (MediationAdSdk* sdk = Sdk()) sdk->HideBanner(BannerAdUnitId);
}

void MediationAds::ToggleBannerVisibility() {
    if (isBannerShowing) HideMaxBanner();
    else ShowMaxBanner();
    isBannerShowing = !isBannerShowing;
}

void MediationAds::HideBanner() {}

void MediationAds::RequestBanner() {}

void MediationAds::OnBannerAdLoadedEvent(const std::string&, const AdInfo&) { isBannerLoaded = true; }

// The flag follows the latest load result. A failure after a success blocks ShowBanner until the
// next load, but does not hide a banner already on screen.
void MediationAds::OnBannerAdLoadFailedEvent(const std::string&, const ErrorInfo&) { isBannerLoaded = false; }

void MediationAds::OnBannerAdClickedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnBannerAdExpandedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnBannerAdCollapsedEvent(const std::string&, const AdInfo&) {}

void MediationAds::InitializeMRecAds() {
    MediationAdSdk* sdk = Sdk();
    if (!sdk) return;
    MediationAdEvents events;
    events.on_loaded = Bind(&MediationAds::OnMRecAdLoadedEvent);
    events.on_load_failed = Bind(&MediationAds::OnMRecAdLoadFailedEvent);
    events.on_clicked = Bind(&MediationAds::OnMRecAdClickedEvent);
    // Of the six handlers bound here only this one does work; the other five have empty bodies.
    events.on_revenue_paid = Bind(&MediationAds::OnAdRevenuePaidEvent);
    events.on_expanded = Bind(&MediationAds::OnMRecAdExpandedEvent);
    events.on_collapsed = Bind(&MediationAds::OnMRecAdCollapsedEvent);
    Subscribe(AdFormat::Mrec, std::move(events));
    sdk->CreateMRec(MRecAdUnitId, AdPosition::BottomLeft);
}

void MediationAds::HideMREC() {
    if (MediationAdSdk* sdk = Sdk()) sdk->HideMRec(MRecAdUnitId);
    // Runs even without a mediation SDK, and is skipped when no network controller has installed
    // the hook. The mediation rectangle is only hidden, while the network one is destroyed.
    if (destroyNetworkRectBanner) destroyNetworkRectBanner();
}

void MediationAds::OnMRecAdLoadedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnMRecAdLoadFailedEvent(const std::string&, const ErrorInfo&) {}

void MediationAds::OnMRecAdClickedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnMRecAdExpandedEvent(const std::string&, const AdInfo&) {}

void MediationAds::OnMRecAdCollapsedEvent(const std::string&, const AdInfo&) {}

void MediationAds::ShowMediationDebugger() {
    if (MediationAdSdk* sdk = Sdk()) sdk->ShowMediationDebugger();
}

}  // namespace carsmash
