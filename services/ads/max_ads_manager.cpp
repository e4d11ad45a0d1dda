/*
 * Runs interstitials, rewarded ads, the banner and the rectangle through the mediation SDK, and
 * decides when an interstitial may appear and when a reward is paid. Start passes on key and
 * consent; once the SDK is ready, each format subscribes its handlers and then loads. Events
 * return on the main thread, where the handlers report, reload and raise flags. Update pays out a
 * pending reward and counts the time between interstitials, which ShowInterstitial respects.
 * Rewards earned on the network controller's ads end in the same DeliverReward and use the
 * callback last stored by ShowRewardedAd.
 */
#include "services/ads/max_ads_manager.h"

#include <exception>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/appmetrica_analytics.h"
#include "services/analytics/firebasecall.h"
#include "services/analytics/global_constant.h"
#include "services/analytics/max_ads_link.h"

namespace carsmash {

using engine::sdk::AdFormat;
using engine::sdk::AdPosition;
using engine::sdk::MediationAdEvents;
using engine::sdk::MediationAdSdk;
using engine::sdk::SdkRegistry;

namespace {

constexpr const char* kSdkName = "Max";
constexpr const char* kInterstitial = "Interstitial";
constexpr const char* kRewarded = "Rewarded";

// Null when no mediation SDK is installed, so each caller tests it. The pointer is borrowed from
// the registry and looked up anew each time.
MediationAdSdk* Sdk() { return SdkRegistry::Current().mediationAds.get(); }

// Unlike the network controller's helper, this one takes the sdk name, because DeliverReward also
// reports rewards that came from "Admob_Rew" and "Admob_RewInter".
void SendAdEvent(const std::string& sdkName, const char* adType, const char* action, const std::string& placement) {
    if (AnalyticsManager* router = AnalyticsManager::instance.Get()) router->SendAdEvent(sdkName, adType, action, placement);
}

void LogEvent(const char* name) {
    if (firebasecall* bootstrap = firebasecall::Instance.Get()) bootstrap->Event(name);
}

// The third level is the network that filled the ad, so displays and failures can be compared
// between networks.
void ReportInterstitialNetwork(const MaxAdsManager::AdInfo& adInfo, const char* what) {
    AppmetricaAnalytics::ReportCustomEvent(AnalyticsType::Extras,
                                           {"Max_interstitial", "Network", adInfo.network_name, what});
}

}  // namespace

// Reads the key and unit ids once. InitializeMaxSdk and the load calls use these members, not the
// settings.
MaxAdsManager::MaxAdsManager() {
    const engine::sdk::AdSettings settings = CurrentAdSettings();
    MaxSdkKey = settings.mediation_sdk_key;
    InterstitialAdUnitId = settings.MediationUnit(AdFormat::Interstitial);
    RewardedAdUnitId = settings.MediationUnit(AdFormat::Rewarded);
    BannerAdUnitId = settings.MediationUnit(AdFormat::Banner);
    MRecAdUnitId = settings.MediationUnit(AdFormat::Mrec);
}

MaxAdsManager::~MaxAdsManager() = default;

// Besides the ids, this exposes the pacing state and the banner flag under their names. The
// strings must stay stable even if a member is renamed.
void MaxAdsManager::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("MaxSdkKey", MaxSdkKey);
    v.Field("InterstitialAdUnitId", InterstitialAdUnitId);
    v.Field("RewardedAdUnitId", RewardedAdUnitId);
    v.Field("BannerAdUnitId", BannerAdUnitId);
    v.Field("MRecAdUnitId", MRecAdUnitId);
    v.Field("isBannerLoaded", isBannerLoaded);
    v.Field("InterAdCount", InterAdCount);
    v.Field("AdCountStart", AdCountStart);
}

