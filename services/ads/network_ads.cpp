/*
 * Runs the banner, rectangle, interstitial, rewarded and rewarded-interstitial ads of the network
 * SDK, alongside the mediation manager. Start initializes the SDK, InitializeAds configures it,
 * and on the SDK's next update OnSdkReady makes the first requests. A full-screen ad goes round a
 * cycle: the load callback stores its id and attaches handlers, a show uses it, and closing or
 * failing to show requests the next. Rewards only set flags, which Update passes to the mediation
 * manager, the owner of the reward callback and of the interstitial pacing. Ad events are queued
 * to the main thread, so the members need no lock.
 */
#include "services/ads/network_ads.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/mediation_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/structured_event_reports.h"
#include "services/analytics/remote_values.h"

namespace carsmash {

using engine::sdk::AdFormat;
using engine::sdk::AdPosition;
using engine::sdk::AdSize;
using engine::sdk::AdValue;
using engine::sdk::NetworkAdId;
using engine::sdk::NetworkAdSdk;
using engine::sdk::SdkRegistry;
using RevenueFormat = StructuredEventReports::AdFormat;

namespace {

// Click, Show and Fail events carry this name. The Complete event of a reward is sent by the
// mediation manager, under "Admob_Rew" or "Admob_RewInter".
constexpr const char* kSdkName = "Admob";
constexpr const char* kInterstitial = "Interstitial";
constexpr const char* kRewarded = "Rewarded";
constexpr const char* kRewardedInterstitial = "Rewarded_Interstitial";

// Null when no network SDK is installed; requests then return early and full-screen shows report
// "Fail".
NetworkAdSdk* Sdk() { return SdkRegistry::Current().networkAds.get(); }

engine::MainThreadQueue& MainThread() { return engine::Engine::Current().mainThread(); }

void SendAdEvent(const char* adType, const char* action, const std::string& placement) {
    if (AnalyticsManager* router = AnalyticsManager::instance.Get()) router->SendAdEvent(kSdkName, adType, action, placement);
}

void LogEvent(const char* name) {
    if (RemoteValues* bootstrap = RemoteValues::Instance.Get()) bootstrap->Event(name);
}

// Sends a fixed network name where the mediation manager sends the one that filled the ad, so both
// reports have the same layout.
void ReportInterstitial(const char* what) {
    StructuredEventReports::ReportCustomEvent(AnalyticsType::Extras, {"Admob_Interstitial", "Network", "Admob_Native", what});
}

}  // namespace

// Converts millionths of a currency unit to whole units: 2,500,000 becomes 2.5. The division is
// done in float and widened afterwards, so the result keeps about seven significant digits;
// dividing in double would change reported amounts slightly.
double NetworkRevenue(const AdValue& value) {
    return static_cast<double>(static_cast<float>(value.value_micros) / 1000000.0f);
}

// Takes the network's own unit ids, which the settings look up separately from the mediation ones.
// Fields exposes these five ids and no run-time state.
NetworkAds::NetworkAds() {
    const engine::sdk::AdSettings settings = CurrentAdSettings();
    bannerID = settings.NetworkUnit(AdFormat::Banner);
    rectbannerID = settings.NetworkUnit(AdFormat::Mrec);
    interstitialID = settings.NetworkUnit(AdFormat::Interstitial);
    rewardAdUnitId = settings.NetworkUnit(AdFormat::Rewarded);
    rewardInterstitialAdUnitId = settings.NetworkUnit(AdFormat::RewardedInterstitial);
}

void NetworkAds::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("bannerID", bannerID);
    v.Field("rectbannerID", rectbannerID);
    v.Field("interstitialID", interstitialID);
    v.Field("rewardAdUnitId", rewardAdUnitId);
    v.Field("rewardInterstitialAdUnitId", rewardInterstitialAdUnitId);
}

