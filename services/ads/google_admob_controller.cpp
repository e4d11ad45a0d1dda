/*
 * Runs the AdMob network's own ads beside the mediation manager: an adaptive banner, a rectangle,
 * interstitials, rewarded ads and rewarded interstitials. Start initializes the SDK, its callback
 * sets the request configuration, and one SDK update later OnSdkReady asks for the first ads. Each
 * full-screen format then runs in a circle: a load callback stores the handle and attaches events,
 * a show uses it up, and closing or failing to show loads the next. SDK callbacks are moved to the
 * main thread before they touch this object. Rewards only raise a flag there, and Update passes
 * them to MaxAdsManager, which holds the game's callback.
 */
#include "services/ads/google_admob_controller.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/ads/app_open_ads.h"
#include "services/ads/max_ads_manager.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/appmetrica_analytics.h"
#include "services/analytics/firebasecall.h"

namespace carsmash {

using engine::sdk::AdFormat;
using engine::sdk::AdPosition;
using engine::sdk::AdSize;
using engine::sdk::AdValue;
using engine::sdk::NetworkAdId;
using engine::sdk::NetworkAdSdk;
using engine::sdk::SdkRegistry;
using RevenueFormat = AppmetricaAnalytics::AdFormat;

namespace {

// The sdk name on the click, show and fail events of this controller. Completed rewards go out
// under "Admob_Rew" or "Admob_RewInter" instead, which Update passes to MaxAdsManager.
constexpr const char* kSdkName = "Admob";
constexpr const char* kInterstitial = "Interstitial";
constexpr const char* kRewarded = "Rewarded";
constexpr const char* kRewardedInterstitial = "Rewarded_Interstitial";

// Looked up anew on each call and null when no network SDK is installed, so callers test the
// result before using it. The registry keeps ownership; don't store the pointer across frames.
NetworkAdSdk* Sdk() { return SdkRegistry::Current().networkAds.get(); }

// The queue that OnMainThread posts SDK callbacks to, so that the handlers below need no locking
// of their own.
engine::MainThreadQueue& MainThread() { return engine::Engine::Current().mainThread(); }

// Without a live AnalyticsManager the event is dropped, not queued; showing ads does not depend on
// analytics being up.
void SendAdEvent(const char* adType, const char* action, const std::string& placement) {
    if (AnalyticsManager* router = AnalyticsManager::instance.Get()) router->SendAdEvent(kSdkName, adType, action, placement);
}

void LogEvent(const char* name) {
    if (firebasecall* bootstrap = firebasecall::Instance.Get()) bootstrap->Event(name);
}

// Builds a four-level report path, for example Admob_Interstitial, Network, Admob_Native, Display.
// The mediation manager sends the same shape with the winning network's name in third place, so
// keep the levels aligned.
void ReportInterstitial(const char* what) {
    AppmetricaAnalytics::ReportCustomEvent(AnalyticsType::Extras, {"Admob_Interstitial", "Network", "Admob_Native", what});
}

}  // namespace

// Turns millionths of a currency unit into whole units: 1500000 micros become 1.5. The division is
// done in float and only then widened, so amounts above 16777216 micros (about 16.78) may already
// be rounded when converted; switching to double would change the reported digits slightly.
double NetworkRevenue(const AdValue& value) {
    return static_cast<double>(static_cast<float>(value.value_micros) / 1000000.0f);
}

// The unit ids are read from the settings once, here. A settings change made later does not reach
// a controller that already exists.
GoogleAdMobController::GoogleAdMobController() {
    const engine::sdk::AdSettings settings = CurrentAdSettings();
    bannerID = settings.NetworkUnit(AdFormat::Banner);
    rectbannerID = settings.NetworkUnit(AdFormat::Mrec);
    interstitialID = settings.NetworkUnit(AdFormat::Interstitial);
    rewardAdUnitId = settings.NetworkUnit(AdFormat::Rewarded);
    rewardInterstitialAdUnitId = settings.NetworkUnit(AdFormat::RewardedInterstitial);
}

// The base class lists its fields first. The strings are the names the visitor sees, separate from
// the C++ identifiers, so renaming a member must not change its string.
void GoogleAdMobController::Fields(engine::FieldVisitor& v) {
    Super::Fields(v);
    v.Field("bannerID", bannerID);
    v.Field("rectbannerID", rectbannerID);
    v.Field("interstitialID", interstitialID);
    v.Field("rewardAdUnitId", rewardAdUnitId);
    v.Field("rewardInterstitialAdUnitId", rewardInterstitialAdUnitId);
}

// Makes these methods reachable by name. The availability queries and the SDK event handlers are
// left out, so they can be called from C++ only. A string here is what callers by name use and
// must stay as it is when the method is renamed.
void GoogleAdMobController::Methods(engine::MethodTable& m) {
    m.Add("InitializeAds", &GoogleAdMobController::InitializeAds);
    m.Add("RequestBannerAd", &GoogleAdMobController::RequestBannerAd);
    m.Add("ShowBanner", &GoogleAdMobController::ShowBanner);
    m.Add("HideBannerAd", &GoogleAdMobController::HideBannerAd);
    m.Add("DestroyBannerAd", &GoogleAdMobController::DestroyBannerAd);
    m.Add("RequestRectBannerAd", &GoogleAdMobController::RequestRectBannerAd);
    m.Add("ShowRectBanner", &GoogleAdMobController::ShowRectBanner);
    m.Add("DestroyRectBannerAd", &GoogleAdMobController::DestroyRectBannerAd);
    m.Add("RequestAndLoadInterstitialAd", &GoogleAdMobController::RequestAndLoadInterstitialAd);
    m.Add("ShowInterstitialAd", &GoogleAdMobController::ShowInterstitialAd);
    m.Add("DestroyInterstitialAd", &GoogleAdMobController::DestroyInterstitialAd);
    m.Add("RequestAndLoadRewardedAd", &GoogleAdMobController::RequestAndLoadRewardedAd);
    m.Add("ShowRewardAd", &GoogleAdMobController::ShowRewardAd);
    m.Add("RequestAndLoadRewardedInterstitialAd", &GoogleAdMobController::RequestAndLoadRewardedInterstitialAd);
    m.Add("ShowRewardedInterstitialAd", &GoogleAdMobController::ShowRewardedInterstitialAd);
    m.Add("OpenAdInspector", &GoogleAdMobController::OpenAdInspector);
    m.Add("RefreshBanner", &GoogleAdMobController::RefreshBanner);
    m.Add("PrintStatus", &GoogleAdMobController::PrintStatus);
}

// Wraps a member function as a callback that may outlive this object. The lambda holds an engine
// Ref, not a bare pointer, and looks the controller up when the event arrives; once it is gone,
// the event is dropped. The argument types follow from the handler's signature, so one template
// serves load, reward, paid and close events.
template <class... Args>
std::function<void(Args...)> GoogleAdMobController::Bind(void (GoogleAdMobController::*handler)(Args...)) {
    return [self = engine::Ref<GoogleAdMobController>(this), handler](Args... args) {
        if (GoogleAdMobController* controller = self.Get()) (controller->*handler)(args...);
    };
}

// ---------------------------------------------------------------- lifecycle

void GoogleAdMobController::Awake() {
    // Set without a check, so the controller that wakes last is the one found through instance.
    // The hook below reads instance when it is called and does not capture this, so it follows
    // such a change.
    instance = this;
    // The mediation manager's HideMREC takes the rectangle banner held here away too.
    MaxAdsManager::destroyNetworkRectBanner = [] {
        if (GoogleAdMobController* controller = instance.Get()) controller->DestroyRectBannerAd();
    };
}

void GoogleAdMobController::Start() {
    // Done before the SDK check, so the object outlives scene changes even in a run without
    // network ads.
    engine::Engine::Current().DontDestroyOnLoad(gameObject());
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) {
        engine::log::Warn("GoogleAdMobController: no network ad SDK installed; no network ads this run");
        return;
    }
    // The callback can come long after Start, so it holds a Ref and checks it again before calling
    // InitializeAds.
    engine::Ref<GoogleAdMobController> self(this);
    sdk->Initialize(engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::InitializedHandler(
                                                                [self](const engine::sdk::NetworkInitializationStatus&) {
                                                                    if (GoogleAdMobController* c = self.Get()) c->InitializeAds();
                                                                })));
}