// Methods that can be called by name. ShowInterstitial, ShowRewardedAd and the two readiness
// queries are not listed, so C++ code has to call them directly.
void MaxAdsManager::Methods(engine::MethodTable& m) {
    m.Add("LoadInterstitial", &MaxAdsManager::LoadInterstitial);
    m.Add("LoadRewardedAd", &MaxAdsManager::LoadRewardedAd);
    m.Add("InitializeBannerAds", &MaxAdsManager::InitializeBannerAds);
    m.Add("WaitBannerAd", &MaxAdsManager::WaitBannerAd);
    m.Add("ShowBanner", &MaxAdsManager::ShowBanner);
    m.Add("ShowMaxBanner", &MaxAdsManager::ShowMaxBanner);
    m.Add("HideMaxBanner", &MaxAdsManager::HideMaxBanner);
    m.Add("ToggleBannerVisibility", &MaxAdsManager::ToggleBannerVisibility);
    m.Add("HideBanner", &MaxAdsManager::HideBanner);
    m.Add("RequestBanner", &MaxAdsManager::RequestBanner);
    m.Add("InitializeMRecAds", &MaxAdsManager::InitializeMRecAds);
    m.Add("HideMREC", &MaxAdsManager::HideMREC);
    m.Add("ShowMaxDebuger", &MaxAdsManager::ShowMaxDebuger);
}

// ---------------------------------------------------------------- lifecycle

void MaxAdsManager::Awake() {
    // The first manager takes the slot and installs the link; while it is alive, another one
    // leaves both alone. The lambdas capture nothing and read the statics when called.
    if (!Insatance) {
        Insatance = this;
        // The analytics services sit below this module; they reach the pacing and the
        // placements through this link, which always reads the live manager.
        MaxAdsLink& link = MaxAdsLink::Current();
        link.restartInterPacing = [] {
            if (MaxAdsManager* manager = Insatance.Get()) manager->RestartInterPacing();
        };
        link.placementInter = [] { return ad_placement_name_inter; };
        link.placementRwd = [] { return ad_placement_name_rwd; };
    }
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
}

// Passes true as the consent value, which InitializeMaxSdk hands to the SDK.
void MaxAdsManager::Start() { InitializeMaxSdk(true); }

void MaxAdsManager::Update() {
    // The reward hand-over: the callback runs here, on the main thread, inside a frame.
    if (giveReward) {
        // Lowered before delivery, so a callback that throws is not run again in the next frame.
        giveReward = false;
        // A failed delivery ends this update, as an error thrown out of it would.
        if (!DeliverReward(kSdkName)) return;
    }
    // An open gate stops the counting; the count stays where it is until RestartInterPacing.
    if (AdCountStart) return;
    // For example, with a limit of 1 and frames of 0.5, two updates bring the count to 1.0 and the
    // third opens the gate. A limit of zero or less opens it in the first update after a restart.
    // The limit is read each frame, so a changed value takes effect at once.
    if (InterAdCount >= firebasecall::InterAd_Status) {
        AdCountStart = true;  // nothing is added in the frame that opens the gate
        return;
    }
    InterAdCount += static_cast<double>(engine::Time().deltaTime);
}

void MaxAdsManager::OnDestroy() {
    // Visits all formats, subscribed or not; Unsubscribe skips those without a listener. The cast
    // relies on the AdFormat values running from 0 to kAdFormatCount - 1.
    for (int f = 0; f < engine::sdk::kAdFormatCount; ++f) Unsubscribe(static_cast<AdFormat>(f));
}

// ---------------------------------------------------------------- subscriptions

template <class... Args>
std::function<void(Args...)> MaxAdsManager::Bind(void (MaxAdsManager::*handler)(Args...)) {
    return [self = engine::Ref<MaxAdsManager>(this), handler](Args... args) {
        if (MaxAdsManager* manager = self.Get()) (manager->*handler)(args...);
    };
}

void MaxAdsManager::Subscribe(AdFormat format, MediationAdEvents events) {
    // Dropping the old listener first lets an Initialize method run again without each event being
    // handled twice, which would double revenue reports.
    Unsubscribe(format);
    const std::shared_ptr<MediationAdSdk>& sdk = SdkRegistry::Current().mediationAds;
    if (!sdk) return;
    // Wrapped here once, so the Initialize methods can pass plain handlers and still have them run
    // on the main thread.
    events = engine::sdk::OnMainThread(engine::Engine::Current().mainThread(), std::move(events));
    // The SDK is remembered beside the id, because an id means something only to the SDK that gave
    // it out.
    subscriptions_[static_cast<std::size_t>(format)] = {sdk, sdk->AddListener(format, std::move(events))};
}

