/*
 * Keeps an app-open ad in hand and runs the cycle of loading, showing and loading again. The
 * launcher's Start initialises the SDK; the answer configures it and, in the SDK's next update,
 * calls LoadAppOpen, which requests an ad and subscribes to app-state changes. A return to the
 * foreground then reaches ShowAdIfAvailable, and the closing and failure handlers request the
 * following ad. The ad id, the SDK it came from and its unit are recorded together when a load
 * succeeds. Callbacks check that their launcher or manager still exists before using it.
 */
#include "services/ads/app_open_ads.h"

#include <exception>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/profile_store.h"
#include "platform/sdk/ad_main_thread.h"
#include "platform/sdk/sdk_registry.h"
#include "services/ads/ad_settings.h"
#include "services/ads/network_ads.h"
#include "services/analytics/analytics_manager.h"
#include "services/analytics/remote_values.h"
#include "services/analytics/global_constant.h"

namespace carsmash {

using engine::sdk::AdFormat;
using engine::sdk::NetworkAdId;
using engine::sdk::NetworkAdSdk;
using engine::sdk::SdkRegistry;

namespace {

// The game runs in a portrait window.
constexpr auto kOrientation = engine::sdk::AdScreenOrientation::Portrait;

// Does nothing without a running engine, so the ad handlers can call it during shutdown.
void SetTimeScale(float scale) {
    if (engine::Engine* running = engine::Engine::CurrentOrNull()) running->time().timeScale = scale;
}

// The configuration the network ad controller applies as well: child-directed treatment left
// unspecified, the one test device "SIMULATOR".
void ConfigureSdk(NetworkAdSdk& sdk, std::vector<std::string>& deviceIds) {
    sdk.SetAppPauseOnBackground(true);
    // deviceIds refers to the launcher's own field, so the list stays readable there after the
    // configuration has been moved into the SDK.
    deviceIds = {"SIMULATOR"};
    engine::sdk::NetworkRequestConfiguration configuration;
    configuration.child_directed_treatment = engine::sdk::ChildDirectedTreatment::Unspecified;
    configuration.test_device_ids = deviceIds;
    sdk.SetRequestConfiguration(std::move(configuration));
}

}  // namespace

// ---------------------------------------------------------------- manager

std::shared_ptr<AppOpenAdManager> AppOpenAdManager::Instance() {
    // The manager has to be owned by a shared_ptr: LoadAOA and ShowAdIfAvailable call
    // weak_from_this, which yields an empty pointer for an object created any other way, and every
    // callback would then be dropped.
    if (!instance) instance = std::make_shared<AppOpenAdManager>();
    return instance;
}

NetworkAdSdk* AppOpenAdManager::HeldSdk() {
    // Comparing with the registry keeps an ad id from being handed to an SDK that didn't issue it.
    // The raw pointer returned stays valid after the local lock ends because the registry still
    // holds the same SDK.
    const auto held = ad_sdk_.lock();
    if (held && held == SdkRegistry::Current().networkAds) return held.get();
    ad = {};
    ad_sdk_.reset();
    return nullptr;
}

void AppOpenAdManager::DestroyAppOpenAd() {
    if (!ad) return;
    // A null answer means the issuing SDK was replaced or is gone. There is then nobody to ask for
    // the destruction, and the id is just forgotten.
    if (NetworkAdSdk* sdk = HeldSdk()) sdk->DestroyAd(ad);
    ad = {};
    ad_sdk_.reset();
}

void AppOpenAdManager::LoadAOA() {
    // Runs before the checks below, so a call without an SDK or engine still leaves no ad held.
    DestroyAppOpenAd();
    const std::shared_ptr<NetworkAdSdk>& sdk = SdkRegistry::Current().networkAds;
    engine::Engine* running = engine::Engine::CurrentOrNull();
    if (!sdk || !running) return;
    // The unit is copied into the completion and stored only on success, so revenue is credited to
    // the unit this request used even if the settings change while it is under way.
    const std::string unit = CurrentAdSettings().NetworkUnit(AdFormat::AppOpen);
    std::weak_ptr<AppOpenAdManager> self = weak_from_this();
    std::weak_ptr<NetworkAdSdk> from = sdk;
    auto done = engine::sdk::OnMainThread(
        running->mainThread(), NetworkAdSdk::LoadDone([self, from, unit](NetworkAdId loaded, std::optional<engine::sdk::AdError> error) {
            if (const auto manager = self.lock()) manager->OnLoaded(loaded, error, from, unit);
        }));
    try {
        sdk->LoadAppOpenAd(unit, kOrientation, engine::sdk::NetworkAdRequest{}, std::move(done));
    } catch (const std::exception& error) {
        // Nothing happens until the next load is asked for.
        engine::log::Warn("app-open ad: the load could not start: {}", error.what());
    }
}

void AppOpenAdManager::OnLoaded(NetworkAdId loaded, const std::optional<engine::sdk::AdError>& error,
                                const std::weak_ptr<NetworkAdSdk>& from, const std::string& unit) {
    // A failed load returns before any field is touched, so the unit of the last successful load
    // stays in ad_unit_.
    if (!loaded || error) return;  // no retry, no report
    ad = loaded;
    ad_sdk_ = from;
    ad_unit_ = unit;
    engine::Engine* running = engine::Engine::CurrentOrNull();
    if (running && running->prefs().GetInt("Appopen") == 1 && isFirstShowAppOpen) {
        ShowAdIfAvailable();
        // The start-up chance is spent by the attempt, not by a visible ad: if appopen_Status is
        // off, ShowAdIfAvailable returns at once and the flag still drops.
        isFirstShowAppOpen = false;
    }
}

void AppOpenAdManager::ShowAdIfAvailable() {
    if (!RemoteValues::appopen_Status || isShowingAd) return;
    // HeldSdk clears the ad when its SDK is stale, so a replaced SDK ends up in the same branch as
    // having no ad, and a new load is requested.
    NetworkAdSdk* sdk = ad ? HeldSdk() : nullptr;
    engine::Engine* running = engine::Engine::CurrentOrNull();
    if (!sdk || !running) {
        LoadAOA();
        return;
    }
    // Registered on every show attempt; the SDK keeps the latest set.
    std::weak_ptr<AppOpenAdManager> self = weak_from_this();
    // Wraps a member function as an SDK callback of whatever arguments the event carries. It
    // captures only the weak pointer, so the SDK's stored handlers don't keep the manager alive.
    auto bind = [&self](auto handler) {
        return [self, handler](auto&&... args) {
            if (const auto manager = self.lock()) ((*manager).*handler)(args...);
        };
    };
    engine::sdk::NetworkFullScreenAdEvents events;
    events.on_closed = bind(&AppOpenAdManager::HandleAdDidDismissFullScreenContent);
    events.on_failed_to_show = bind(&AppOpenAdManager::HandleAdFailedToPresentFullScreenContent);
    events.on_opened = bind(&AppOpenAdManager::HandleAdDidPresentFullScreenContent);
    events.on_impression_recorded = bind(&AppOpenAdManager::HandleAdDidRecordImpression);
    events.on_clicked = bind(&AppOpenAdManager::HandleAdClicked);
    events.on_paid = bind(&AppOpenAdManager::HandlePaidEvent);
    // The handlers go in before ShowAd so that no event of this showing, opening included, can
    // arrive without one.
    sdk->SetAdEvents(ad, engine::sdk::OnMainThread(running->mainThread(), std::move(events)));
    if (!sdk->CanShowAd(ad)) return;  // nothing shown; game time keeps running
    sdk->ShowAd(ad);
    // Handlers run from the main-thread queue, so even a failure reported during ShowAd is handled
    // after this line. The scale goes to 0 first and back to 1 afterwards; an immediate handler
    // would leave the game frozen.
    SetTimeScale(0.0f);
}

void AppOpenAdManager::HandleAdDidDismissFullScreenContent() {
    SetTimeScale(1.0f);
    // Lowering the flag lets ShowAdIfAvailable pass its first check again. LoadAOA then destroys
    // the ad just seen before asking for another.
    isShowingAd = false;
    LoadAOA();
}

void AppOpenAdManager::HandleAdFailedToPresentFullScreenContent(const engine::sdk::AdError&) {
    SetTimeScale(1.0f);
    LoadAOA();
}

void AppOpenAdManager::HandleAdDidPresentFullScreenContent() { isShowingAd = true; }

void AppOpenAdManager::HandleAdDidRecordImpression() {}

void AppOpenAdManager::HandleAdClicked() {}

// DestroyAppOpenAd leaves ad_unit_ alone, so a paid event handled after the ad was dismissed still
// finds its unit, until the next load succeeds.
void AppOpenAdManager::HandlePaidEvent(const engine::sdk::AdValue& adValue) {
    AnalyticsManager::AttributeNetworkRevenue(NetworkRevenue(adValue), StructuredEventReports::AdFormat::AppOpen, ad_unit_);
}

// ---------------------------------------------------------------- launcher

void AppOpenAdLauncher::Methods(engine::MethodTable& m) {
    m.Add("InitializeAds", &AppOpenAdLauncher::InitializeAds);
    // ActiveAndLoadAppOpenAd passes this same string to Invoke, so the two must change together.
    m.Add("LoadAppOpen", &AppOpenAdLauncher::LoadAppOpen);
    m.Add("ActiveAndLoadAppOpenAd", &AppOpenAdLauncher::ActiveAndLoadAppOpenAd);
}

void AppOpenAdLauncher::Awake() {
    if (instance && instance.Get() != this) {
        engine::Engine::Current().Destroy(&gameObject());
    } else {
        instance = this;
        engine::Engine::Current().DontDestroyOnLoad(gameObject());
    }
    // Set on a duplicate launcher as well, so its field isn't null while it awaits destruction.
    appOpenAdManager = AppOpenAdManager::Instance();
}

void AppOpenAdLauncher::Start() {
    if (instance.Get() != this) return;  // a second launcher, on its way out
    NetworkAdSdk* sdk = SdkRegistry::Current().networkAds.get();
    if (!sdk) {
        engine::log::Warn("AppOpenAdLauncher: no network ad SDK installed; no app-open ads this run");
        return;
    }
    engine::Ref<AppOpenAdLauncher> self(this);
    sdk->Initialize(engine::sdk::OnMainThread(engine::Engine::Current().mainThread(),
                                              NetworkAdSdk::InitializedHandler([self](const engine::sdk::NetworkInitializationStatus&) {
                                                  if (AppOpenAdLauncher* launcher = self.Get()) launcher->InitializeAds();
                                              })));
}

// Also called by LoadAppOpen to drop an old subscription. A listener_ of 0 means none is held,
// which makes repeated calls harmless.
void AppOpenAdLauncher::OnDestroy() {
    if (listener_ == 0) return;
    if (const auto sdk = listened_sdk_.lock()) sdk->RemoveAppStateListener(listener_);
    listener_ = 0;
}

void AppOpenAdLauncher::InitializeAds() {
    NetworkAdSdk* sdk = SdkRegistry::Current().networkAds.get();
    if (!sdk) return;
    ConfigureSdk(*sdk, deviceIds);
    engine::Ref<AppOpenAdLauncher> self(this);
    sdk->RunOnNextUpdate([self] {
        if (AppOpenAdLauncher* launcher = self.Get()) launcher->LoadAppOpen();
    });
}

void AppOpenAdLauncher::LoadAppOpen() {
    // Stands above the early return, so each call replaces the held ad even when the subscription
    // already exists.
    appOpenAdManager->LoadAOA();
    // Both initialisations (this launcher's and the network ad controller's) come here; one
    // subscription is enough, so each return to the foreground makes one show attempt.
    const std::shared_ptr<NetworkAdSdk>& sdk = SdkRegistry::Current().networkAds;
    if (!sdk || (listener_ != 0 && listened_sdk_.lock() == sdk)) return;
    OnDestroy();  // a subscription to an SDK since replaced
    engine::Ref<AppOpenAdLauncher> self(this);
    listened_sdk_ = sdk;
    listener_ = sdk->AddAppStateListener(engine::sdk::OnMainThread(
        engine::Engine::Current().mainThread(), std::function<void(engine::sdk::AppState)>([self](engine::sdk::AppState state) {
            if (AppOpenAdLauncher* launcher = self.Get()) launcher->OnAppStateChanged(state);
        })));
}

void AppOpenAdLauncher::ActiveAndLoadAppOpenAd() { Invoke("LoadAppOpen", 2.0f); }

// A return to the foreground while IsAppOpen is set is skipped, not postponed: nothing here
// remembers it for later.
void AppOpenAdLauncher::OnAppStateChanged(engine::sdk::AppState state) {
    // The profile's "Appopen" plays no part here.
    if (state == engine::sdk::AppState::Foreground && !GlobalConstant::IsAppOpen) appOpenAdManager->ShowAdIfAvailable();
}

}  // namespace carsmash