void GoogleAdMobController::Update() {
    // At most one reward per frame, the rewarded one first; the callback runs here, inside a frame.
    if (giveReward) {
        giveReward = false;
        // The controller knows no reward callback itself. The manager runs the one last given to
        // its ShowRewardedAd and sends the "Complete" event under this name. Without a manager the
        // reward is gone, since the flag is already down.
        if (MaxAdsManager* manager = MaxAdsManager::Insatance.Get()) manager->RewardedCompleteEvent("Admob_Rew");
    } else if (giveRewardInter) {
        giveRewardInter = false;
        if (MaxAdsManager* manager = MaxAdsManager::Insatance.Get()) manager->RewardedCompleteEvent("Admob_RewInter");
    }
}

// ---------------------------------------------------------------- start-up

void GoogleAdMobController::InitializeAds() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->SetAppPauseOnBackground(true);
    // The list is replaced, not extended, so calling InitializeAds again does not pile up entries.
    deviceIds = {"SIMULATOR"};
    engine::sdk::NetworkRequestConfiguration configuration;
    configuration.child_directed_treatment = engine::sdk::ChildDirectedTreatment::Unspecified;
    configuration.test_device_ids = deviceIds;
    // The configuration has to be in place before the first ad request, which is why the requests
    // wait in OnSdkReady.
    sdk->SetRequestConfiguration(std::move(configuration));
    engine::Ref<GoogleAdMobController> self(this);
    // Puts the first requests off to the SDK's next update. The Ref covers the controller being
    // destroyed in between.
    sdk->RunOnNextUpdate([self] {
        if (GoogleAdMobController* controller = self.Get()) controller->OnSdkReady();
    });
}