void MaxAdsManager::Unsubscribe(AdFormat format) {
    Subscription& subscription = subscriptions_[static_cast<std::size_t>(format)];
    // Id 0 marks a format without a listener, which makes repeated calls harmless.
    if (subscription.id == 0) return;
    // The listener is removed from the SDK it was added to, even if the registry holds another by
    // now. The link is weak, so an SDK already destroyed is skipped.
    if (const auto sdk = subscription.sdk.lock()) sdk->RemoveListener(subscription.id);
    subscription = {};
}

// ---------------------------------------------------------------- start-up

void MaxAdsManager::InitializeMaxSdk(bool isAdPersonalized) {
    MediationAdSdk* sdk = Sdk();
    if (!sdk) {
        engine::log::Warn("MaxAdsManager: no mediation ad SDK installed; no ads this run");
        return;
    }
    auto initialized = engine::sdk::OnMainThread(engine::Engine::Current().mainThread(), Bind(&MaxAdsManager::OnSdkInitialized));
    // Key and consent have to be set before Initialize, since the SDK starts up with them.
    sdk->SetSdkKey(MaxSdkKey);
    sdk->SetHasUserConsent(isAdPersonalized);
    sdk->Initialize(std::move(initialized));
}

// Loading starts only here, after the SDK has reported ready. The rectangle is not part of this;
// it needs its own call to InitializeMRecAds.
void MaxAdsManager::OnSdkInitialized(const engine::sdk::MediationSdkConfiguration&) {
    InitializeInterstitialAds();
    InitializeRewardedAds();
    InitializeBannerAds();
}

void MaxAdsManager::InitializeInterstitialAds() {
    MediationAdEvents events;
    events.on_loaded = Bind(&MaxAdsManager::OnInterstitialLoadedEvent);
    events.on_load_failed = Bind(&MaxAdsManager::OnInterstitialLoadFailedEvent);
    events.on_displayed = Bind(&MaxAdsManager::OnInterstitialDisplayedEvent);
    events.on_clicked = Bind(&MaxAdsManager::OnInterstitialClickedEvent);
    events.on_display_failed = Bind(&MaxAdsManager::OnInterstitialAdFailedToDisplayEvent);
    events.on_hidden = Bind(&MaxAdsManager::OnInterstitialHiddenEvent);
    events.on_revenue_paid = Bind(&MaxAdsManager::OnAdRevenuePaidEvent);
    // Subscribed before the first load, so the answer to that load already finds its handlers.
    Subscribe(AdFormat::Interstitial, std::move(events));
    LoadInterstitial();
}

void MaxAdsManager::InitializeRewardedAds() {
    MediationAdEvents events;
    events.on_loaded = Bind(&MaxAdsManager::OnRewardedAdLoadedEvent);
    events.on_load_failed = Bind(&MaxAdsManager::OnRewardedAdLoadFailedEvent);
    events.on_display_failed = Bind(&MaxAdsManager::OnRewardedAdFailedToDisplayEvent);
    events.on_displayed = Bind(&MaxAdsManager::OnRewardedAdDisplayedEvent);
    events.on_clicked = Bind(&MaxAdsManager::OnRewardedAdClickedEvent);
    events.on_hidden = Bind(&MaxAdsManager::OnRewardedAdHiddenEvent);
    // The reward has an event of its own, separate from hidden; a player who closes the ad early
    // raises only the latter.
    events.on_received_reward = Bind(&MaxAdsManager::OnRewardedAdReceivedRewardEvent);
    events.on_revenue_paid = Bind(&MaxAdsManager::OnAdRevenuePaidEvent);
    Subscribe(AdFormat::Rewarded, std::move(events));
    LoadRewardedAd();
}