// Calls by name depend on these strings, so a renamed method must keep its old entry text.
void NetworkAds::Methods(engine::MethodTable& m) {
    m.Add("InitializeAds", &NetworkAds::InitializeAds);
    m.Add("RequestBannerAd", &NetworkAds::RequestBannerAd);
    m.Add("ShowBanner", &NetworkAds::ShowBanner);
    m.Add("HideBannerAd", &NetworkAds::HideBannerAd);
    m.Add("DestroyBannerAd", &NetworkAds::DestroyBannerAd);
    m.Add("RequestRectBannerAd", &NetworkAds::RequestRectBannerAd);
    m.Add("ShowRectBanner", &NetworkAds::ShowRectBanner);
    m.Add("DestroyRectBannerAd", &NetworkAds::DestroyRectBannerAd);
    m.Add("RequestAndLoadInterstitialAd", &NetworkAds::RequestAndLoadInterstitialAd);
    m.Add("ShowInterstitialAd", &NetworkAds::ShowInterstitialAd);
    m.Add("DestroyInterstitialAd", &NetworkAds::DestroyInterstitialAd);
    m.Add("RequestAndLoadRewardedAd", &NetworkAds::RequestAndLoadRewardedAd);
    m.Add("ShowRewardAd", &NetworkAds::ShowRewardAd);
    m.Add("RequestAndLoadRewardedInterstitialAd", &NetworkAds::RequestAndLoadRewardedInterstitialAd);
    m.Add("ShowRewardedInterstitialAd", &NetworkAds::ShowRewardedInterstitialAd);
    m.Add("OpenAdInspector", &NetworkAds::OpenAdInspector);
    m.Add("RefreshBanner", &NetworkAds::RefreshBanner);
    m.Add("PrintStatus", &NetworkAds::PrintStatus);
}

template <class... Args>
std::function<void(Args...)> NetworkAds::Bind(void (NetworkAds::*handler)(Args...)) {
    // A load or a queued event can outlast the controller; the Ref then yields null and the call
    // is dropped.
    return [self = engine::Ref<NetworkAds>(this), handler](Args... args) {
        if (NetworkAds* controller = self.Get()) (controller->*handler)(args...);
    };
}

// ---------------------------------------------------------------- lifecycle

void NetworkAds::Awake() {
    // Assigned unconditionally, so the newest controller is the one others reach, whereas the
    // mediation manager keeps the first.
    instance = this;
    // The mediation manager's HideMREC takes the rectangle banner held here away too.
    MediationAds::destroyNetworkRectBanner = [] {
        // Looks the controller up at the time of the call, so the hook serves whichever one is
        // current and does nothing when there is none.
        if (NetworkAds* controller = instance.Get()) controller->DestroyRectBannerAd();
    };
}

void NetworkAds::Start() {
    // Comes before the SDK check, so the controller survives scene loads with or without an SDK.
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) {
        engine::log::Warn("GoogleAdMobController: no network ad SDK installed; no network ads this run");
        return;
    }
    engine::Ref<NetworkAds> self(this);
    // The lambda is converted to the SDK's handler type first, and OnMainThread then wraps that,
    // so InitializeAds runs from the main-thread queue.
    sdk->Initialize(engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::InitializedHandler(
                                                                [self](const engine::sdk::NetworkInitializationStatus&) {
                                                                    if (NetworkAds* c = self.Get()) c->InitializeAds();
                                                                })));
}

void NetworkAds::Update() {
    // At most one reward per frame, the rewarded one first; the callback runs here, inside a frame.
    if (giveReward) {
        // Cleared before the call, so a flag raised while the callback is running stays set for a
        // later frame.
        giveReward = false;
        // The callback that runs is the manager's RewardActionResult. RewardedCompleteEvent
        // catches what the callback throws, so an error does not escape into this update.
        if (MediationAds* manager = MediationAds::instance.Get()) manager->RewardedCompleteEvent("Admob_Rew");
    } else if (giveRewardInter) {
        // With both flags set, one frame delivers the rewarded ad and the next reaches this
        // branch, unless giveReward has been raised again in between.
        giveRewardInter = false;
        if (MediationAds* manager = MediationAds::instance.Get()) manager->RewardedCompleteEvent("Admob_RewInter");
    }
}

// ---------------------------------------------------------------- start-up

void NetworkAds::InitializeAds() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->SetAppPauseOnBackground(true);
    // Assigned, not appended, so running InitializeAds again does not lengthen the list.
    deviceIds = {"SIMULATOR"};
    engine::sdk::NetworkRequestConfiguration configuration;
    configuration.child_directed_treatment = engine::sdk::ChildDirectedTreatment::Unspecified;
    configuration.test_device_ids = deviceIds;
    // Set before OnSdkReady makes the first requests, so they are already made under this
    // configuration.
    sdk->SetRequestConfiguration(std::move(configuration));
    engine::Ref<NetworkAds> self(this);
    // Puts the first loads off until the SDK's next update instead of starting them from within
    // its initialized callback. The Ref covers a controller destroyed in between.
    sdk->RunOnNextUpdate([self] {
        if (NetworkAds* controller = self.Get()) controller->OnSdkReady();
    });
}