// Starts the first load of each format except the rectangle, which is requested by the first
// ShowRectBanner that passes its switch. The app-open ad belongs to another object but waits for
// the same moment.
void GoogleAdMobController::OnSdkReady() {
    RequestBannerAd();
    RequestAndLoadInterstitialAd();
    RequestAndLoadRewardedAd();
    RequestAndLoadRewardedInterstitialAd();
    if (AppOpenAdLauncher* launcher = AppOpenAdLauncher::instance.Get()) launcher->LoadAppOpen();
}

// The one place where requests are made: the banner, rectangle and full-screen loads all call it.
// Anything added here would therefore apply to all five formats.
engine::sdk::NetworkAdRequest GoogleAdMobController::CreateAdRequest() { return {}; }

// ---------------------------------------------------------------- adaptive banner

void GoogleAdMobController::RequestBannerAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // The old view goes first; otherwise overwriting the handle would leave it on screen with
    // nothing here able to remove it.
    if (bannerView) sdk->DestroyBannerView(bannerView);
    const AdSize size = AdSize::AnchoredAdaptive(engine::sdk::AdScreenOrientation::Portrait, engine::sdk::kAdFullWidth);
    bannerView = sdk->CreateBannerView(bannerID, size, AdPosition::BottomCenter);
    // Loaded, load failed (its error ignored), impression, click, opened and closed do nothing.
    engine::sdk::NetworkBannerEvents events;
    // The paid event is the only one this controller needs from a banner.
    events.on_paid = Bind(&GoogleAdMobController::OnBannerPaid);
    // Events are attached before the load starts, so that nothing the load reports can be missed.
    sdk->SetBannerEvents(bannerView, engine::sdk::OnMainThread(MainThread(), std::move(events)));
    sdk->LoadBannerView(bannerView, CreateAdRequest());
    sdk->ShowBannerView(bannerView);
}

void GoogleAdMobController::ShowBanner() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    if (!bannerView) {
        RequestBannerAd();  // shown at once; the mediation banner is left as it is
        return;
    }
    // Both banners sit at the bottom centre, so the mediation one is hidden once this one is asked
    // to show.
    sdk->ShowBannerView(bannerView);
    if (MaxAdsManager* manager = MaxAdsManager::Insatance.Get()) manager->HideMaxBanner();
}