// ---------------------------------------------------------------- interstitials

void MaxAdsManager::ShowInterstitial(const std::string& _placement) {
    if (!AdCountStart) return;  // inside the pacing time: no ad, no load, no report
    const std::string placement = _placement;  // the caller may pass one of the statics
    ad_placement_name_inter = placement;
    // Raised before the SDK is asked, so it is up by the time the ad covers the game. The hidden
    // and failed-to-display handlers lower it again.
    GlobalConstant::IsAppOpen = true;
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsInterstitialReady(InterstitialAdUnitId)) {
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

// More than a query: a false answer also starts a load, so asking repeatedly is a way to get an ad
// ready. The pacing gate is not considered, so true does not mean that ShowInterstitial will show
// something.
bool MaxAdsManager::IsInterstitialReady() {
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsInterstitialReady(InterstitialAdUnitId)) return true;
    LoadInterstitial();
    return false;
}

void MaxAdsManager::LoadInterstitial() {
    if (MediationAdSdk* sdk = Sdk()) sdk->LoadInterstitial(InterstitialAdUnitId);
}

// Count and gate are reset together. With the gate left open, Update would not count and the next
// interstitial could follow at once. The analytics services reach this through MaxAdsLink.
void MaxAdsManager::RestartInterPacing() {
    InterAdCount = 0;
    AdCountStart = false;
}

void MaxAdsManager::OnInterstitialLoadedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnInterstitialLoadFailedEvent(const std::string&, const ErrorInfo&) {
    // No new load here: the next show past the gate, or a readiness query, asks for one.
    LogEvent("Max_Inter_FailToLoad");
}

void MaxAdsManager::OnInterstitialDisplayedEvent(const std::string&, const AdInfo& adInfo) {
    ReportInterstitialNetwork(adInfo, "Display");
}

void MaxAdsManager::OnInterstitialClickedEvent(const std::string&, const AdInfo&) {
    // The event carries no placement the handler uses, so it reports the one the last
    // ShowInterstitial past the gate stored.
    SendAdEvent(kSdkName, kInterstitial, "Clicked", ad_placement_name_inter);
}

void MaxAdsManager::OnInterstitialAdFailedToDisplayEvent(const std::string&, const ErrorInfo&, const AdInfo& adInfo) {
    ReportInterstitialNetwork(adInfo, "FailedToDisplay");
    // An ad that could not be displayed is replaced at once. The pacing is not restarted, so the
    // next ShowInterstitial may try again right away.
    LoadInterstitial();
    GlobalConstant::IsAppOpen = false;
}

void MaxAdsManager::OnInterstitialHiddenEvent(const std::string&, const AdInfo&) {
    SendAdEvent(kSdkName, kInterstitial, "Closed", ad_placement_name_inter);
    // The pause is counted from the closing of the ad, not from its start, so time spent watching
    // does not shorten it.
    RestartInterPacing();
    LoadInterstitial();
    GlobalConstant::IsAppOpen = false;
}

// ---------------------------------------------------------------- rewarded ads