// The rectangle is not requested here; ShowRectBanner creates it on first use. The app-open ad
// belongs to another component, whose load is started here so that it also follows the SDK's
// start-up.
void NetworkAds::OnSdkReady() {
    RequestBannerAd();
    RequestAndLoadInterstitialAd();
    RequestAndLoadRewardedAd();
    RequestAndLoadRewardedInterstitialAd();
    if (AppOpenAdLauncher* launcher = AppOpenAdLauncher::instance.Get()) launcher->LoadAppOpen();
}

// The one request used for the loads of all five formats, so a setting added here applies to each
// of them.
engine::sdk::NetworkAdRequest NetworkAds::CreateAdRequest() { return {}; }

// ---------------------------------------------------------------- adaptive banner

void NetworkAds::RequestBannerAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // The old view goes before its handle is overwritten; afterwards nothing here could hide or
    // destroy it.
    if (bannerView) sdk->DestroyBannerView(bannerView);
    // An anchored adaptive size fixes the width and leaves the SDK to choose a height that suits
    // the device.
    const AdSize size = AdSize::AnchoredAdaptive(engine::sdk::AdScreenOrientation::Portrait, engine::sdk::kAdFullWidth);
    bannerView = sdk->CreateBannerView(bannerID, size, AdPosition::BottomCenter);
    // Loaded, load failed (its error ignored), impression, click, opened and closed do nothing.
    engine::sdk::NetworkBannerEvents events;
    events.on_paid = Bind(&NetworkAds::OnBannerPaid);
    // Attached before the load starts, so no paid event can come ahead of its handler.
    sdk->SetBannerEvents(bannerView, engine::sdk::OnMainThread(MainThread(), std::move(events)));
    sdk->LoadBannerView(bannerView, CreateAdRequest());
    // Every request ends with the view shown, including the one made at start-up. A caller that
    // wants it out of sight has to call HideBannerAd.
    sdk->ShowBannerView(bannerView);
}

void NetworkAds::ShowBanner() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    if (!bannerView) {
        RequestBannerAd();  // shown at once; the mediation banner is left as it is
        return;
    }
    sdk->ShowBannerView(bannerView);
    // Both banners sit at the bottom centre, so the mediation one is hidden to keep them from
    // overlapping.
    if (MediationAds* manager = MediationAds::instance.Get()) manager->HideMaxBanner();
}

void NetworkAds::HideBannerAd() {
    // Hiding keeps the view, so ShowBanner can bring it back without a new request;
    // DestroyBannerAd gives it up.
    if (NetworkAdSdk* sdk = Sdk(); sdk && bannerView) sdk->HideBannerView(bannerView);
}

void NetworkAds::DestroyBannerAd() {
    if (!bannerView) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyBannerView(bannerView);
    // Cleared even when the SDK is gone. The empty handle is what makes the next ShowBanner
    // request a new view.
    bannerView = {};
}

// Each format has its own paid handler, because the handler receives only an AdValue; the format
// and the unit id are filled in here.
void NetworkAds::OnBannerPaid(const AdValue& value) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(value), RevenueFormat::Banner, bannerID);
}

// ---------------------------------------------------------------- medium rectangle

void NetworkAds::RequestRectBannerAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    if (rectbannerView) sdk->DestroyBannerView(rectbannerView);
    // Bottom left is also the place of the mediation rectangle; MediationAds::HideMREC clears
    // both.
    rectbannerView = sdk->CreateBannerView(rectbannerID, AdSize::MediumRectangle(), AdPosition::BottomLeft);
    engine::sdk::NetworkBannerEvents events;
    events.on_paid = Bind(&NetworkAds::OnRectBannerPaid);
    sdk->SetBannerEvents(rectbannerView, engine::sdk::OnMainThread(MainThread(), std::move(events)));
    sdk->LoadBannerView(rectbannerView, CreateAdRequest());
}

void NetworkAds::ShowRectBanner() {
    // The remote switch is read only here. It stops the rectangle from being shown or created
    // through this method, while the other formats and a direct RequestRectBannerAd do not depend
    // on it.
    if (!RemoteValues::networkAdsOn) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    if (rectbannerView) sdk->ShowBannerView(rectbannerView);
    else RequestRectBannerAd();
}

// Also reached from the mediation manager through the hook set in Awake. A second call finds the
// empty handle and returns.
void NetworkAds::DestroyRectBannerAd() {
    if (!rectbannerView) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyBannerView(rectbannerView);
    rectbannerView = {};
}

void NetworkAds::OnRectBannerPaid(const AdValue& value) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(value), RevenueFormat::MREC, rectbannerID);
}

// ---------------------------------------------------------------- interstitial

void NetworkAds::RequestAndLoadInterstitialAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // Drops the stored ad before the new one is loaded, so nothing can be shown until
    // OnInterstitialLoaded runs. Calling this while an ad is ready throws that ad away.
    DestroyInterstitialAd();
    sdk->LoadInterstitialAd(interstitialID, CreateAdRequest(),
                            engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&NetworkAds::OnInterstitialLoaded))));
}

void NetworkAds::OnInterstitialLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    if (!ad || error) return;  // no new load until a show finds nothing
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    interstitialAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&NetworkAds::OnInterstitialClosed);
    events.on_impression_recorded = Bind(&NetworkAds::OnInterstitialImpression);
    events.on_failed_to_show = Bind(&NetworkAds::OnInterstitialFailedToShow);
    events.on_paid = Bind(&NetworkAds::OnInterstitialPaid);
    // The handlers can be attached only now, because the ad's id first becomes known in the load
    // callback.
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// Only asks and starts no load, unlike the mediation manager's IsInterstitialReady, so it can be
// polled. The id stays stored after a show, so CanShowAd has to be asked as well.
bool NetworkAds::isInterAvailable() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && interstitialAd && sdk->CanShowAd(interstitialAd);
}

void NetworkAds::ShowInterstitialAd(const std::string& placement) {
    // The pacing gate is not consulted here; a caller that wants pacing has to check AdCountStart
    // first.
    if (isInterAvailable()) {
        // Sdk() needs no second test, since isInterAvailable returns true only when the pointer is
        // not null.
        Sdk()->ShowAd(interstitialAd);
        SendAdEvent(kInterstitial, "Show", placement);
        LogEvent("Admob_Rew_Show");  // the same event-log names as the rewarded show
    } else {
        SendAdEvent(kInterstitial, "Fail", placement);
        LogEvent("Admob_Rew_Fail");
        RequestAndLoadInterstitialAd();
    }
}

void NetworkAds::DestroyInterstitialAd() {
    if (!interstitialAd) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyAd(interstitialAd);
    interstitialAd = {};
}

void NetworkAds::OnInterstitialClosed() {
    // The same restart of the pacing as a closed mediation interstitial.
    if (MediationAds* manager = MediationAds::instance.Get()) {
        manager->AdCountStart = false;
        manager->InterAdCount = 0;
    }
    // The ad just closed is still stored, and the request destroys it before it loads the next.
    RequestAndLoadInterstitialAd();
}

void NetworkAds::OnInterstitialImpression() { ReportInterstitial("Display"); }

// The pacing fields are left alone, so a failed show does not start a new waiting time.
void NetworkAds::OnInterstitialFailedToShow(const engine::sdk::AdError&) {
    ReportInterstitial("FailedToDisplay");
    RequestAndLoadInterstitialAd();
}

void NetworkAds::OnInterstitialPaid(const AdValue& value) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(value), RevenueFormat::Interstitial, interstitialID);
}

// ---------------------------------------------------------------- rewarded

void NetworkAds::RequestAndLoadRewardedAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->LoadRewardedAd(rewardAdUnitId, CreateAdRequest(),
                        engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&NetworkAds::OnRewardedLoaded))));
}

void NetworkAds::OnRewardedLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    // A failed load leaves the stored id as it was and starts no retry; the next request comes
    // from ShowRewardAd when it finds nothing to show.
    if (!ad || error) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    rewardedAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&NetworkAds::OnRewardedClosed);
    events.on_failed_to_show = Bind(&NetworkAds::OnRewardedFailedToShow);
    events.on_paid = Bind(&NetworkAds::OnRewardedPaid);
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// A pure query like isInterAvailable: a stored id alone is not enough, as it remains after the ad
// has been shown.
bool NetworkAds::isRewardedAdLoaded() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && rewardedAd && sdk->CanShowAd(rewardedAd);
}

// Takes only a placement for its own events. The callback to run and the placement reported with
// "Complete" are the mediation manager's RewardActionResult and ad_placement_name_rwd, so a caller
// has to set those beforehand.
void NetworkAds::ShowRewardAd(const std::string& placement) {
    SendAdEvent(kRewarded, "Click", placement);
    if (isRewardedAdLoaded()) {
        // The reward handler belongs to the single show and is passed here, apart from the events
        // attached at load time.
        Sdk()->ShowAd(rewardedAd, engine::sdk::OnMainThread(MainThread(), std::function<void(const engine::sdk::NetworkReward&)>(
                                                                              Bind(&NetworkAds::HandleUserEarnerReward))));
        SendAdEvent(kRewarded, "Show", placement);
        LogEvent("Admob_Rew_Show");
    } else {
        RequestAndLoadRewardedAd();
        SendAdEvent(kRewarded, "Fail", placement);
        LogEvent("Admob_Rew_Fail");
    }
}