// Keeps the view and its ad, so ShowBanner can bring them back without a new request.
// DestroyBannerAd gives them up.
void GoogleAdMobController::HideBannerAd() {
    if (NetworkAdSdk* sdk = Sdk(); sdk && bannerView) sdk->HideBannerView(bannerView);
}

void GoogleAdMobController::DestroyBannerAd() {
    if (!bannerView) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyBannerView(bannerView);
    // Cleared even when the SDK is gone. An empty handle is what makes the next ShowBanner request
    // a new view.
    bannerView = {};
}

// Reported under the configured unit id, with the format that tells it apart from the rectangle's
// revenue.
void GoogleAdMobController::OnBannerPaid(const AdValue& value) {
    AnalyticsManager::AdjustRevReport_Admob(NetworkRevenue(value), RevenueFormat::Banner, bannerID);
}

// ---------------------------------------------------------------- medium rectangle

void GoogleAdMobController::RequestRectBannerAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    if (rectbannerView) sdk->DestroyBannerView(rectbannerView);
    // The bottom left corner is also where the mediation manager places its MREC.
    rectbannerView = sdk->CreateBannerView(rectbannerID, AdSize::MediumRectangle(), AdPosition::BottomLeft);
    engine::sdk::NetworkBannerEvents events;
    events.on_paid = Bind(&GoogleAdMobController::OnRectBannerPaid);
    sdk->SetBannerEvents(rectbannerView, engine::sdk::OnMainThread(MainThread(), std::move(events)));
    sdk->LoadBannerView(rectbannerView, CreateAdRequest());
}

void GoogleAdMobController::ShowRectBanner() {
    // With this switch off the rectangle is neither shown nor requested, so no load is spent on
    // it.
    if (!firebasecall::admobb_Status) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // A view that already exists is only made visible. With no view, the call starts a request.
    if (rectbannerView) sdk->ShowBannerView(rectbannerView);
    else RequestRectBannerAd();
}

// Also reached from MaxAdsManager::HideMREC through the hook set in Awake, often with no rectangle
// present; the empty handle makes that a no-op.
void GoogleAdMobController::DestroyRectBannerAd() {
    if (!rectbannerView) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyBannerView(rectbannerView);
    rectbannerView = {};
}

void GoogleAdMobController::OnRectBannerPaid(const AdValue& value) {
    AnalyticsManager::AdjustRevReport_Admob(NetworkRevenue(value), RevenueFormat::MREC, rectbannerID);
}

// ---------------------------------------------------------------- interstitial

void GoogleAdMobController::RequestAndLoadInterstitialAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // The old ad is destroyed and its handle cleared before the load. Until OnInterstitialLoaded
    // stores a new one, isInterAvailable answers false, so a show during the load counts as a
    // fail.
    DestroyInterstitialAd();
    sdk->LoadInterstitialAd(interstitialID, CreateAdRequest(),
                            engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&GoogleAdMobController::OnInterstitialLoaded))));
}

void GoogleAdMobController::OnInterstitialLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    if (!ad || error) return;  // no new load until a show finds nothing
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    // Storing the handle is what makes the ad available to isInterAvailable. The events belong to
    // this one ad, so they are attached again after each load.
    interstitialAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&GoogleAdMobController::OnInterstitialClosed);
    events.on_impression_recorded = Bind(&GoogleAdMobController::OnInterstitialImpression);
    events.on_failed_to_show = Bind(&GoogleAdMobController::OnInterstitialFailedToShow);
    events.on_paid = Bind(&GoogleAdMobController::OnInterstitialPaid);
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// A stored handle is not enough: the SDK is also asked, because an ad that has been shown keeps
// its handle until the next request. The tests run in this order so that the SDK is never called
// through null or with an empty handle.
bool GoogleAdMobController::isInterAvailable() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && interstitialAd && sdk->CanShowAd(interstitialAd);
}

