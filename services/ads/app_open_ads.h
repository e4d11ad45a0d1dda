#pragma once
// App-open ads: a full-screen ad of the network SDK shown when the player comes back to the game
// from the background, and once at start-up for a returning player.
//
// `AppOpenAdLauncher` (on the splash scene's AdServices object, one per run) initialises the
// network SDK for this purpose, starts the loading and listens to the SDK's foreground /
// background notifications (which the app feeds from its focus changes). `AppOpenAdManager`,
// one shared plain object, holds the loaded ad and decides whether to show it:
//
// - Coming back to the foreground shows the held ad when the remote switch
//   (RemoteValues::appopen_Status) is on, no app-open ad is up and no mediation full-screen ad
//   is marked on screen (GlobalConstant::IsAppOpen). With nothing held it asks for a load and
//   shows nothing.
// - A load that completes while the profile's "Appopen" is 1 (a level has been won since the
//   privacy prompt last wrote 0) shows the ad at once, once per run.
// - While the ad is up the game's time scale is 0; closing or failing to show sets it to 1
//   (not what it was before) and loads the next ad.
// - Load errors are not retried and not reported; the next show attempt asks for a load.
//
// Every SDK notification and completion is queued to the engine's main-thread queue; the
// manager's state and the time scale are only touched on the main thread. The app-open unit
// comes from the installed ad settings (ad_settings.h), never from code.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/sdk/ad_network_sdk.h"
#include "platform/core/session.h"

namespace carsmash {

class AppOpenAdManager : public std::enable_shared_from_this<AppOpenAdManager> {
public:
    static inline engine::SessionValue<std::shared_ptr<AppOpenAdManager>> instance;  // set by Instance() on first use
    static std::shared_ptr<AppOpenAdManager> Instance();        // the shared manager, created on first use

    engine::sdk::NetworkAdId ad;    // the loaded ad, if any
    bool isShowingAd = false;       // the SDK reported the ad on screen
    bool isFirstShowAppOpen = true; // the start-up show has not been made yet

    bool IsAdAvailable() const { return static_cast<bool>(ad); }

    void LoadAOA();            // forgets the held ad and asks for a new one
    void ShowAdIfAvailable();  // shows the held ad, or asks for one when none is held
    void DestroyAppOpenAd();   // destroys the held ad, if any, and forgets it

    void HandleAdDidDismissFullScreenContent();
    void HandleAdFailedToPresentFullScreenContent(const engine::sdk::AdError& error);
    void HandleAdDidPresentFullScreenContent();
    void HandleAdDidRecordImpression();  // nothing
    void HandleAdClicked();              // nothing
    void HandlePaidEvent(const engine::sdk::AdValue& adValue);

private:
    void OnLoaded(engine::sdk::NetworkAdId loaded, const std::optional<engine::sdk::AdError>& error,
                  const std::weak_ptr<engine::sdk::NetworkAdSdk>& from, const std::string& unit);
    // The SDK the held ad came from, while it is still the installed one; else the ad is stale
    // (the SDK was replaced) and is forgotten.
    engine::sdk::NetworkAdSdk* HeldSdk();

    std::weak_ptr<engine::sdk::NetworkAdSdk> ad_sdk_;  // where `ad` was loaded
    std::string ad_unit_;                               // the unit `ad` was loaded for, for its revenue
};

class AppOpenAdLauncher : public engine::Component {
    ENGINE_COMPONENT(AppOpenAdLauncher, engine::Component)
public:
    static inline engine::SessionInstance<AppOpenAdLauncher> instance;  // the one live launcher

    std::shared_ptr<AppOpenAdManager> appOpenAdManager;  // the shared manager
    std::vector<std::string> deviceIds;                  // test devices, set at initialisation

    static void Methods(engine::MethodTable& m);

    void Awake() override;      // the first launcher publishes itself and survives scene loads; a later one destroys itself
    void Start() override;      // initialises the SDK
    void OnDestroy() override;  // stops listening to the app state

    void InitializeAds();           // configures the SDK, then LoadAppOpen in its next update
    void LoadAppOpen();             // loads, and listens to the app state (once)
    void ActiveAndLoadAppOpenAd();  // LoadAppOpen in 2 s
    void OnAppStateChanged(engine::sdk::AppState state);

private:
    std::weak_ptr<engine::sdk::NetworkAdSdk> listened_sdk_;
    engine::sdk::NetworkListenerId listener_ = 0;
};

}  // namespace carsmash