void MaxAdsManager::ShowRewardedAd(RewardCallback callback, const std::string& _placement) {
    // Copied for the same reason as in ShowInterstitial: the reference may point to a static that
    // a nested call replaces while this one still needs it.
    const std::string placement = _placement;
    // Stored before it is known whether an ad is ready, and it stays stored when none is. A reward
    // earned on a network ad shown instead therefore still finds its callback.
    RewardActionResult = std::move(callback);
    ad_placement_name_rwd = placement;
    SendAdEvent(kSdkName, kRewarded, "Click", placement);
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsRewardedAdReady(RewardedAdUnitId)) {
        // Raised on this path only, so a request that finds no ad leaves the flag as it was.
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

// Like IsInterstitialReady, a false answer also asks for a load.
bool MaxAdsManager::isRewardedAdLoaded() {
    MediationAdSdk* sdk = Sdk();
    if (sdk && sdk->IsRewardedAdReady(RewardedAdUnitId)) return true;
    LoadRewardedAd();
    return false;
}

void MaxAdsManager::LoadRewardedAd() {
    if (MediationAdSdk* sdk = Sdk()) sdk->LoadRewardedAd(RewardedAdUnitId);
}

// Entry for rewards earned outside this SDK; the network controller calls it from its own Update.
// The result is dropped, as a failure has already been reported by DeliverReward.
void MaxAdsManager::RewardedCompleteEvent(const std::string& sdkName) { DeliverReward(sdkName); }

// Runs the stored callback and reports the completion; returns false if either throws. Exceptions
// stop here, so a faulty callback can't break the frame loop. An empty callback is skipped but
// still counts as delivered.
bool MaxAdsManager::DeliverReward(const std::string& sdkName) {
    std::string failure;
    try {
        // Called through a copy: the callback may start another rewarded request, which
        // replaces RewardActionResult while this one is still running.
        if (RewardCallback callback = RewardActionResult) callback(true);
        // Comes after the callback, so a reward whose callback threw is not reported as complete.
        // The placement is read now, so if the callback started another request, the newer name is
        // sent.
        SendAdEvent(sdkName, kRewarded, "Complete", ad_placement_name_rwd);
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The reason is joined on without a separator: a thrown value that is no std::exception gives
    // "Exception_RMaxEventunknown error".
    if (const auto& design = SdkRegistry::Current().designEvents) design->DesignEvent("Exception_RMaxEvent" + failure);
    engine::log::Error("MaxAdsManager: delivering the reward of \"{}\" failed: {}", ad_placement_name_rwd, failure);
    return false;
}

void MaxAdsManager::OnRewardedAdLoadedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnRewardedAdLoadFailedEvent(const std::string&, const ErrorInfo&) {
    // Also lowers a flag that an interstitial request without a ready ad left raised.
    GlobalConstant::IsAppOpen = false;
    LoadRewardedAd();  // at once; the answer comes back no sooner than the next frame
}

void MaxAdsManager::OnRewardedAdFailedToDisplayEvent(const std::string&, const ErrorInfo&, const AdInfo&) {
    GlobalConstant::IsAppOpen = false;
    LoadRewardedAd();
}

void MaxAdsManager::OnRewardedAdDisplayedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnRewardedAdClickedEvent(const std::string&, const AdInfo&) {
    SendAdEvent(kSdkName, kRewarded, "Clicked", ad_placement_name_rwd);
}

// Makes the next ad ready as soon as this one closes. Whether a reward is due was settled by the
// received-reward event and does not depend on this handler.
void MaxAdsManager::OnRewardedAdHiddenEvent(const std::string&, const AdInfo&) {
    GlobalConstant::IsAppOpen = false;
    SendAdEvent(kSdkName, kRewarded, "Closed", ad_placement_name_rwd);
    LoadRewardedAd();
}

void MaxAdsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const engine::sdk::MediationReward&,
                                                    const AdInfo&) {
    // Paid by Update, not here, so the game's callback never runs inside SDK event handling.
    giveReward = true;  // the reward's label and amount do not matter to the game
}

// Shared by all four formats; the unit id tells them apart. The ad info is passed as a pointer to
// the event's own object, so the receiver should not keep it.
void MaxAdsManager::OnAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo) {
    AnalyticsManager::AdjustRevReport_Max(adUnitId, &adInfo);
}

// ---------------------------------------------------------------- banner and MREC

void MaxAdsManager::InitializeBannerAds() {
    MediationAdSdk* sdk = Sdk();
    if (!sdk) return;
    // Subscribed before the banner is created: it starts loading at once.
    MediationAdEvents events;
    events.on_loaded = Bind(&MaxAdsManager::OnBannerAdLoadedEvent);
    events.on_load_failed = Bind(&MaxAdsManager::OnBannerAdLoadFailedEvent);
    events.on_revenue_paid = Bind(&MaxAdsManager::OnAdRevenuePaidEvent);
    Subscribe(AdFormat::Banner, std::move(events));
    sdk->CreateBanner(BannerAdUnitId, AdPosition::BottomCenter);
    // Set after CreateBanner, since the parameter and the colour apply to the banner of this unit
    // id.
    sdk->SetBannerExtraParameter(BannerAdUnitId, "adaptive_banner", "true");
    sdk->SetBannerBackgroundColor(BannerAdUnitId, {1.0f, 1.0f, 1.0f, 0.0f});
}