void GoogleAdMobController::ShowInterstitialAd(const std::string& placement) {
    if (isInterAvailable()) {
        // Sdk() needs no null test here, as isInterAvailable has just returned true, which it does
        // only with an SDK present.
        Sdk()->ShowAd(interstitialAd);
        SendAdEvent(kInterstitial, "Show", placement);
        LogEvent("Admob_Rew_Show");  // the same event-log names as the rewarded show
    } else {
        SendAdEvent(kInterstitial, "Fail", placement);
        LogEvent("Admob_Rew_Fail");
        // The new load serves a later call; this one shows nothing. It is also the way back after
        // a failed load, which does not retry by itself.
        RequestAndLoadInterstitialAd();
    }
}

void GoogleAdMobController::DestroyInterstitialAd() {
    if (!interstitialAd) return;
    if (NetworkAdSdk* sdk = Sdk()) sdk->DestroyAd(interstitialAd);
    interstitialAd = {};
}

void GoogleAdMobController::OnInterstitialClosed() {
    // The same restart of the pacing as a closed mediation interstitial.
    if (MaxAdsManager* manager = MaxAdsManager::Insatance.Get()) {
        // MaxAdsManager::Update starts counting again from zero, so its own interstitials stay
        // blocked until the pacing time has passed once more.
        manager->AdCountStart = false;
        manager->InterAdCount = 0;
    }
    RequestAndLoadInterstitialAd();
}

void GoogleAdMobController::OnInterstitialImpression() { ReportInterstitial("Display"); }

// Loads a replacement but leaves the pacing alone, since the player has seen no ad.
void GoogleAdMobController::OnInterstitialFailedToShow(const engine::sdk::AdError&) {
    ReportInterstitial("FailedToDisplay");
    RequestAndLoadInterstitialAd();
}

void GoogleAdMobController::OnInterstitialPaid(const AdValue& value) {
    AnalyticsManager::AdjustRevReport_Admob(NetworkRevenue(value), RevenueFormat::Interstitial, interstitialID);
}

// ---------------------------------------------------------------- rewarded

void GoogleAdMobController::RequestAndLoadRewardedAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->LoadRewardedAd(rewardAdUnitId, CreateAdRequest(),
                        engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&GoogleAdMobController::OnRewardedLoaded))));
}

// A failed load ends here without a retry; the next ShowRewardAd finds nothing ready and asks
// again.
void GoogleAdMobController::OnRewardedLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    if (!ad || error) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    rewardedAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&GoogleAdMobController::OnRewardedClosed);
    events.on_failed_to_show = Bind(&GoogleAdMobController::OnRewardedFailedToShow);
    events.on_paid = Bind(&GoogleAdMobController::OnRewardedPaid);
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// Same test as isInterAvailable, on the rewarded handle. It only answers and starts no load,
// unlike the query of the same name in MaxAdsManager.
bool GoogleAdMobController::isRewardedAdLoaded() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && rewardedAd && sdk->CanShowAd(rewardedAd);
}

void GoogleAdMobController::ShowRewardAd(const std::string& placement) {
    // Sent before the availability test, so each request counts as a click and is followed by
    // either "Show" or "Fail".
    SendAdEvent(kRewarded, "Click", placement);
    if (isRewardedAdLoaded()) {
        Sdk()->ShowAd(rewardedAd, engine::sdk::OnMainThread(MainThread(), std::function<void(const engine::sdk::NetworkReward&)>(
                                                                              Bind(&GoogleAdMobController::HandleUserEarnerReward))));
        SendAdEvent(kRewarded, "Show", placement);
        LogEvent("Admob_Rew_Show");
    } else {
        RequestAndLoadRewardedAd();
        SendAdEvent(kRewarded, "Fail", placement);
        LogEvent("Admob_Rew_Fail");
    }
}

// Only raises the flag. Update does the paying, so closing the ad and loading the next cannot lose
// the reward, whichever event comes first.
void GoogleAdMobController::HandleUserEarnerReward(const engine::sdk::NetworkReward&) { giveReward = true; }

void GoogleAdMobController::OnRewardedClosed() { RequestAndLoadRewardedAd(); }

void GoogleAdMobController::OnRewardedFailedToShow(const engine::sdk::AdError&) { RequestAndLoadRewardedAd(); }