// Only raises the flag, so the game's callback runs from Update and not while the queue is being
// drained. The reward's content is ignored.
void NetworkAds::HandleUserEarnerReward(const engine::sdk::NetworkReward&) { giveReward = true; }

// Does not touch giveReward, so a reward is still delivered whether it is notified before or after
// the close.
void NetworkAds::OnRewardedClosed() { RequestAndLoadRewardedAd(); }

void NetworkAds::OnRewardedFailedToShow(const engine::sdk::AdError&) { RequestAndLoadRewardedAd(); }

void NetworkAds::OnRewardedPaid(const AdValue& value) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(value), RevenueFormat::Rewarded, rewardAdUnitId);
}

// ---------------------------------------------------------------- rewarded interstitial

void NetworkAds::RequestAndLoadRewardedInterstitialAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->LoadRewardedInterstitialAd(
        rewardInterstitialAdUnitId, CreateAdRequest(),
        engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&NetworkAds::OnRewardedInterstitialLoaded))));
}

void NetworkAds::OnRewardedInterstitialLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    if (!ad || error) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // Kept apart from rewardedAd, with handlers of its own, so one ad of each rewarded format can
    // be held ready at the same time.
    rewardedInterstitialAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&NetworkAds::OnRewardedInterstitialClosed);
    events.on_failed_to_show = Bind(&NetworkAds::OnRewardedInterstitialFailedToShow);
    events.on_paid = Bind(&NetworkAds::OnRewardedInterstitialPaid);
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// Stricter than ShowRewardedInterstitialAd, which goes ahead with any stored id.
bool NetworkAds::isRewardedInterstitialAvailable() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && rewardedInterstitialAd && sdk->CanShowAd(rewardedInterstitialAd);
}

void NetworkAds::ShowRewardedInterstitialAd(const std::string& placement) {
    SendAdEvent(kRewardedInterstitial, "Click", placement);
    NetworkAdSdk* sdk = Sdk();
    if (sdk && rewardedInterstitialAd) {
        // Shown without asking whether it can be: one already shown reports failed to show,
        // which loads the next.
        sdk->ShowAd(rewardedInterstitialAd,
                    engine::sdk::OnMainThread(MainThread(), std::function<void(const engine::sdk::NetworkReward&)>(
                                                                Bind(&NetworkAds::HandleUserEarnerRewardInter))));
        // Counts the request to show, so an ad that then fails to show has been counted here too.
        SendAdEvent(kRewardedInterstitial, "Show", placement);
        LogEvent("Admob_RewInter_Show");
    } else {
        RequestAndLoadRewardedInterstitialAd();
        SendAdEvent(kRewardedInterstitial, "Fail", placement);
        LogEvent("Admob_RewInter_Fail");
    }
}

// A flag of its own keeps the source apart, so Update can report "Admob_RewInter" instead of
// "Admob_Rew".
void NetworkAds::HandleUserEarnerRewardInter(const engine::sdk::NetworkReward&) { giveRewardInter = true; }

// The id of the shown ad stays stored until a load succeeds; without this request, the next show
// would try the used ad again.
void NetworkAds::OnRewardedInterstitialClosed() { RequestAndLoadRewardedInterstitialAd(); }

void NetworkAds::OnRewardedInterstitialFailedToShow(const engine::sdk::AdError&) {
    RequestAndLoadRewardedInterstitialAd();
}

void NetworkAds::OnRewardedInterstitialPaid(const AdValue& value) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(value), RevenueFormat::RewardedInter, rewardInterstitialAdUnitId);
}

// ---------------------------------------------------------------- the rest

void NetworkAds::AttributeRevenue(double rev) {
    // Goes straight to the attribution SDK instead of through AnalyticsManager, as the paid
    // handlers do. rev is in whole US dollars, so 2.5 means $2.50; micros must be converted first.
    if (auto* attribution = SdkRegistry::Current().attribution.get())
        attribution->TrackAdRevenue(engine::sdk::AttributionAdRevenue("admob_sdk").SetRevenue(rev, "USD"));
}

void NetworkAds::OpenAdInspector() {
    // The completion handler is empty, so an error from the inspector is ignored.
    if (NetworkAdSdk* sdk = Sdk()) sdk->OpenAdInspector([](std::optional<engine::sdk::AdError>) {});
}

// Has no effect but remains in the method table, so a call by name still finds it.
void NetworkAds::RefreshBanner() {}

void NetworkAds::PrintStatus(const std::string&) {}

}  // namespace carsmash