void MaxAdsManager::WaitBannerAd() { InitializeBannerAds(); }

// Does nothing until a banner has loaded, and again after a failed load. The request is not
// remembered, so the caller has to ask again later. ShowMaxBanner skips this test.
void MaxAdsManager::ShowBanner() {
    if (isBannerLoaded) ShowMaxBanner();
}

void MaxAdsManager::ShowMaxBanner() {
    if (MediationAdSdk* sdk = Sdk()) sdk->ShowBanner(BannerAdUnitId);
}

// Also called by the network controller when it shows its own banner in the same place.
void MaxAdsManager::HideMaxBanner() {
    if (MediationAdSdk* sdk = Sdk()) sdk->HideBanner(BannerAdUnitId);
}

// Acts on its own flag, which changes with each call whether or not an SDK is present to show or
// hide anything.
void MaxAdsManager::ToggleBannerVisibility() {
    if (isBannerShowing) HideMaxBanner();
    else ShowMaxBanner();
    isBannerShowing = !isBannerShowing;
}

void MaxAdsManager::HideBanner() {}

void MaxAdsManager::RequestBanner() {}

void MaxAdsManager::OnBannerAdLoadedEvent(const std::string&, const AdInfo&) { isBannerLoaded = true; }

// A failed refresh counts too: ShowBanner then stays without effect until the next successful
// load.
void MaxAdsManager::OnBannerAdLoadFailedEvent(const std::string&, const ErrorInfo&) { isBannerLoaded = false; }

void MaxAdsManager::OnBannerAdClickedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnBannerAdExpandedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnBannerAdCollapsedEvent(const std::string&, const AdInfo&) {}

// Subscribes before creating, as InitializeBannerAds does. Calling it again replaces the listener
// and does not add a second one.
void MaxAdsManager::InitializeMRecAds() {
    MediationAdSdk* sdk = Sdk();
    if (!sdk) return;
    MediationAdEvents events;
    events.on_loaded = Bind(&MaxAdsManager::OnMRecAdLoadedEvent);
    events.on_load_failed = Bind(&MaxAdsManager::OnMRecAdLoadFailedEvent);
    events.on_clicked = Bind(&MaxAdsManager::OnMRecAdClickedEvent);
    events.on_revenue_paid = Bind(&MaxAdsManager::OnAdRevenuePaidEvent);
    events.on_expanded = Bind(&MaxAdsManager::OnMRecAdExpandedEvent);
    events.on_collapsed = Bind(&MaxAdsManager::OnMRecAdCollapsedEvent);
    Subscribe(AdFormat::Mrec, std::move(events));
    sdk->CreateMRec(MRecAdUnitId, AdPosition::BottomLeft);
}

void MaxAdsManager::HideMREC() {
    if (MediationAdSdk* sdk = Sdk()) sdk->HideMRec(MRecAdUnitId);
    // A hook, so this file need not know the network controller, which already depends on this
    // one. It is empty until that controller wakes, hence the test. It runs even without a
    // mediation SDK, as the network rectangle may be up on its own.
    if (destroyNetworkRectBanner) destroyNetworkRectBanner();
}

void MaxAdsManager::OnMRecAdLoadedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnMRecAdLoadFailedEvent(const std::string&, const ErrorInfo&) {}

void MaxAdsManager::OnMRecAdClickedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnMRecAdExpandedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::OnMRecAdCollapsedEvent(const std::string&, const AdInfo&) {}

void MaxAdsManager::ShowMaxDebuger() {
    if (MediationAdSdk* sdk = Sdk()) sdk->ShowMediationDebugger();
}

}  // namespace carsmash