void GoogleAdMobController::OnRewardedPaid(const AdValue& value) {
    AnalyticsManager::AdjustRevReport_Admob(NetworkRevenue(value), RevenueFormat::Rewarded, rewardAdUnitId);
}

// ---------------------------------------------------------------- rewarded interstitial

void GoogleAdMobController::RequestAndLoadRewardedInterstitialAd() {
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    sdk->LoadRewardedInterstitialAd(
        rewardInterstitialAdUnitId, CreateAdRequest(),
        engine::sdk::OnMainThread(MainThread(), NetworkAdSdk::LoadDone(Bind(&GoogleAdMobController::OnRewardedInterstitialLoaded))));
}

void GoogleAdMobController::OnRewardedInterstitialLoaded(NetworkAdId ad, std::optional<engine::sdk::AdError> error) {
    if (!ad || error) return;
    NetworkAdSdk* sdk = Sdk();
    if (!sdk) return;
    rewardedInterstitialAd = ad;
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = Bind(&GoogleAdMobController::OnRewardedInterstitialClosed);
    events.on_failed_to_show = Bind(&GoogleAdMobController::OnRewardedInterstitialFailedToShow);
    events.on_paid = Bind(&GoogleAdMobController::OnRewardedInterstitialPaid);
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(MainThread(), std::move(events)));
}

// Asks the SDK as well as the handle. ShowRewardedInterstitialAd is less strict and tests the
// handle alone.
bool GoogleAdMobController::isRewardedInterstitialAvailable() {
    NetworkAdSdk* sdk = Sdk();
    return sdk && rewardedInterstitialAd && sdk->CanShowAd(rewardedInterstitialAd);
}

void GoogleAdMobController::ShowRewardedInterstitialAd(const std::string& placement) {
    SendAdEvent(kRewardedInterstitial, "Click", placement);
    NetworkAdSdk* sdk = Sdk();
    if (sdk && rewardedInterstitialAd) {
        // Shown without asking whether it can be: one already shown reports failed to show,
        // which loads the next.
        sdk->ShowAd(rewardedInterstitialAd,
                    engine::sdk::OnMainThread(MainThread(), std::function<void(const engine::sdk::NetworkReward&)>(
                                                                Bind(&GoogleAdMobController::HandleUserEarnerRewardInter))));
        SendAdEvent(kRewardedInterstitial, "Show", placement);
        LogEvent("Admob_RewInter_Show");
    } else {
        RequestAndLoadRewardedInterstitialAd();
        SendAdEvent(kRewardedInterstitial, "Fail", placement);
        LogEvent("Admob_RewInter_Fail");
    }
}

// A flag of its own, so that Update can report this reward as "Admob_RewInter".
void GoogleAdMobController::HandleUserEarnerRewardInter(const engine::sdk::NetworkReward&) { giveRewardInter = true; }

void GoogleAdMobController::OnRewardedInterstitialClosed() { RequestAndLoadRewardedInterstitialAd(); }

void GoogleAdMobController::OnRewardedInterstitialFailedToShow(const engine::sdk::AdError&) {
    RequestAndLoadRewardedInterstitialAd();
}

void GoogleAdMobController::OnRewardedInterstitialPaid(const AdValue& value) {
    AnalyticsManager::AdjustRevReport_Admob(NetworkRevenue(value), RevenueFormat::RewardedInter, rewardInterstitialAdUnitId);
}

// ---------------------------------------------------------------- the rest

void GoogleAdMobController::AdjustRevReport(double rev) {
    if (auto* attribution = SdkRegistry::Current().attribution.get())
        attribution->TrackAdRevenue(engine::sdk::AttributionAdRevenue("admob_sdk").SetRevenue(rev, "USD"));
}

void GoogleAdMobController::OpenAdInspector() {
    // The empty callback drops the inspector's result; nothing here depends on how it closed.
    if (NetworkAdSdk* sdk = Sdk()) sdk->OpenAdInspector([](std::optional<engine::sdk::AdError>) {});
}

void GoogleAdMobController::RefreshBanner() {}

void GoogleAdMobController::PrintStatus(const std::string&) {}

}  // namespace carsmash
